/*
 * Tests the TIC writer: format_tic turns a TicRecord, the destination, this node's AKA, a flag
 * choosing full or compact SeenBy lines, a seen-by list, a password and a TicStamp into CRLF text,
 * and write_tic writes that text to disk. write_tic takes the password from the RunState node list
 * and reports through its log. current_tic_stamp reads the clock and TZ once, and free_temp_path
 * draws unused KR names. The shared stamp and addresses fix the expected output, and TimeZone
 * changes TZ only for the scope of one test.
 */
#include "tic/tic_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "tic/tic_reader.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// Date text, Unix seconds and TZ; all three appear verbatim in the new Path line, and the date
// also appears in the Created line.
const TicStamp stamp{"05 Jan 00  07:08:09", 946710489, "MSK-3"};
const Address downlink{2, 5020, 10, 0};
const Address area_aka{2, 5020, 1, 0};

// Only the name and area are set, so the other optional lines are absent; the name comes out
// upper-cased as "File FOO.ZIP".
TicRecord minimal_record() {
  TicRecord r;
  r.set_file_name("foo.zip");
  r.set_area("UTILS");
  return r;
}

// Every optional field is set, but From is not written as given: the output's From line is the
// area AKA passed to format_tic.
TicRecord full_record() {
  TicRecord r = minimal_record();
  r.set_description("Fast archiver");
  r.set_magic("FOO");
  r.set_replaces("FOO*.ZIP");
  r.crc = 0x1A2B3C4D;
  r.set_origin("2:463/5");
  r.set_from("2:463/5");
  r.append_path_line("2:463/5 946700000 05 Jan 00  04:13:20 MSK-3");
  r.receipt = Address{2, 463, 5, 0};
  return r;
}

// With the full form, each usable entry gets its own 4D line; the zone-0 entry is dropped, and RRQ
// always shows the point, even ".0".
TEST(FormatTic, WritesEveryFieldInItsOrder) {
  const std::vector<Address> seen_by{
      {2, 463, 5, 0}, {2, 5020, 1, 0}, {0, 5020, 3, 0}, {2, 5020, 10, 2}};
  EXPECT_EQ(format_tic(full_record(), downlink, area_aka, true, seen_by, "SECRET", stamp),
            "Created 05 Jan 00  07:08:09 by K-Rov.NT 3.07\r\n"
            "File FOO.ZIP\r\n"
            "Desc Fast archiver\r\n"
            "Area UTILS\r\n"
            "Magic FOO\r\n"
            "Replaces FOO*.ZIP\r\n"
            "Crc 1A2B3C4D\r\n"
            "Origin 2:463/5\r\n"
            "From 2:5020/1\r\n"
            "To 2:5020/10\r\n"
            "Path 2:463/5 946700000 05 Jan 00  04:13:20 MSK-3\r\n"
            "Path 2:5020/1 946710489 05 Jan 00  07:08:09 MSK-3\r\n"
            "SeenBy 2:463/5\r\n"
            "SeenBy 2:5020/1\r\n"
            "SeenBy 2:5020/10.2\r\n"
            "Pw SECRET\r\n"
            "RRQ 2:463/5.0\r\n");
}

// Empty optional fields and a zero CRC write nothing, but a real destination still gets a Pw line
// with an empty password.
TEST(FormatTic, EmptyFieldsWriteNoLines) {
  EXPECT_EQ(format_tic(minimal_record(), downlink, area_aka, true, {}, "", stamp),
            "Created 05 Jan 00  07:08:09 by K-Rov.NT 3.07\r\n"
            "File FOO.ZIP\r\n"
            "Area UTILS\r\n"
            "From 2:5020/1\r\n"
            "To 2:5020/10\r\n"
            "Path 2:5020/1 946710489 05 Jan 00  07:08:09 MSK-3\r\n"
            "Pw \r\n");
}

// A zero destination writes "To 0:0/0" and stops after the received Path lines: no new Path,
// SeenBy, Pw or RRQ.
TEST(FormatTic, ATicToNobodyHasNoNewPathPasswordOrReceipt) {
  EXPECT_EQ(format_tic(full_record(), Address{}, area_aka, true, {}, "SECRET", stamp),
            "Created 05 Jan 00  07:08:09 by K-Rov.NT 3.07\r\n"
            "File FOO.ZIP\r\n"
            "Desc Fast archiver\r\n"
            "Area UTILS\r\n"
            "Magic FOO\r\n"
            "Replaces FOO*.ZIP\r\n"
            "Crc 1A2B3C4D\r\n"
            "Origin 2:463/5\r\n"
            "From 2:5020/1\r\n"
            "To 0:0/0\r\n"
            "Path 2:463/5 946700000 05 Jan 00  04:13:20 MSK-3\r\n");
}

