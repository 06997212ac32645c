/*
 * Tests the relayed-file list PASSTH.BIN, a run of 120-byte records, each an 80-byte path field
 * followed by a 40-byte area tag field. passthrough_add appends one record per call.
 * passthrough_clean reads the TICs waiting in OUTBOUND and deletes each listed file that no
 * waiting TIC names for its area. When a list format is set, it also drops that file's entry from
 * the area's file list. It then rewrites PASSTH.BIN with the surviving records. The fixture
 * provides a node directory holding OUTBOUND and an area directory UTIL, and passth_record builds
 * the expected bytes of one record.
 */
#include "tic/passthrough.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/failing_disk.h"
#include "support/run_krov.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

using test::passth_record;

// A node directory with an OUTBOUND directory for the TICs and an area
// directory UTIL/ for the relayed files.
class PassthroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.files = ProgramFiles::from_argv0(dir_.dir() + "k-rov");
    // Settings come from the program directory, so OUTBOUND and PASSTH.BIN both sit in the scratch
    // directory.
    run_.settings = Settings::defaults(run_.files.program_dir);
    run_.own.main = Address{2, 5020, 100, 0};
    ASSERT_TRUE(krov::test::real_disk().make_dir(run_.settings.OutBOUND));
    ASSERT_TRUE(krov::test::real_disk().make_dir(dir_.dir() + "UTIL"));
  }

  // Creates the area file with known contents and returns the full path, the form the records
  // store.
  std::string area_file(const std::string& name) {
    dir_.write_file("UTIL/" + name, "contents of " + name);
    return dir_.dir() + "UTIL/" + name;
  }
  bool exists(const std::string& path) { return krov::test::real_disk().exists(path); }

  // A minimal outbound TIC; the clean matches on its Area and File lines.
  void write_tic(const std::string& name, const std::string& file, const std::string& area) {
    dir_.write_file("OUTBOUND/" + name, "Area " + area + "\r\nFile " + file + "\r\nDesc test\r\n");
  }
  void remove_tic(const std::string& name) {
    ASSERT_TRUE(krov::test::real_disk().remove_file(run_.settings.OutBOUND + name));
  }

  std::string bin() { return dir_.read_file("PASSTH.BIN"); }
  std::string console_text() { return captured_.console(); }
  // The console line expected for each deletion, ending in a bare newline.
  std::string deleting_line(const std::string& tag, const std::string& path) {
    return " \x10 K-Rov Passthrough area '" + tag + "': deleting file " + path + "\n";
  }

  test::ScratchDir dir_;
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  // Declared after run_ because it attaches to run_.log.
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST(PassthroughRecordTest, WriterZeroesEachFieldAndReaderStopsAtTheLastByte) {
  unsigned char bytes[kPassthroughRecordSize];
  // Pre-filling with 0xEE exposes any byte the writer leaves unset, since the result must equal
  // passth_record exactly.
  std::fill(std::begin(bytes), std::end(bytes), 0xEE);
  write_passthrough_record({"/files/util/FOO.ZIP", "UTILS"}, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
            passth_record("/files/util/FOO.ZIP", "UTILS"));
  EXPECT_EQ(read_passthrough_record(bytes), (PassthroughRecord{"/files/util/FOO.ZIP", "UTILS"}));

  // Fields filled to their last byte: that byte counts as the end.
  std::fill(std::begin(bytes), std::begin(bytes) + 80, 'p');
  std::fill(std::begin(bytes) + 80, std::end(bytes), 't');
  // A field without a null ends at its last byte, which gives 79 path and 39 tag characters.
  const PassthroughRecord full = read_passthrough_record(bytes);
  EXPECT_EQ(full.path, std::string(79, 'p'));
  EXPECT_EQ(full.tag, std::string(39, 't'));
}

TEST_F(PassthroughTest, AddAppendsRecordsByteForByte) {
  const std::string foo = dir_.dir() + "UTIL/FOO.ZIP";
  const std::string bar = dir_.dir() + "UTIL/BAR.ARJ";
  // Adding checks neither that the file exists nor for repeats. Records follow call order and
  // nothing is printed.
  EXPECT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  EXPECT_EQ(passthrough_add(run_, "NODEDIFF", bar), PassthroughAdd::added);
  EXPECT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  EXPECT_EQ(bin(), passth_record(foo, "UTILS") + passth_record(bar, "NODEDIFF") +
                       passth_record(foo, "UTILS"));
  EXPECT_EQ(console_text(), "");
}

