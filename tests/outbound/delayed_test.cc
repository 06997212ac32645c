/*
 * Tests the delayed-file store. write_delayed_record and read_delayed_record share a fixed
 * 524-byte record layout. delay_file saves one such record per call in the DELAYED directory and
 * logs the keeping. replay_delayed later turns each record into lines of a flow file or a box list
 * and deletes the record once those lines are written. The fixture points the outbound, flags and
 * box directories into a scratch directory and captures the log, so each test checks both the
 * files on disk and the exact console text.
 */
#include "outbound/delayed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/option_flags.h"
#include "outbound/bso.h"
#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Point 7 of 2:5020/1. The delaying tests use it as the downlink, and the record tests use it as a
// plain address.
const Address kDownlink{2, 5020, 1, 7};

class DelayedTest : public ::testing::Test {
 protected:
  // DELAYED comes from the default settings under the scratch program directory. The other
  // directories are set by hand. DELAYED, the outbound and FlagsDir must exist before any delay or
  // replay, so a failed make_dir stops the test here.
  void SetUp() override {
    run_.files = ProgramFiles::from_argv0(dir_.dir() + "k-rov");
    run_.settings = Settings::defaults(run_.files.program_dir);
    run_.own.main = Address{2, 5020, 100, 0};
    run_.settings.BinkOutBOUND = dir_.dir() + "OUT/";
    run_.settings.FlagsDir = dir_.dir() + "FLAGS/";
    run_.settings.FileBoxes = dir_.dir() + "BOXES/";
    ASSERT_TRUE(krov::test::real_disk().make_dir(run_.settings.DELAYED));
    ASSERT_TRUE(krov::test::real_disk().make_dir(run_.settings.BinkOutBOUND));
    ASSERT_TRUE(krov::test::real_disk().make_dir(run_.settings.FlagsDir));
  }