TEST(FormatTic, AddressesShowPointsOnlyWhenSet) {
  const std::string text = format_tic(minimal_record(), Address{2, 5020, 10, 4},
                                      Address{2, 5020, 1, 3}, true, {}, "", stamp);
  EXPECT_NE(text.find("\r\nFrom 2:5020/1.3\r\nTo 2:5020/10.4\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nPath 2:5020/1.3 946710489 "), std::string::npos);
}

// A zero CRC counts as unset; any other value is padded, e.g. 0xABCD gives 0000ABCD.
TEST(FormatTic, CrcIsEightUpperCaseHexDigits) {
  struct Case {
    std::uint32_t crc;
    const char* line;  // nullptr: no Crc line
  };
  const Case cases[] = {{0xABCD, "Crc 0000ABCD\r\n"}, {0xFFFFFFFF, "Crc FFFFFFFF\r\n"},
                        {0, nullptr}};
  for (const Case& c : cases) {
    TicRecord r = minimal_record();
    r.crc = c.crc;
    const std::string text = format_tic(r, downlink, area_aka, true, {}, "", stamp);
    if (c.line) {
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("Crc"), std::string::npos) << text;
    }
  }
}

// An empty TZ still leaves the separating space before the CRLF.
TEST(FormatTic, TzIsTheLastFieldOfTheNewPathLine) {
  TicStamp no_tz = stamp;
  no_tz.tz = "";
  const std::string text = format_tic(minimal_record(), downlink, area_aka, true, {}, "", no_tz);
  EXPECT_NE(text.find("\r\nPath 2:5020/1 946710489 05 Jan 00  07:08:09 \r\n"), std::string::npos);
}

// Zone-2 addresses in one net with nodes first through last inclusive.
std::vector<Address> net_nodes(std::int16_t net, std::int16_t first, std::int16_t last) {
  std::vector<Address> list;
  for (std::int16_t node = first; node <= last; ++node) list.push_back(Address{2, net, node, 0});
  return list;
}

// What the compact SEEN-BY form writes: the text between the To line (to
// nobody, so no new Path line) and the end.
TEST(FormatTic, CompactSeenByLines) {
  struct Case {
    const char* name;
    std::vector<Address> table;
    const char* expected;
  };
  // The compact form drops zones and points, leaves out zone-0 entries, writes the net only when
  // it changes, and closes a line once it passes 65 characters. Example: "SeenBy 5020/100" is 15
  // characters, and each further node adds 4, so after 112 the line is 63 long and goes on; 113
  // makes it 67, and the line closes.
  const Case cases[] = {
      {"one line", {{2, 463, 5, 0}, {2, 5020, 1, 0}, {2, 5020, 2, 0}},
       "SeenBy 463/5 5020/1 2\r\n"},
      {"empty table gives an empty line", {}, "\r\n"},
      {"zones, points and empty slots are left out",
       {{1, 5020, 1, 0}, {0, 463, 1, 0}, {2, 5020, 2, 7}},
       "SeenBy 5020/1 2\r\n"},
      {"a new net is written in full", {{2, 5020, 1, 0}, {2, 5020, 2, 0}, {2, 463, 1, 0}},
       "SeenBy 5020/1 2 463/1\r\n"},
      {"lines close after passing 65 characters", net_nodes(5020, 100, 130),
       "SeenBy 5020/100 101 102 103 104 105 106 107 108 109 110 111 112 113\r\n"
       "SeenBy 5020/114 115 116 117 118 119 120 121 122 123 124 125 126 127\r\n"
       "SeenBy 5020/128 129 130\r\n"},
      {"a line closed by its last entry is followed by an empty line",
       net_nodes(5020, 100, 113),
       "SeenBy 5020/100 101 102 103 104 105 106 107 108 109 110 111 112 113\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A false flag selects the compact form, and a zero destination makes the SeenBy text the last
    // thing after the To line.
    const std::string text =
        format_tic(minimal_record(), Address{}, area_aka, false, c.table, "", stamp);
    const std::string to_line = "To 0:0/0\r\n";
    const std::size_t at = text.find(to_line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at + to_line.size()), c.expected);
  }
}