TEST_F(PassthroughTest, AddRefusesTextsTooLongForTheirFields) {
  // 79 path and 39 tag characters fill their fields with room for the terminator. One more
  // character in either is refused, nothing is appended and an error is printed.
  const std::string path79 = "/" + std::string(78, 'a');
  const std::string tag39(39, 'T');
  EXPECT_EQ(passthrough_add(run_, tag39, path79), PassthroughAdd::added);
  EXPECT_EQ(passthrough_add(run_, tag39, path79 + "b"), PassthroughAdd::not_added);
  EXPECT_EQ(passthrough_add(run_, tag39 + "U", path79), PassthroughAdd::not_added);
  EXPECT_EQ(bin(), passth_record(path79, tag39));
  EXPECT_NE(console_text().find(" ? K-Rov Error: Cannot record passthrough file"),
            std::string::npos);
}

TEST_F(PassthroughTest, FileStaysWhileAnyOfItsTicsWaits) {
  const std::string foo = area_file("FOO.ZIP");
  write_tic("KR000001.TIC", "FOO.ZIP", "UTILS");
  write_tic("KR000002.TIC", "FOO.ZIP", "UTILS");
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);

  // While either TIC naming FOO.ZIP in UTILS waits, the file and its record stay and nothing is
  // printed.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_TRUE(exists(foo));
  EXPECT_EQ(bin(), passth_record(foo, "UTILS"));

  remove_tic("KR000001.TIC");
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_TRUE(exists(foo));
  EXPECT_EQ(bin(), passth_record(foo, "UTILS"));
  EXPECT_EQ(console_text(), "");

  remove_tic("KR000002.TIC");
  // Once no TIC is left, the file is deleted with one deleting line. PASSTH.BIN stays but empty,
  // and no PASSTH.BI$ remains.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_FALSE(exists(foo));
  EXPECT_TRUE(exists(dir_.dir() + "PASSTH.BIN"));
  EXPECT_EQ(bin(), "");
  EXPECT_FALSE(exists(dir_.dir() + "PASSTH.BI$"));
  EXPECT_EQ(console_text(), deleting_line("UTILS", foo));
}

TEST_F(PassthroughTest, OnlyFilesWithoutWaitingTicsAreDeleted) {
  const std::string foo = area_file("FOO.ZIP");
  const std::string bar = area_file("BAR.ZIP");
  const std::string other_area = area_file("BAZ.ZIP");
  const std::string kept_case = area_file("Qux.Zip");
  write_tic("KR000001.TIC", "BAR.ZIP", "UTILS");
  write_tic("KR000002.TIC", "BAZ.ZIP", "GAMES");   // same file, other area
  write_tic("KR000003.TIC", "qux.zip", "UTILS");   // keys are case-blind
  for (const std::string& path : {foo, bar, other_area})
    ASSERT_EQ(passthrough_add(run_, "UTILS", path), PassthroughAdd::added);
  ASSERT_EQ(passthrough_add(run_, "utils", kept_case), PassthroughAdd::added);
  ASSERT_EQ(passthrough_add(run_, "UTILS", "NOSLASH.ZIP"), PassthroughAdd::added);

  // A TIC keeps a file only when both file name and area tag match, compared case-blind. BAZ.ZIP's
  // TIC is for GAMES, so the UTILS record's file goes, while qux.zip in UTILS keeps Qux.Zip in
  // utils.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_FALSE(exists(foo));
  EXPECT_TRUE(exists(bar));
  EXPECT_FALSE(exists(other_area));
  EXPECT_TRUE(exists(kept_case));
  EXPECT_EQ(bin(), passth_record(bar, "UTILS") + passth_record(kept_case, "utils"));
  // The record without a directory disappears without a word.
  EXPECT_EQ(console_text(), deleting_line("UTILS", foo) + deleting_line("UTILS", other_area));
}

TEST_F(PassthroughTest, AFileThatCannotBeDeletedKeepsItsRecordForTheNextCleanUp) {
  const std::string foo = area_file("FOO.ZIP");
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  test::FailingDisk disk(krov::test::real_disk());
  // Only removing this path fails, with EIO. The second RunState shares files and settings but
  // runs on the failing disk with its own console capture.
  disk.fail_when(
      test::DiskCall::remove_file, [&](const std::string& path) { return path == foo; }, EIO);
  RunState refused{disk, krov::test::real_clock()};
  refused.files = run_.files;
  refused.settings = run_.settings;
  test::CapturedConsole captured{refused.log, test::CapturedConsole::Output::with_console};
  // The failed delete still returns cleaned, prints an error after the deleting line and keeps the
  // record, so the next clean on the real disk finishes the job.
  EXPECT_EQ(passthrough_clean(refused), PassthroughClean::cleaned);
  EXPECT_TRUE(exists(foo));
  EXPECT_EQ(bin(), passth_record(foo, "UTILS"));
  EXPECT_EQ(captured.console(),
            deleting_line("UTILS", foo) + " ? K-Rov Error: Cannot delete file " + foo + "\n");

  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_FALSE(exists(foo));
  EXPECT_EQ(bin(), "");
}