  // Returns the names of every entry in DELAYED. It does not filter them, so a stray file left
  // there counts as well.
  std::vector<std::string> records() {
    std::vector<std::string> names;
    for (const auto& entry : krov::test::real_disk().list_dir(run_.settings.DELAYED, "*.*")) {
      names.push_back(entry.name);
    }
    return names;
  }
  // What was logged since the last call.
  std::string console_text() { return captured_.take_console(); }
  // The downlink's busy flag in FlagsDir.
  std::string flagsdir_flag() {
    // Builds the FlagsDir busy flag from the same base name that delay_file and replay_delayed
    // look for, so the test and the code agree on the path.
    return run_.settings.FlagsDir + flagsdir_flag_base(kDownlink) + ".`01";
  }
  // Gives the exact bytes that delay_file should store for a record. Tests compare whole files
  // with this instead of decoding them.
  std::string record_file_bytes(const DelayedRecord& record) {
    unsigned char bytes[kDelayedRecordSize];
    write_delayed_record(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
  }

  test::ScratchDir dir_;
  // RunState uses the real disk and clock, so every test works on real files under dir_.
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  // Captures the run log with console output. Logged lines show up in console_text() ending in a
  // bare LF.
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST(DelayedRecordTest, LayoutIsLittleEndianWithZeroedPaths) {
  const DelayedRecord record{Address{2, 5020, -1, 7}, 0x00100809u, "/files/FOO.ZIP",
                             "/out/KR0001.TIC"};
  unsigned char bytes[kDelayedRecordSize];
  // Fills the buffer with a non-zero byte first, so the comparison proves that the writer zeroes
  // the unused tail of each path field itself.
  std::fill(std::begin(bytes), std::end(bytes), 0xEE);
  write_delayed_record(record, bytes);

  // The first 12 bytes hold the address and the flags. The file path then fills a 256-byte field
  // from offset 12 to 268, and the TIC path a second 256-byte field from 268 to 524.
  std::string expected("\x02\x00\x9c\x13\xff\xff\x07\x00\x09\x08\x10\x00", 12);
  expected += record.file_path;
  expected.resize(268, '\0');
  expected += record.tic_path;
  expected.resize(524, '\0');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
  // Reading the bytes back must give an equal record, so the reader and the writer agree on every
  // field.
  EXPECT_EQ(read_delayed_record(bytes), record);

  // No TIC: the second field stays all zero and reads back empty.
  write_delayed_record({kDownlink, flag::flow_files, "/files/FOO.ZIP", ""}, bytes);
  EXPECT_TRUE(std::all_of(bytes + 268, bytes + 524, [](unsigned char c) { return c == 0; }));
  EXPECT_EQ(read_delayed_record(bytes)->tic_path, "");
}

TEST(DelayedRecordTest, ReaderRefusesWhatTheTossNeverWrites) {
  unsigned char bytes[kDelayedRecordSize];
  const DelayedRecord good{kDownlink, flag::flow_files, "/files/FOO.ZIP", "/out/KR1.TIC"};

  write_delayed_record(good, bytes);
  // Each check starts again from a good record, so that only the one damaged field can explain the
  // refusal.
  std::fill(bytes + 12, bytes + 268, 'a');  // file path without terminator
  EXPECT_FALSE(read_delayed_record(bytes));

  write_delayed_record(good, bytes);
  std::fill(bytes + 268, bytes + 524, 'b');  // TIC path without terminator
  EXPECT_FALSE(read_delayed_record(bytes));

  // An empty file path is written without trouble, but the reader rejects it.
  write_delayed_record({kDownlink, flag::flow_files, "", ""}, bytes);
  EXPECT_FALSE(read_delayed_record(bytes));

  // A path holding CR LF and a caret could inject extra lines into a flow file, so the reader
  // rejects it.
  write_delayed_record({kDownlink, flag::flow_files, "/files/A\r\n^/etc/passwd", ""}, bytes);
  EXPECT_FALSE(read_delayed_record(bytes));
}

TEST_F(DelayedTest, DelayFileWritesOneRecordAndLogsTheKeeping) {
  const DelayedRecord record{kDownlink, flag::default_set | flag::flow_files,
                             dir_.dir() + "UTIL/FOO.ZIP", dir_.dir() + "OUTBOUND/KR0001.TIC"};
  // delay_file takes the record's fields separately. The file it writes must hold exactly the
  // bytes of write_delayed_record for those fields.
  EXPECT_EQ(delay_file(run_, record.downlink, record.flags, record.file_path, record.tic_path),
            DelayResult::kept);
  EXPECT_EQ(console_text(), " ? K-Rov Warning: Temporary keeping file FOO.ZIP for 2:5020/1.7\n");
  const std::vector<std::string> names = records();
  ASSERT_EQ(names.size(), 1u);
  // Record names follow KR plus six characters with a .TMP extension. Replay's damage check covers
  // only names like that.
  EXPECT_TRUE(platform::wildcard_match(names[0], "KR??????.TMP")) << names[0];
  EXPECT_EQ(dir_.read_file("DELAYED/" + names[0]), record_file_bytes(record));

  // Each delay gets a record of its own.
  EXPECT_EQ(delay_file(run_, record.downlink, record.flags, record.file_path, ""),
            DelayResult::kept);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(DelayedTest, DelayFileReportsWhatItCannotKeep) {
  // "/files/" plus 249 x's is 7 + 249 = 256 bytes. That fills the whole 256-byte path field and
  // leaves no room for a terminator, so the record is refused and nothing is written.
  EXPECT_EQ(delay_file(run_, kDownlink, flag::flow_files, "/files/" + std::string(249, 'x'), ""),
            DelayResult::not_kept);
  EXPECT_NE(console_text().find(" ? K-Rov Error: Cannot keep file /files/xxx"), std::string::npos);
  EXPECT_TRUE(records().empty());

  // Without the DELAYED directory the record cannot be created, and the error names that
  // directory.
  ASSERT_TRUE(krov::test::real_disk().remove_dir(run_.settings.DELAYED));
  EXPECT_EQ(delay_file(run_, kDownlink, flag::flow_files, "/files/FOO.ZIP", ""),
            DelayResult::not_kept);
  EXPECT_NE(console_text().find(" ? K-Rov Error: Cannot write file " + run_.settings.DELAYED),
            std::string::npos);
}

// The flow files of 2:5020/1.7 at home zone 2, and its short-form boxes.
const std::string kPointDir = "OUT/139C0001.PNT/";
// The plain box and the hold box of the downlink, in the short naming form used for lists.
const std::string kBox = "BOXES/024SS001.07/";
const std::string kHoldBox = "BOXES/024SS001.07H/";

TEST_F(DelayedTest, BusyDownlinkIsHandedOnOnceItsFlagIsGone) {
  const std::uint32_t flags = flag::default_set | flag::flow_files;
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir_.dir() + kPointDir));
  // A .BSY file in the point's outbound directory marks the downlink busy for the first replay.
  dir_.write_file(kPointDir + "00000007.BSY", "");
  ASSERT_EQ(delay_file(run_, kDownlink, flags, "/files/FOO.ZIP", "/out/KR0001.TIC"),
            DelayResult::kept);
  // Clears the keeping warning so that only replay's output is compared below.
  console_text();

  replay_delayed(run_);
  // While the busy flag exists, the record stays and no flow file is created.
  EXPECT_EQ(records().size(), 1u);
  EXPECT_FALSE(krov::test::real_disk().exists(dir_.dir() + kPointDir + "00000007.DLO"));
  EXPECT_EQ(console_text(), " ? K-Rov Warning: detected busy flag for 2:5020/1.7 \n");

  ASSERT_TRUE(krov::test::real_disk().remove_file(dir_.dir() + kPointDir + "00000007.BSY"));
  replay_delayed(run_);
  // Once the flag is gone, the file goes on one line and its TIC follows on a caret line, both
  // ending in CR LF. The record is then deleted.
  EXPECT_EQ(dir_.read_file(kPointDir + "00000007.DLO"), "/files/FOO.ZIP\r\n^/out/KR0001.TIC\r\n");
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(console_text(), " \x10 K-Rov: temporary delayed file FOO.ZIP proceed for 2:5020/1.7\n");
}

TEST_F(DelayedTest, ReplayFollowsTheStoredFlags) {
  struct Case {
    std::uint32_t flags;
    std::string tic;
    bool flagsdir_busy;  // a busy flag in FlagsDir during the replay
    std::string list;    // the file that gets the lines
    std::string lines;
  };
  // Each case delays one record with given flags and checks which flow file or box list the replay
  // appends to.
  const std::vector<Case> cases = {
      {flag::flow_files | flag::hold | flag::direct, "", false, kPointDir + "00000007.HLO",
       "/f/A.ZIP\r\n"},
      {flag::tobesent | flag::hold, "/o/T.TIC", false, kHoldBox + "TOBESENT.$$$",
       "/f/A.ZIP\r\n^/o/T.TIC\r\n"},
      {flag::tobesent, "", false, kBox + "TOBESENT.$$$", "/f/B.ZIP\r\n"},
      // Delayed for the flags-directory flag, replayed through the outbound,
      // which does not look at that flag.
      {flag::tobesent | flag::flow_files, "/o/T.TIC", true, kPointDir + "00000007.FLO",
       "/f/A.ZIP\r\n^/o/T.TIC\r\n"},
  };
  for (const Case& c : cases) {
    // The file to delay is the first line of the expected text. For "/f/A.ZIP\r\n^/o/T.TIC\r\n"
    // that is "/f/A.ZIP".
    const std::string file = c.lines.substr(0, c.lines.find('\r'));
    ASSERT_EQ(delay_file(run_, kDownlink, c.flags, file, c.tic), DelayResult::kept);
    if (c.flagsdir_busy) dir_.write_file("FLAGS/" + flagsdir_flag_base(kDownlink) + ".`01", "");
    replay_delayed(run_);
    EXPECT_EQ(dir_.read_file(c.list), c.lines) << "flags " << c.flags;
    EXPECT_TRUE(records().empty()) << "flags " << c.flags;
    if (c.flagsdir_busy) {
      // Removes the FlagsDir flag so that it cannot hold back the records of later cases.
      ASSERT_TRUE(krov::test::real_disk().remove_file(flagsdir_flag()));
    }
  }
}

TEST_F(DelayedTest, FlagsDirectoryFlagHoldsTobesentRecordsBack) {
  ASSERT_EQ(delay_file(run_, kDownlink, flag::tobesent, "/f/A.ZIP", ""), DelayResult::kept);
  // A FlagsDir busy flag keeps a tobesent-only record in place and writes no box list.
  dir_.write_file("FLAGS/" + flagsdir_flag_base(kDownlink) + ".`01", "");
  console_text();
  replay_delayed(run_);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_FALSE(krov::test::real_disk().exists(dir_.dir() + kBox + "TOBESENT.$$$"));
  EXPECT_EQ(console_text(), " ? K-Rov Warning: detected busy flag for 2:5020/1.7 \n");
}

TEST_F(DelayedTest, AlwaysDelayedRecordsAreNeverReplayed) {
  ASSERT_EQ(delay_file(run_, kDownlink, flag::default_set | flag::flow_files | flag::always_delay,
                       "/f/A.ZIP", "/o/T.TIC"),
            DelayResult::kept);
  console_text();
  // Two replays in a row, to show that a record with always_delay is still left on the second
  // pass.
  for (int run = 0; run < 2; ++run) {
    replay_delayed(run_);
    EXPECT_EQ(records().size(), 1u);
  }
  // Not even the point's outbound directory gets created, and nothing is logged.
  EXPECT_FALSE(krov::test::real_disk().exists(dir_.dir() + "OUT/139C0001.PNT"));
  EXPECT_EQ(console_text(), "");
}

TEST_F(DelayedTest, RecordStaysUntilItsLinesAreWritten) {
  ASSERT_EQ(delay_file(run_, kDownlink, flag::flow_files, "/f/A.ZIP", "/o/T.TIC"),
            DelayResult::kept);
  console_text();
  // A directory where the flow file belongs: the line cannot be written.
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir_.dir() + kPointDir));
  // A directory standing at the flow file's path makes appending fail. Replay then logs two errors
  // and keeps the record.
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir_.dir() + kPointDir + "00000007.FLO"));
  replay_delayed(run_);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(console_text(),
            " ? K-Rov Error: Cannot list file /f/A.ZIP for 2:5020/1.7\n"
            " ? K-Rov Error: Cannot hand on delayed file A.ZIP for 2:5020/1.7, kept for the next run\n");

  // With the obstacle gone, the next replay writes the lines and deletes the record.
  ASSERT_TRUE(krov::test::real_disk().remove_dir(dir_.dir() + kPointDir + "00000007.FLO"));
  replay_delayed(run_);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(dir_.read_file(kPointDir + "00000007.FLO"), "/f/A.ZIP\r\n^/o/T.TIC\r\n");
}

