/*
 * Tests file boxes: box_dir_name builds short or long box directory names with an optional hold
 * mark, and box_dir creates a box. box_dir falls back to short names with a single warning and
 * records exit status 2 when a box cannot be made. box_copy copies or moves a file into a box byte
 * for byte, keeping the source time. Moved TICs wait under a hidden .$$$ name until name_box_tics
 * gives them a free final name. tobesent_add appends lines to a box's TOBESENT.$$$ list and tries
 * the other flavour's list when one will not open. The fixture logs to a file, so expected lines
 * end in CR LF.
 */
#include "outbound/file_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/failing_disk.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

TEST(BoxDirNameTest, LongAndShortForms) {
  struct Case {
    Address address;
    bool hold;
    bool long_form;
    const char* expected;
  };
  // Each case gives the address, the hold flavour, whether long names are asked for, and the full
  // expected path under "/boxes/".
  const std::vector<Case> cases = {
      {{2, 5020, 1, 0}, false, false, "/boxes/024SS001.00/"},
      {{2, 5020, 1, 0}, true, false, "/boxes/024SS001.00H/"},
      {{2, 5020, 1, 7}, false, false, "/boxes/024SS001.07/"},
      {{1, 1, 1, 1}, false, false, "/boxes/01001001.01/"},
      {{21, 32767, 1023, 63}, true, false, "/boxes/0LVVV0VV.1VH/"},
      {{2, 5020, 1, 0}, false, true, "/boxes/2.5020.1.0/"},
      {{2, 5020, 1, 0}, true, true, "/boxes/2.5020.1.0.H/"},
      {{2, 5020, 1, 7}, false, true, "/boxes/2.5020.1.7/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(box_dir_name("/boxes/", c.address, c.hold, c.long_form), c.expected);
}

class FileBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sends the log to a file so that log() can compare exact text, including its CR LF line ends.
    run_.log.set_file(dir_.file("k-rov.log"), krov::test::real_disk());
    run_.settings.FileBoxes = boxes();
    fs::create_directory(boxes());
  }

  std::string boxes() const { return dir_.file("boxes/"); }
  std::string log() const { return test::read_bytes(dir_.file("k-rov.log")); }

  test::ScratchDir dir_;
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST_F(FileBoxTest, LongNamesWhereTheFileSystemTakesThem) {
  run_.settings.file_boxes_long_names = true;
  std::string box;
  // The arguments after the address are hold and long names wanted. The created path comes back
  // through box.
  ASSERT_EQ(box_dir(run_, {2, 5020, 1, 0}, true, true, box), BoxDir::ready);
  EXPECT_EQ(box, boxes() + "2.5020.1.0.H/");
  EXPECT_TRUE(fs::is_directory(box));
  EXPECT_EQ(log(), "");
}

TEST_F(FileBoxTest, LongNamesNotSupportedWarnOnceThenShortNames) {
  run_.settings.file_boxes_long_names = false;
  std::string normal, hold;
  // Both calls ask for long names that the settings do not allow. Both fall back to short names,
  // and the warning below is logged only once.
  ASSERT_EQ(box_dir(run_, {2, 5020, 1, 0}, false, true, normal), BoxDir::ready);
  ASSERT_EQ(box_dir(run_, {2, 5020, 1, 0}, true, true, hold), BoxDir::ready);
  EXPECT_EQ(normal, boxes() + "024SS001.00/");
  EXPECT_EQ(hold, boxes() + "024SS001.00H/");
  EXPECT_TRUE(fs::is_directory(normal));
  EXPECT_TRUE(fs::is_directory(hold));
  EXPECT_EQ(log(), " ! K-Rov Warning: Filebox directory does not support long file names.\r\n");
}

TEST_F(FileBoxTest, ABoxThatCannotBeCreatedEndsTheRun) {
  test::write_bytes(dir_.file("plain"), "");
  run_.settings.FileBoxes = dir_.file("plain/");
  std::string box;
  EXPECT_EQ(box_dir(run_, {2, 5020, 1, 0}, false, false, box), BoxDir::failed);
  // A box that cannot be made records exit status 2 in box_dir_exit_status.
  EXPECT_EQ(box_dir_exit_status, 2);
  EXPECT_EQ(log(), " ! K-Rov Error: Unable to create directory " + dir_.file("plain/") +
                       "024SS001.00/\r\n");
  // Once the box cannot be made, tobesent_add reports no_box instead of trying to write a list.
  EXPECT_EQ(tobesent_add(run_, {2, 5020, 1, 0}, false, false, "/a/B.ZIP"), TobesentWrite::no_box);
}

// Bytes that a text-mode or short copy would spoil: NULs, CR LF, a lone
// ^Z, and more than one block.
std::string binary_content() {
  // Over 200000 bytes, so a copy made in small blocks must loop.
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7 + i / 251) & 0xFF);
  bytes += "\r\n\x1a\0end";
  return bytes;
}

