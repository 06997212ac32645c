#include "outbound/delayed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/option_flags.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace krov {
namespace {

const Address kDownlink{2, 5020, 1, 7};

// Stands in for the outbound: busy flags are a set of addresses, handed-on
// lines are recorded as text, and a write can be made to fail.
class FakeOutbound : public DelayedOutbound {
 public:
  bool bso_busy(const Address& a) override {
    lines.push_back("bso_busy " + format_address_4d(a));
    return busy_bso.count(format_address_4d(a)) != 0;
  }
  bool flagsdir_busy(const Address& a) override {
    lines.push_back("flagsdir_busy " + format_address_4d(a));
    return busy_flagsdir.count(format_address_4d(a)) != 0;
  }
  int append_flow_line(const Address& a, bool hold, bool delete_mark, bool direct,
                       const std::string& path) override {
    lines.push_back("flow " + format_address_4d(a) + (hold ? " hold" : "") +
                    (direct ? " direct" : "") + " " + (delete_mark ? "^" : "") + path);
    return fail_writes ? -1 : 0;
  }
  int tobesent_add(const Address& a, bool hold, bool delete_mark,
                   const std::string& path) override {
    lines.push_back("tobesent " + format_address_4d(a) + (hold ? " hold" : "") + " " +
                    (delete_mark ? "^" : "") + path);
    return fail_writes ? -1 : 0;
  }

  std::set<std::string> busy_bso, busy_flagsdir;
  bool fail_writes = false;
  std::vector<std::string> lines;
};

class DelayedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.files = ProgramFiles::from_argv0(dir_.path() + "k-rov");
    run_.settings = Settings::defaults(run_.files.program_dir);
    console_ = std::tmpfile();
    run_.log.set_streams(console_, console_);
    platform::make_dir(run_.settings.DELAYED);
  }
  void TearDown() override { std::fclose(console_); }

  std::vector<std::string> records() {
    std::vector<std::string> names;
    for (const auto& entry : platform::list_dir(run_.settings.DELAYED, "*.*")) {
      names.push_back(entry.name);
    }
    return names;
  }
  std::string console_text() {
    std::fflush(console_);
    std::rewind(console_);
    std::string text;
    for (int c; (c = std::fgetc(console_)) != EOF;) text += static_cast<char>(c);
    std::fclose(console_);
    console_ = std::tmpfile();
    run_.log.set_streams(console_, console_);
    return text;
  }
  std::string record_file_bytes(const DelayedRecord& record) {
    unsigned char bytes[kDelayedRecordSize];
    write_delayed_record(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
  }

  testing::TempDir dir_;
  RunState run_;
  FakeOutbound outbound_;
  std::FILE* console_ = nullptr;
};

TEST(DelayedRecordTest, LayoutIsLittleEndianWithZeroedPaths) {
  const DelayedRecord record{Address{2, 5020, -1, 7}, 0x00100809u, "/files/FOO.ZIP",
                             "/out/KR0001.TIC"};
  unsigned char bytes[kDelayedRecordSize];
  std::fill(std::begin(bytes), std::end(bytes), 0xEE);
  write_delayed_record(record, bytes);

  std::string expected("\x02\x00\x9c\x13\xff\xff\x07\x00\x09\x08\x10\x00", 12);
  expected += record.file_path;
  expected.resize(268, '\0');
  expected += record.tic_path;
  expected.resize(524, '\0');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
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
  std::fill(bytes + 12, bytes + 268, 'a');  // file path without terminator
  EXPECT_FALSE(read_delayed_record(bytes));

  write_delayed_record(good, bytes);
  std::fill(bytes + 268, bytes + 524, 'b');  // TIC path without terminator
  EXPECT_FALSE(read_delayed_record(bytes));

  write_delayed_record({kDownlink, flag::flow_files, "", ""}, bytes);
  EXPECT_FALSE(read_delayed_record(bytes));

  write_delayed_record({kDownlink, flag::flow_files, "/files/A\r\n^/etc/passwd", ""}, bytes);
  EXPECT_FALSE(read_delayed_record(bytes));
}