// Sets TZ for one test and puts the old value back afterwards.
class TimeZone {
 public:
  // old_ stays empty when TZ was unset, so the destructor unsets it again. init_timezone runs
  // after each change so the new TZ takes effect.
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    if (tz) {
      setenv("TZ", tz, 1);
    } else {
      unsetenv("TZ");
    }
    platform::init_timezone();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    platform::init_timezone();
  }

 private:
  std::optional<std::string> old_;
};

// The date must match "DD Mon YY  HH:MM:SS" with two spaces, and the seconds must fall within five
// seconds of the clock reading taken before the call.
TEST(CurrentTicStamp, TakesTzAndTheTimeOnce) {
  {
    TimeZone tz("MSK-3");
    const std::int64_t before = krov::test::real_clock().now_seconds();
    const TicStamp now = current_tic_stamp(krov::test::real_clock());
    EXPECT_EQ(now.tz, "MSK-3");
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, before + 5);
    const std::regex fts_date(R"(\d\d [A-Z][a-z]{2} \d\d  \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(now.date, fts_date)) << now.date;
  }
  // TZ stays unset until the end of the test, so the stamp's tz is empty.
  TimeZone unset(nullptr);
  EXPECT_EQ(current_tic_stamp(krov::test::real_clock()).tz, "");
}

class WriteTicTest : public ::testing::Test {
 protected:
  // The downlink has the password SECRET and 2:5020/11 has an empty one; own.main makes the area
  // AKA this node's address for read_tic.
  void SetUp() override {
    run_.own.main = area_aka;
    run_.nodes.add(NodeEntry{downlink, "SECRET", "A", ""});
    run_.nodes.add(NodeEntry{Address{2, 5020, 11, 0}, "", "A", ""});
  }

  std::string console_text() { return captured_.console(); }

  test::ScratchDir dir_;
  // captured_ is declared after run_ because it binds to run_.log, and members are built in
  // declaration order.
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

// Round trip through read_tic. It returns From as the AKA, To as the destination, SeenBy as
// space-joined entries with a trailing space, and Path lines ending in "\n".
TEST_F(WriteTicTest, ReadsBackWithEveryField) {
  TimeZone tz("MSK-3");
  const std::string path = dir_.dir() + "KR001234.TIC";
  const std::vector<Address> seen_by{{2, 463, 5, 0}, {2, 5020, 1, 0}, {2, 5020, 10, 0}};
  ASSERT_EQ(write_tic(run_, path, full_record(), downlink, area_aka, true, seen_by),
            TicWrite::written);
  // Without debug logging, a successful write prints nothing.
  EXPECT_EQ(console_text(), "");

  TicRecord back;
  ASSERT_EQ(read_tic(krov::test::real_disk(), path, back, run_.own, run_.log), TicRead::read);
  const TicRecord sent = full_record();
  EXPECT_EQ(back.file_name, sent.file_name);
  EXPECT_EQ(back.description, sent.description);
  EXPECT_EQ(back.area, sent.area);
  EXPECT_EQ(back.magic, sent.magic);
  EXPECT_EQ(back.replaces, sent.replaces);
  EXPECT_EQ(back.crc, sent.crc);
  EXPECT_EQ(back.origin, sent.origin);
  EXPECT_EQ(back.from, "2:5020/1");
  EXPECT_EQ(back.to, downlink);
  EXPECT_EQ(back.password, "SECRET");
  EXPECT_EQ(back.receipt, sent.receipt);
  EXPECT_EQ(back.seen_by, "2:463/5 2:5020/1 2:5020/10 ");
  // The received Path line, then this node's with the time, date and TZ.
  ASSERT_EQ(back.path.rfind(sent.path, 0), 0u) << back.path;
  const std::string new_path = back.path.substr(sent.path.size());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      new_path, m, std::regex(R"(Path 2:5020/1 (\d+) (\d\d \w{3} \d\d  \d\d:\d\d:\d\d) MSK-3\n)")))
      << new_path;
  EXPECT_LE(std::abs(std::stoll(m[1].str()) - krov::test::real_clock().now_seconds()), 5);

  // The comment line carries the same date as the new Path line.
  const std::string text = dir_.read_file("KR001234.TIC");
  // The Created line must carry the same date as the new Path line, so both come from one stamp.
  EXPECT_EQ(text.rfind("Created " + m[2].str() + " by K-Rov.NT 3.07\r\n", 0), 0u) << text;
}