TEST_F(FileBoxTest, CopyIsByteForByteWithTheSourceTime) {
  const std::string box = boxes() + "024SS001.00/";
  fs::create_directory(box);
  const std::string source = dir_.file("FOO.ZIP");
  test::write_bytes(source, binary_content());
  const std::int64_t mtime = 1000000000;  // 2001-09-09
  ASSERT_TRUE(krov::test::real_disk().set_mtime(source, mtime));
  // A lower-case twin of the source name already sits in the box. It is overwritten in place, so
  // no second file appears.
  test::write_bytes(box + "foo.zip", "an older copy");  // its case twin is replaced

  EXPECT_EQ(box_copy(run_, box, source, false), BoxCopy::copied);

  EXPECT_EQ(test::list_names(box), std::vector<std::string>{"foo.zip"});
  EXPECT_EQ(test::read_bytes(box + "foo.zip"), binary_content());
  // The copy takes the source's modification time, and a copy (as opposed to a move) leaves the
  // source in place.
  EXPECT_EQ(krov::test::real_disk().stat_path(box + "foo.zip")->mtime, mtime);
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(log(), "");
}

TEST_F(FileBoxTest, MoveDeletesTheSourceAfterTheCopy) {
  const std::string box = boxes() + "2.5020.1.0/";
  fs::create_directory(box);
  const std::string tic = dir_.file("KR01ABCD.TIC");
  test::write_bytes(tic, "Area NODELIST\r\n");
  ASSERT_TRUE(krov::test::real_disk().set_mtime(tic, 1200000000));

  // A move: the TIC leaves its source directory.
  EXPECT_EQ(box_copy(run_, box, tic, true), BoxCopy::copied);

  EXPECT_FALSE(fs::exists(tic));
  // Moved by a rename, it waits under a name the mailer does not send
  // until the batch is synced.
  EXPECT_FALSE(fs::exists(box + "KR01ABCD.TIC"));
  EXPECT_EQ(test::read_bytes(box + ".KR01ABCD.TIC.$$$"), "Area NODELIST\r\n");
  // name_box_tics renames each waiting TIC to its final name, empties run_.box_tics_to_name and
  // keeps the modification time.
  name_box_tics(run_);
  EXPECT_FALSE(fs::exists(box + ".KR01ABCD.TIC.$$$"));
  EXPECT_TRUE(run_.box_tics_to_name.empty());
  EXPECT_EQ(test::read_bytes(box + "KR01ABCD.TIC"), "Area NODELIST\r\n");
  EXPECT_EQ(krov::test::real_disk().stat_path(box + "KR01ABCD.TIC")->mtime, 1200000000);
}