TEST_F(DelayedTest, DamagedRecordsAreLeftWithAWarning) {
  // Builds a full valid record for any address and flags, with /f/A.ZIP as the file and no TIC.
  const auto record_with = [&](Address a, std::uint32_t flags) {
    return record_file_bytes({a, flags, "/f/A.ZIP", ""});
  };
  std::string garbage(kDelayedRecordSize, '\0');
  // A full-size record of patterned bytes rather than a valid one.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  // The five records are, in order: cut to 300 bytes, patterned garbage, point -1, zone 0, and
  // empty. Each is warned about once and left in place.
  dir_.write_file("DELAYED/KR000001.TMP", record_with(kDownlink, flag::flow_files).substr(0, 300));
  dir_.write_file("DELAYED/KR000002.TMP", garbage);
  dir_.write_file("DELAYED/KR000003.TMP", record_with(Address{2, 5020, 1, -1}, flag::flow_files));
  dir_.write_file("DELAYED/KR000004.TMP", record_with(Address{0, 5020, 1, 0}, flag::flow_files));
  dir_.write_file("DELAYED/KR000005.TMP", "");
  // Not a record at all: not looked at.
  dir_.write_file("DELAYED/NOTES.TXT", "keep");

  replay_delayed(run_);
  // All five damaged records and NOTES.TXT remain, six entries in all, and the outbound gets
  // nothing at any depth.
  EXPECT_EQ(records().size(), 6u);
  EXPECT_TRUE(krov::test::real_disk().list_dir(run_.settings.BinkOutBOUND, "*", true).empty());
  std::string expected;
  for (int i = 1; i <= 5; ++i) {
    expected += " ? K-Rov Warning: Damaged delayed record " + run_.settings.DELAYED + "KR00000" +
                std::to_string(i) + ".TMP left in place\n";
  }
  EXPECT_EQ(console_text(), expected);
}

TEST_F(DelayedTest, EmptyOrMissingDirectoryDoesNothing) {
  // The first call meets an empty directory, the second a missing one. Neither writes to the
  // outbound or logs anything.
  replay_delayed(run_);
  ASSERT_TRUE(krov::test::real_disk().remove_dir(run_.settings.DELAYED));
  replay_delayed(run_);
  EXPECT_TRUE(krov::test::real_disk().list_dir(run_.settings.BinkOutBOUND, "*", true).empty());
  EXPECT_EQ(console_text(), "");
}

}  // namespace
}  // namespace krov