// The password comes from an exact 4D match, so 2:5020/10.1 does not pick up the entry for
// 2:5020/10.
TEST_F(WriteTicTest, PasswordComesFromTheNodeEntryOfTheDestination) {
  struct Case {
    Address to;
    const char* line;
  };
  const Case cases[] = {
      {downlink, "\r\nPw SECRET\r\n"},
      {Address{2, 5020, 11, 0}, "\r\nPw \r\n"},  // entry without a password
      {Address{2, 5020, 10, 1}, "\r\nPw \r\n"},  // no entry: all four parts count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(format_address_4d(c.to));
    ASSERT_EQ(write_tic(run_, dir_.dir() + "A.TIC", minimal_record(), c.to, area_aka, true, {}),
              TicWrite::written);
    const std::string text = dir_.read_file("A.TIC");
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    // The same file is rewritten in each case, and exactly one Pw line must remain.
    EXPECT_EQ(text.find("Pw "), text.rfind("Pw "));
  }
}

// The 5000-byte old file is longer than the new TIC, so the absence of any 'x' shows that the file
// was truncated and not just overwritten in place.
TEST_F(WriteTicTest, AnExistingFileIsOverwrittenAfterAWarning) {
  dir_.write_file("OLD.TIC", std::string(5000, 'x'));
  run_.log.set_debug(true);
  const std::string path = dir_.dir() + "OLD.TIC";
  ASSERT_EQ(write_tic(run_, path, minimal_record(), downlink, area_aka, true, {}),
            TicWrite::written);
  EXPECT_EQ(console_text(),
            "Creating tic " + path + "\n ? K-Rov warning: Tic file " + path + " exist");
  const std::string text = dir_.read_file("OLD.TIC");
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\nPw SECRET\r\n")) << text;
}

// A missing directory makes the create fail, and the error goes to the console with a newline.
TEST_F(WriteTicTest, AFileThatCannotBeCreatedIsReported) {
  const std::string path = dir_.dir() + "missing/A.TIC";
  EXPECT_EQ(write_tic(run_, path, minimal_record(), downlink, area_aka, true, {}),
            TicWrite::failed);
  EXPECT_EQ(console_text(), " ? K-Rov Error: Cannot write file " + path + "\n");
}

// The write half of a full disk: run in a child of the test binary whose
// file size limit (ulimit -f) is far below the TIC's size.
constexpr const char* failed_write_dir = "KROV_TIC_WRITER_FAILED_WRITE_DIR";

// The test is disabled and runs only when the parent test calls it by name. It takes its directory
// from the environment and logs to a file there, and its 400 seen-by entries push the TIC past the
// one-block size limit.
TEST(WriteTicChild, DISABLED_FailedWrite) {
  const std::optional<std::string> dir = platform::get_env(failed_write_dir);
  ASSERT_TRUE(dir.has_value());
  RunState run{krov::test::real_disk(), krov::test::real_clock()};
  run.log.set_file(*dir + "K-ROV.LOG", krov::test::real_disk());
  std::vector<Address> seen_by;
  for (std::int16_t node = 1; node <= 400; ++node) seen_by.push_back(Address{2, 5020, node, 0});
  EXPECT_EQ(write_tic(run, *dir + "BIG.TIC", full_record(), downlink, area_aka, true, seen_by),
            TicWrite::failed);
}

// The child must pass, so write_tic returned failed; the partial BIG.TIC must be gone, and the log
// file holds the error with CRLF.
TEST_F(WriteTicTest, AFailedWriteIsReportedAndLeavesNoTic) {
  test::RunOptions options;
  options.env.push_back(std::string(failed_write_dir) + "=" + dir_.dir());
  options.file_size_blocks = 1;
  const test::RunResult child =
      test::run_child_test(dir_.path(), "WriteTicChild.DISABLED_FailedWrite", options);
  ASSERT_TRUE(test::child_test_passed(child)) << child.out << child.err;
  EXPECT_FALSE(fs::exists(dir_.dir() + "BIG.TIC"));
  EXPECT_EQ(dir_.read_file("K-ROV.LOG"),
            " ? K-Rov Error: Cannot write file " + dir_.dir() + "BIG.TIC\r\n");
}