// TIC names are drawn free in OutBOUND, which a box's TICs have left: a
// name may come again while a TIC of that name still waits in the box.
TEST_F(FileBoxTest, AMovedTicNeverTakesTheNameOfATicWaitingInTheBox) {
  const std::string box = boxes() + "2.5020.1.0/";
  fs::create_directory(box);
  test::write_bytes(box + "KR01ABCD.TIC", "Area EARLIER\r\n");
  const std::string tic = dir_.file("KR01ABCD.TIC");
  test::write_bytes(tic, "Area NODELIST\r\n");

  EXPECT_EQ(box_copy(run_, box, tic, true), BoxCopy::copied);
  // The earlier TIC keeps its name. The moved one gets a different KR....TIC name.
  name_box_tics(run_);
  EXPECT_EQ(test::read_bytes(box + "KR01ABCD.TIC"), "Area EARLIER\r\n");
  const std::vector<std::string> names = test::list_names(box);
  ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
  // Whichever of the two names is not the earlier TIC belongs to the moved file.
  const std::string& other = names[0] == "KR01ABCD.TIC" ? names[1] : names[0];
  EXPECT_TRUE(other.starts_with("KR") && other.ends_with(".TIC")) << other;
  EXPECT_EQ(test::read_bytes(box + other), "Area NODELIST\r\n");
}

TEST_F(FileBoxTest, CopyFailures) {
  const std::string box = boxes() + "024SS001.00/";
  fs::create_directory(box);
  EXPECT_EQ(box_copy(run_, box, dir_.file("MISSING.ZIP"), true), BoxCopy::cannot_open_source);
  const std::string source = dir_.file("FOO.ZIP");
  test::write_bytes(source, "new");
  // A box directory that does not exist gives cannot_create_target.
  EXPECT_EQ(box_copy(run_, boxes() + "NOBOX/", source, false), BoxCopy::cannot_create_target);
  // A read-only file in the box is not replaced.
  test::write_bytes(box + "FOO.ZIP", "kept");
  ASSERT_TRUE(krov::test::real_disk().set_read_only(box + "FOO.ZIP", true));
  // The read-only copy stays as it was, and the source survives even though a move was asked for.
  // None of these failures is logged.
  EXPECT_EQ(box_copy(run_, box, source, true), BoxCopy::cannot_create_target);
  EXPECT_EQ(test::read_bytes(box + "FOO.ZIP"), "kept");
  EXPECT_EQ(test::list_names(box), std::vector<std::string>{"FOO.ZIP"});
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(log(), "");
}

TEST_F(FileBoxTest, ACopyThatBreaksOffLeavesNothingInTheBox) {
  // The process's own memory file opens but fails at its first read.
  platform::File probe;
  // Opening /proc/self/mem works, but reading it from the start fails. That gives a copy that
  // breaks off after the target is opened.
  if (!probe.open(krov::test::real_disk(), "/proc/self/mem", platform::OpenMode::read,
                  platform::Share::deny_none))
    GTEST_SKIP() << "no /proc/self/mem";
  probe.close();
  const std::string box = boxes() + "024SS001.00/";
  fs::create_directory(box);
  test::write_bytes(box + "mem", "the copy already there");

  // A copy cut short reports cut_short. The box still holds only the older file of that name,
  // unchanged, and one write error is logged.
  EXPECT_EQ(box_copy(run_, box, "/proc/self/mem", false), BoxCopy::cut_short);

  EXPECT_EQ(test::list_names(box), std::vector<std::string>{"mem"});
  EXPECT_EQ(test::read_bytes(box + "mem"), "the copy already there");
  EXPECT_EQ(log(), " ? K-Rov Error: Cannot write file " + box + "mem\r\n");
}