TEST_F(PassthroughTest, RepeatedRecordsAreAllDroppedInOneCleanUp) {
  const std::string foo = area_file("FOO.ZIP");
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  // Each repeat is handled separately and prints its own deleting line. No error follows the
  // second, and every repeat leaves the list.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_FALSE(exists(foo));
  EXPECT_EQ(bin(), "");
  EXPECT_EQ(console_text(), deleting_line("UTILS", foo) + deleting_line("UTILS", foo));
}

TEST_F(PassthroughTest, FileListEntryGoesOnlyWithADeletedFile) {
  const std::string list =
      "FOO.ZIP Foo utility\r\nBAR.ZIP Bar utility\r\nLOCKED.ZIP Locked one\r\n";
  dir_.write_file("UTIL/FILES.BBS", list);
  const std::string foo = area_file("FOO.ZIP");
  area_file("BAR.ZIP");
  const std::string locked = area_file("LOCKED.ZIP");
  ASSERT_TRUE(krov::test::real_disk().set_read_only(locked, true));

  // Without a FileListFormat the list is not touched.
  run_.settings.FileList = "FILES.BBS";
  // FileList alone does not edit the list: the file goes, but FILES.BBS is unchanged.
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_FALSE(exists(foo));
  EXPECT_EQ(dir_.read_file("UTIL/FILES.BBS"), list);

  run_.settings.FileListFormat = "~12N ~D";
  area_file("FOO.ZIP");
  // With a format set, FOO.ZIP's entry goes with its file and BAR.ZIP's entry, which has no
  // record, stays. GONE.ZIP's record names a file that never existed and is dropped.
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);
  ASSERT_EQ(passthrough_add(run_, "UTILS", dir_.dir() + "UTIL/GONE.ZIP"), PassthroughAdd::added);
  ASSERT_EQ(passthrough_add(run_, "UTILS", locked), PassthroughAdd::added);
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  const std::string cleaned = dir_.read_file("UTIL/FILES.BBS");
  EXPECT_EQ(cleaned.find("FOO.ZIP"), std::string::npos) << cleaned;
  EXPECT_NE(cleaned.find("BAR.ZIP"), std::string::npos) << cleaned;
  // A file that cannot be deleted keeps its entry but loses its record.
  EXPECT_TRUE(exists(locked));
  EXPECT_NE(cleaned.find("LOCKED.ZIP"), std::string::npos) << cleaned;
  // Unlike the failing remove earlier, the read-only file's record is not kept.
  EXPECT_EQ(bin(), "");
}

TEST_F(PassthroughTest, UnreadableTicStopsBeforeAnythingIsDeleted) {
  const std::string foo = area_file("FOO.ZIP");
  write_tic("KR000001.TIC", "OTHER.ZIP", "UTILS");
  ASSERT_TRUE(krov::test::real_disk().set_read_only(run_.settings.OutBOUND + "KR000001.TIC", true));
  ASSERT_EQ(passthrough_add(run_, "UTILS", foo), PassthroughAdd::added);

  // With the outbound TIC set read-only, the clean returns stopped and leaves FOO.ZIP and its
  // record alone, even though that TIC names another file.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::stopped);
  EXPECT_TRUE(exists(foo));
  EXPECT_EQ(bin(), passth_record(foo, "UTILS"));
}

TEST_F(PassthroughTest, MissingListChangesNothing) {
  // Without PASSTH.BIN the clean reports list_kept, creates neither file and prints nothing.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::list_kept);
  EXPECT_FALSE(exists(dir_.dir() + "PASSTH.BIN"));
  EXPECT_FALSE(exists(dir_.dir() + "PASSTH.BI$"));
  EXPECT_EQ(console_text(), "");
}

TEST_F(PassthroughTest, DamagedListIsReadSafely) {
  const std::string foo = area_file("FOO.ZIP");
  write_tic("KR000001.TIC", "FOO.ZIP", "UTILS");
  // A kept record with garbage after its terminators, a record of garbage
  // with no terminator and no directory, and a piece of a record at the end.
  std::string kept = passth_record(foo, "UTILS");
  // The last byte of each field is overwritten, and since the reader ends fields there, the record
  // still reads as FOO.ZIP in UTILS.
  kept[79] = 'x';
  kept[119] = 'y';
  // The 0xFF record has no terminator and no separator, and the trailing 50 bytes are less than a
  // record.
  const std::string garbage(120, '\xFF');
  dir_.write_file("PASSTH.BIN", kept + garbage + std::string(50, 'z'));

  // FOO.ZIP is kept by its TIC, the garbage and the partial record are dropped silently, and the
  // good record is written back zeroed.
  EXPECT_EQ(passthrough_clean(run_), PassthroughClean::cleaned);
  EXPECT_TRUE(exists(foo));
  EXPECT_EQ(bin(), passth_record(foo, "UTILS"));
  EXPECT_EQ(console_text(), "");
}

}  // namespace
}  // namespace krov