TEST_F(WriteTicTest, LongPathsAndLongListsAreWrittenWhole) {
  // A directory path of more than 300 characters.
  std::string dir = dir_.dir();
  // Each step adds 61 characters, so the loop stops at the first length above 300.
  while (dir.size() <= 300) {
    dir += std::string(60, 'd') + "/";
    fs::create_directory(dir);
  }
  TicRecord record = minimal_record();
  const std::string long_path_line(300, 'p');
  ASSERT_TRUE(record.append_path_line(long_path_line));
  std::vector<Address> seen_by;
  // node / 7 changes the net every seven nodes, so the compact lines often restart with a full
  // net/node.
  for (std::int16_t node = 1; node <= 512; ++node) {
    seen_by.push_back(Address{2, static_cast<std::int16_t>(node / 7), node, 0});
  }
  run_.log.set_debug(true);
  const std::string path = dir + "LONG.TIC";
  ASSERT_EQ(write_tic(run_, path, record, downlink, area_aka, false, seen_by), TicWrite::written);
  EXPECT_EQ(console_text(), "Creating tic " + path + "\n");

  // read_file takes a path relative to the scratch directory, so the base directory is cut off.
  const std::string text = dir_.read_file(path.substr(dir_.dir().size()));
  EXPECT_NE(text.find("\r\nPath " + long_path_line + "\r\nPath 2:5020/1 "), std::string::npos);
  // Every entry comes back from the compact lines, none longer than a
  // word past the limit.
  std::size_t lines = 0;
  std::size_t words = 0;
  for (std::size_t at = text.find("SeenBy"); at != std::string::npos;
       at = text.find("SeenBy", at + 1)) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    // A line closes only after it passes 65 characters, so it can be at most one entry past that;
    // 7 leaves room for a full net/node plus its space.
    EXPECT_LE(line.size(), 65u + 7u) << line;
    ++lines;
    // Each entry is preceded by exactly one space, the first by the one after "SeenBy", so
    // counting spaces counts entries.
    for (char c : line) words += c == ' ';
  }
  EXPECT_EQ(words, 512u);
  EXPECT_GT(lines, 1u);
}

// A link planted under a TIC's name, dangling or not, is not written
// through: the write fails and the link's target stays as it was.
TEST_F(WriteTicTest, ATicNameThatIsALinkIsNotWrittenThrough) {
  test::ScratchDir elsewhere;
  elsewhere.write_file("TARGET", "decoy");
  // TARGET is an existing file, and MADE is a dangling link to a file that does not exist.
  for (const char* target : {"TARGET", "MADE"}) {
    SCOPED_TRACE(target);
    const std::string path = dir_.dir() + "KR00" + target + ".TIC";
    fs::create_symlink(elsewhere.dir() + target, path);
    EXPECT_EQ(write_tic(run_, path, full_record(), downlink, area_aka, true, {}), TicWrite::failed);
  }
  // Neither case may reach through the link: the existing target keeps its text, and the dangling
  // one is never created.
  EXPECT_EQ(elsewhere.read_file("TARGET"), "decoy");
  EXPECT_FALSE(fs::exists(elsewhere.dir() + "MADE"));
}

// Every name drawn is then created, so each later draw has to skip all earlier names. Fifty draws
// must give fifty distinct paths in dir, each starting with "KR" and ending in the given
// extension.
TEST(FreeTempPath, DrawsAgainWhileTheNameIsTaken) {
  test::ScratchDir dir;
  TempNames names;
  std::set<std::string> taken;
  for (int i = 0; i < 50; ++i) {
    const std::string path =
        free_temp_path(krov::test::real_disk(), krov::test::real_clock(), names, dir.dir(), ".TIC");
    ASSERT_EQ(path.rfind(dir.dir() + "KR", 0), 0u) << path;
    ASSERT_EQ(path.substr(path.size() - 4), ".TIC");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(taken.insert(path).second);
    dir.write_file(path.substr(dir.dir().size()), "");
  }
}

}  // namespace
}  // namespace krov