TEST_F(FileBoxTest, TobesentLinesGoToTheShortBoxOfTheFlavour) {
  // Long names are turned on only to show that the lists ignore them.
  run_.settings.file_boxes_long_names = true;  // the lists never use long names
  fs::create_directory(boxes() + "024SS001.00");
  test::write_bytes(boxes() + "024SS001.00/TOBESENT.$$$", "/old/A.ZIP\r\n");
  ASSERT_EQ(tobesent_add(run_, {2, 5020, 1, 0}, false, false, "/areas/nl/NL.ZIP"),
            TobesentWrite::written);
  // The fourth argument marks a TIC, which gets a caret prefix. Lines are appended after what the
  // list already held.
  ASSERT_EQ(tobesent_add(run_, {2, 5020, 1, 0}, false, true, "/fido/out/KR01ABCD.TIC"),
            TobesentWrite::written);
  ASSERT_EQ(tobesent_add(run_, {2, 5020, 1, 7}, true, false, "/areas/nl/NL.ZIP"),
            TobesentWrite::written);

  EXPECT_EQ(test::read_bytes(boxes() + "024SS001.00/TOBESENT.$$$"),
            "/old/A.ZIP\r\n/areas/nl/NL.ZIP\r\n^/fido/out/KR01ABCD.TIC\r\n");
  EXPECT_EQ(test::read_bytes(boxes() + "024SS001.07H/TOBESENT.$$$"), "/areas/nl/NL.ZIP\r\n");
  // Only the two short boxes exist afterwards: no long-named box was made.
  EXPECT_EQ(test::list_names(boxes()),
            (std::vector<std::string>{"024SS001.00", "024SS001.07H"}));
  EXPECT_EQ(log(), "");
}

TEST_F(FileBoxTest, TobesentFallsBackToTheOtherFlavour) {
  // Lists that will not open (here: directories of that name).
  fs::create_directories(boxes() + "024SS001.00/TOBESENT.$$$");
  ASSERT_EQ(tobesent_add(run_, {2, 5020, 1, 0}, false, true, "/out/KR01ABCD.TIC"),
            TobesentWrite::written);
  EXPECT_EQ(test::read_bytes(boxes() + "024SS001.00H/TOBESENT.$$$"), "^/out/KR01ABCD.TIC\r\n");

  fs::create_directories(boxes() + "024SS002.00H/TOBESENT.$$$");
  ASSERT_EQ(tobesent_add(run_, {2, 5020, 2, 0}, true, false, "/a/B.ZIP"), TobesentWrite::written);
  EXPECT_EQ(test::read_bytes(boxes() + "024SS002.00/TOBESENT.$$$"), "/a/B.ZIP\r\n");

  fs::create_directories(boxes() + "024SS003.00/TOBESENT.$$$");
  fs::create_directories(boxes() + "024SS003.00H/TOBESENT.$$$");
  // When both flavours' lists fail to open, the call reports failed.
  EXPECT_EQ(tobesent_add(run_, {2, 5020, 3, 0}, false, false, "/a/B.ZIP"), TobesentWrite::failed);
  // Every list that would not open is told.
  std::string expected;
  for (const char* box : {"024SS001.00", "024SS002.00H", "024SS003.00", "024SS003.00H"})
    expected += " ? K-Rov Error: Cannot open file " + boxes() + box + "/TOBESENT.$$$\r\n";
  EXPECT_EQ(log(), expected);
}

// A list that opened but did not take the line whole is a failure of its
// own: the line does not go to the other flavour's list as well.
TEST(TobesentCutShortTest, ALineCutShortIsNotTriedInTheOtherFlavour) {
  test::ScratchDir dir;
  test::FailingDisk disk(krov::test::real_disk());
  RunState run{disk, krov::test::real_clock()};
  test::CapturedConsole captured(run.log);
  run.settings.FileBoxes = dir.file("boxes/");
  fs::create_directory(run.settings.FileBoxes);
  const std::string list = run.settings.FileBoxes + "024SS001.00/TOBESENT.$$$";
  // Every write to the plain list fails with ENOSPC, while opening still works.
  disk.fail_when(
      test::DiskCall::write, [&](const std::string& path) { return path == list; }, ENOSPC);

  EXPECT_EQ(tobesent_add(run, {2, 5020, 1, 0}, false, false, "/a/B.ZIP"), TobesentWrite::failed);
  // No hold box was created, so no second attempt was made. The captured console shows one write
  // error.
  EXPECT_EQ(test::list_names(run.settings.FileBoxes), std::vector<std::string>{"024SS001.00"});
  EXPECT_EQ(captured.console(), " ? K-Rov Error: Cannot write file " + list + "\n");
}

}  // namespace
}  // namespace krov