TEST_F(DelayedTest, DelayFileWritesOneRecordAndLogsTheKeeping) {
  const DelayedRecord record{kDownlink, flag::default_set | flag::flow_files,
                             dir_.path() + "UTIL/FOO.ZIP", dir_.path() + "OUTBOUND/KR0001.TIC"};
  EXPECT_EQ(delay_file(run_, record.downlink, record.flags, record.file_path, record.tic_path), 0);
  EXPECT_EQ(console_text(), " ? K-Rov Warning: Temporary keeping file FOO.ZIP for 2:5020/1.7\n");
  const std::vector<std::string> names = records();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(platform::wildcard_match(names[0], "KR??????.TMP")) << names[0];
  EXPECT_EQ(dir_.read_file("DELAYED/" + names[0]), record_file_bytes(record));

  // Each delay gets a record of its own.
  EXPECT_EQ(delay_file(run_, record.downlink, record.flags, record.file_path, ""), 0);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(DelayedTest, DelayFileReportsWhatItCannotKeep) {
  EXPECT_EQ(delay_file(run_, kDownlink, flag::flow_files, "/files/" + std::string(249, 'x'), ""),
            -1);
  EXPECT_NE(console_text().find(" ? K-Rov Error: Cannot keep file /files/xxx"), std::string::npos);
  EXPECT_TRUE(records().empty());

  platform::remove_dir(run_.settings.DELAYED);
  EXPECT_EQ(delay_file(run_, kDownlink, flag::flow_files, "/files/FOO.ZIP", ""), -1);
  EXPECT_NE(console_text().find(" ? K-Rov Error: Cannot write file " + run_.settings.DELAYED),
            std::string::npos);
}

TEST_F(DelayedTest, BusyDownlinkIsHandedOnOnceItsFlagIsGone) {
  const std::uint32_t flags = flag::default_set | flag::flow_files;
  outbound_.busy_bso.insert("2:5020/1.7");
  ASSERT_EQ(delay_file(run_, kDownlink, flags, "/files/FOO.ZIP", "/out/KR0001.TIC"), 0);
  console_text();

  EXPECT_EQ(replay_delayed(run_, outbound_), 0);
  EXPECT_EQ(outbound_.lines, std::vector<std::string>{"bso_busy 2:5020/1.7"});
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(console_text(), "");

  outbound_.lines.clear();
  outbound_.busy_bso.clear();
  EXPECT_EQ(replay_delayed(run_, outbound_), 0);
  EXPECT_EQ(outbound_.lines, (std::vector<std::string>{
                                 "bso_busy 2:5020/1.7",
                                 "flow 2:5020/1.7 direct /files/FOO.ZIP",
                                 "flow 2:5020/1.7 direct ^/out/KR0001.TIC",
                             }));
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(console_text(), " \x10 K-Rov: temporary delayed file FOO.ZIP proceed for 2:5020/1.7\n");
}

TEST_F(DelayedTest, ReplayFollowsTheStoredFlags) {
  struct Case {
    std::uint32_t flags;
    std::string tic;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {flag::flow_files | flag::hold | flag::direct, "",
       {"bso_busy 2:5020/1.7", "flow 2:5020/1.7 hold direct /f/A.ZIP"}},
      {flag::tobesent | flag::hold, "/o/T.TIC",
       {"flagsdir_busy 2:5020/1.7", "tobesent 2:5020/1.7 hold /f/A.ZIP",
        "tobesent 2:5020/1.7 hold ^/o/T.TIC"}},
      // Delayed for the flags-directory flag, replayed through the outbound.
      {flag::tobesent | flag::flow_files, "/o/T.TIC",
       {"bso_busy 2:5020/1.7", "flow 2:5020/1.7 /f/A.ZIP", "flow 2:5020/1.7 ^/o/T.TIC"}},
  };
  for (const Case& c : cases) {
    outbound_.lines.clear();
    ASSERT_EQ(delay_file(run_, kDownlink, c.flags, "/f/A.ZIP", c.tic), 0);
    replay_delayed(run_, outbound_);
    EXPECT_EQ(outbound_.lines, c.lines) << "flags " << c.flags;
    EXPECT_TRUE(records().empty());
  }
}

TEST_F(DelayedTest, AlwaysDelayedRecordsAreNeverReplayed) {
  ASSERT_EQ(delay_file(run_, kDownlink, flag::default_set | flag::flow_files | flag::always_delay,
                       "/f/A.ZIP", "/o/T.TIC"),
            0);
  console_text();
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(replay_delayed(run_, outbound_), 0);
    EXPECT_TRUE(outbound_.lines.empty());
    EXPECT_EQ(records().size(), 1u);
  }
  EXPECT_EQ(console_text(), "");
}

TEST_F(DelayedTest, RecordStaysUntilItsLinesAreWritten) {
  ASSERT_EQ(delay_file(run_, kDownlink, flag::tobesent, "/f/A.ZIP", "/o/T.TIC"), 0);
  console_text();
  outbound_.fail_writes = true;
  replay_delayed(run_, outbound_);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(console_text(),
            " ? K-Rov Error: Cannot hand on delayed file A.ZIP for 2:5020/1.7, kept for the next run\n");

  outbound_.fail_writes = false;
  replay_delayed(run_, outbound_);
  EXPECT_TRUE(records().empty());
}

TEST_F(DelayedTest, DamagedRecordsAreLeftWithAWarning) {
  const auto record_with = [&](Address a, std::uint32_t flags) {
    return record_file_bytes({a, flags, "/f/A.ZIP", ""});
  };
  std::string garbage(kDelayedRecordSize, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  dir_.write_file("DELAYED/KR000001.TMP", record_with(kDownlink, flag::flow_files).substr(0, 300));
  dir_.write_file("DELAYED/KR000002.TMP", garbage);
  dir_.write_file("DELAYED/KR000003.TMP", record_with(kDownlink, flag::default_set));
  dir_.write_file("DELAYED/KR000004.TMP", record_with(Address{0, 5020, 1, 0}, flag::flow_files));
  dir_.write_file("DELAYED/KR000005.TMP", "");
  // Not a record at all: not looked at.
  dir_.write_file("DELAYED/NOTES.TXT", "keep");

  EXPECT_EQ(replay_delayed(run_, outbound_), 0);
  EXPECT_TRUE(outbound_.lines.empty());
  EXPECT_EQ(records().size(), 6u);
  std::string expected;
  for (int i = 1; i <= 5; ++i) {
    expected += " ? K-Rov Warning: Damaged delayed record " + run_.settings.DELAYED + "KR00000" +
                std::to_string(i) + ".TMP left in place\n";
  }
  EXPECT_EQ(console_text(), expected);
}

TEST_F(DelayedTest, EmptyOrMissingDirectoryDoesNothing) {
  EXPECT_EQ(replay_delayed(run_, outbound_), 0);
  platform::remove_dir(run_.settings.DELAYED);
  EXPECT_EQ(replay_delayed(run_, outbound_), 0);
  EXPECT_TRUE(outbound_.lines.empty());
  EXPECT_EQ(console_text(), "");
}

}  // namespace
}  // namespace krov
