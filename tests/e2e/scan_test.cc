// Whole -Scan runs of the real binary on a node directory: where every TIC
// and every received file ends up, what the index, the file lists, the
// statistics and the log say afterwards, and that nothing outside the node
// is touched and no received file is lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "areas/file_index.h"
#include "areas/index_record.h"
#include "core/crc32.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "support/node_tree.h"
#include "support/run_krov.h"
#include "support/syscall_kill.h"
#include "tic/statistics.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// Runs the real binary with -Scan on a scratch copy of the scan node, whose source directory comes
// from the compile-time KROV_FIXTURES path, then checks the node's files and log. Tic builds the
// TIC text a sender would write from a keyword map, and with() makes changed copies so each case
// reads as a chain. ScanNode copies the node and sets up a sibling directory that must stay the
// same. Its receive() puts files and TICs into INBOUND, scan() runs the binary, and its readers
// decode the log, index, kept TICs and listings. Some tests scan several times and rely on state
// one run leaves for the next, so the order of receive, scan and change calls matters.
const std::string fixtures = KROV_FIXTURES;

// A TIC as a sender writes it, by keyword; an empty value leaves its line
// out. Without a Crc value, receive() gives the CRC of the file's bytes.
struct Tic {
  // The defaults form a TIC that the node accepts unchanged, as the first test shows: area FILES,
  // sent by 2:5020/1 with password SECRET. Cases change one or two keys from this base.
  std::map<std::string, std::string> values = {
      {"Area", "FILES"},       {"File", "NEWS.ZIP"},
      {"Desc", "Weekly news"}, {"Pw", "SECRET"},
      {"From", "2:5020/1"},    {"Origin", "2:5020/1"},
      {"Seenby", "2:5020/1"},  {"Path", "2:5020/1 1700000000 Mon Nov 14 22:13:20 2023 UTC"},
  };

  // Returns a changed copy and leaves the original alone, so Tic().with(a).with(b) builds a case
  // inline. Setting a value to "" drops that line from text() but keeps the key in the map.
  Tic with(const std::string& keyword, const std::string& value) const {
    Tic changed = *this;
    changed.values[keyword] = value;
    return changed;
  }

  // Writes the lines in the fixed order of the list below, not in map order, each as "Keyword
  // value" plus CRLF. A default Tic gives "Area FILES", "File NEWS.ZIP", "Desc Weekly news",
  // "Origin …", "From …", "Path …", "Seenby …", "Pw SECRET". A key that is not in the list is
  // never written.
  std::string text() const {
    std::string out;
    for (const char* keyword : {"Area", "File", "Desc", "Replaces", "Crc", "Size", "Origin",
                                "From", "To", "Path", "Seenby", "Pw"}) {
      auto found = values.find(keyword);
      // A key that is present with an empty value is skipped here, so with("Pw", "") gives a TIC
      // with no Pw line at all.
      if (found != values.end() && !found->second.empty())
        out += std::string(keyword) + " " + found->second + "\r\n";
    }
    return out;
  }
};

// Formats the CRC as eight upper-case hex digits, padded with zeros. TIC Crc lines and the
// expected log lines in these tests use this form.
std::string crc_text(const std::string& bytes) {
  // Eight digits plus the terminating NUL that snprintf writes.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32_string(bytes)));
  return hex;
}

// A fresh copy of the scan test node, with an empty inbound, beside a
// directory that lies outside the node and must stay as it is.
class ScanNode {
 public:
  // dir_ is set from root_ in the initializer list. This works only because root_ is declared
  // before dir_, so it is already built. Moving the field declarations around would break it.
  ScanNode() : dir_(root_.file("node")) {
    test::copy_tree(fixtures + "/scan/node", dir_);
    fs::create_directories(file("INBOUND"));
    fs::create_directories(outside());
    test::write_bytes(outside() + "/KEEP.ZIP", "outside the node");
    // The snapshot is taken after KEEP.ZIP is written, so outside_untouched() measures only what
    // the scan changes.
    outside_before_ = test::snapshot_tree(outside());
  }

  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string outside() const { return root_.file("outside"); }
  // Compares a fresh snapshot of the outside directory with the one taken at construction. Any
  // difference between the two maps makes it false.
  bool outside_untouched() const { return test::snapshot_tree(outside()) == outside_before_; }

  std::string read(const std::string& name) const { return test::read_bytes(file(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    // Parent directories are made first, so nested names such as "AREAS/FILES/SUB/OLD1.ZIP" can be
    // written into a fresh node.
    fs::create_directories(fs::path(file(name)).parent_path());
    test::write_bytes(file(name), bytes);
  }
  void append(const std::string& name, const std::string& bytes) const {
    // Reads the whole file and writes it back with the bytes added at the end. The tests use it to
    // add control or table lines after the node's own lines.
    write(name, read(name) + bytes);
  }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }
  std::vector<std::string> names(const std::string& subdir) const {
    // A missing subdirectory gives an empty list, not an error, so a test can check for BADTICS or
    // TICS even when the scan never made them.
    return fs::exists(file(subdir)) ? test::list_names(file(subdir)) : std::vector<std::string>{};
  }

  // Paths of the regular files anywhere below `subdir`.
  std::vector<std::string> files_under(const std::string& subdir) const {
    std::vector<std::string> found;
    // Returns nothing for a missing directory. recursive_directory_iterator would throw there.
    if (!fs::exists(file(subdir))) return found;
    for (const auto& entry : fs::recursive_directory_iterator(file(subdir)))
      if (entry.is_regular_file()) found.push_back(entry.path().string());
    return found;
  }

  // A TIC in the inbound, and its file when `contents` is given.
  void receive(const std::string& tic_name, const Tic& tic) const {
    write("INBOUND/" + tic_name, tic.text());
  }
  void receive(const std::string& tic_name, Tic tic, const std::string& file_name,
               const std::string& contents) const {
    // A Crc is filled in only when the key is absent. A Crc set to "" counts as present, gets no
    // computed value, and text() then leaves the line out.
    if (!tic.values.count("Crc")) tic.values["Crc"] = crc_text(contents);
    // The file goes into the inbound before its TIC is written.
    write("INBOUND/" + file_name, contents);
    receive(tic_name, tic);
  }

  test::RunResult scan(const test::RunOptions& options = {}) const {
    // Runs in the node directory, so the binary's relative names (INBOUND, AREAS, K-ROV.LOG)
    // resolve inside the copy. Options can supply keyboard input.
    return test::run_krov(dir_, {"-Scan"}, options);
  }

  std::string log() const { return read("K-ROV.LOG"); }
  bool logged(const std::string& line) const {
    // Matches the given text only when CRLF follows it directly. This keeps "moved to BADTICS"
    // from matching a line that goes on with " directory".
    return log().find(line + "\r\n") != std::string::npos;
  }
  // Lines of the log that report a refusal, a warning or an error.
  std::vector<std::string> complaints() const {
    std::vector<std::string> lines;
    for (const std::string& line : test::crlf_lines(log()))
      if (line.rfind(" ? ", 0) == 0) lines.push_back(line);
    return lines;
  }

  std::vector<IndexRecord> index() const {
    // Decodes the raw bytes of K-ROV.BIN into records, so tests can compare them as values.
    return test::index_records(read("K-ROV.BIN"));
  }

  // The one kept TIC in TICS; empty when there is not exactly one.
  std::string kept_tic() const {
    // Gives an empty name for zero or several kept TICs. A non-empty result therefore proves that
    // exactly one TIC is kept.
    const std::vector<std::string> kept = names("TICS");
    return kept.size() == 1 ? kept[0] : std::string();
  }

 private:
  test::ScratchDir root_;
  std::string dir_;
  std::map<std::string, std::string> outside_before_;
};

std::uint32_t kept_number(const std::string& kept_name) {
  // Reads the first eight characters of a kept name as hex, e.g. "0000001A.TIC" gives 26, the
  // number an index record carries. An empty name makes std::stoul throw, which fails the test.
  return static_cast<std::uint32_t>(std::stoul(kept_name.substr(0, 8), nullptr, 16));
}

bool is_read_only(const std::string& path) {
  using fs::perms;
  // Read-only here means none of the owner, group or others write bits is set. Read and execute
  // bits are ignored.
  return (fs::status(path).permissions() &
          (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

void make_read_only(const std::string& path) {
  // Clears only the three write bits and leaves the other permission bits as they are.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void age(const std::string& path, std::chrono::hours by) {
  // Moves the modification time back, so a file looks older without the test waiting. For example,
  // kDays(8) puts it past a week.
  fs::last_write_time(path, fs::last_write_time(path) - by);
}

// Whole days as hours, e.g. kDays(6) is 144 hours.
constexpr std::chrono::hours kDays(int n) { return std::chrono::hours(24 * n); }

TEST(ScanE2eTest, GoodTicIsFiledWithKeptTicIndexListStatisticsAndLog) {
  ScanNode node;
  const std::string contents = "news of the week";
  const Tic tic;
  node.receive("NEWS0001.TIC", tic, "NEWS.ZIP", contents);
  // Read after receive(), so the text includes the generated Crc line that the kept copy must
  // repeat byte for byte.
  const std::string tic_text = node.read("INBOUND/NEWS0001.TIC");

  const test::RunResult run = node.scan();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), contents);
  EXPECT_TRUE(node.names("INBOUND").empty());
  EXPECT_TRUE(node.names("BADTICS").empty());

  const std::string kept = node.kept_tic();
  // The kept TIC gets a new name: eight upper-case hex digits, then .TIC, not NEWS0001.TIC.
  ASSERT_TRUE(std::regex_match(kept, std::regex("[0-9A-F]{8}\\.TIC"))) << kept;
  EXPECT_EQ(node.read("TICS/" + kept), tic_text);

  // The one record expected in the index: keyed by the file's path in its area, pointing at the
  // kept TIC by the number in that TIC's name, and holding the CRC of the contents.
  IndexRecord waiting;
  waiting.name_key = index_name_key("AREAS/FILES/NEWS.ZIP");
  waiting.tic_number = kept_number(kept);
  waiting.content_crc = crc32_string(contents);
  EXPECT_EQ(node.index(), std::vector<IndexRecord>{waiting});

  // Filing is logged with the file, the sender from the From line and the area tag.
  EXPECT_TRUE(
      node.logged(" \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area FILES."))
      << node.log();
  EXPECT_TRUE(node.complaints().empty()) << node.log();
  // The name is padded to 13 columns before the description: "NEWS.ZIP" is 8 characters, followed
  // by 5 spaces.
  EXPECT_EQ(node.read("AREAS/FILES/FILES.BBS"), "NEWS.ZIP     Weekly news\r\n");

  // The expected date is the local date at the moment the test runs, read from the real clock, as
  // the statistics record stores it.
  const platform::LocalTime today = platform::local_time(krov::test::real_clock().now_seconds());
  TrafficRecord traffic;
  // 2:5020/1 from the TIC's From line, with point 0.
  traffic.address = {2, 5020, 1, 0};
  traffic.date = {today.day, today.month, today.year};
  traffic.file_size = contents.size();
  traffic.crc = crc32_string(contents);
  traffic.file_name = "NEWS.ZIP";
  traffic.area = "FILES";
  // K-ROV.STA must hold exactly this one encoded record and nothing else.
  const auto expected = encode_traffic_record(traffic);
  EXPECT_EQ(node.read("K-ROV.STA"), std::string(expected.begin(), expected.end()));
  // Every step above stayed inside the node directory.
  EXPECT_TRUE(node.outside_untouched());
}

// CheckCrc refuses a whole file whose contents do not give its TIC's CRC;
// without it, or without a Crc line, the file is filed as it came.
TEST(ScanE2eTest, CheckCrcRefusesAWholeFileWithAnotherCrc) {
  const std::string contents = "news of the week";
  const std::string wrong = "0BADC0DE";
  // The refused cases rely on this wrong value really differing from the CRC of the contents.
  ASSERT_NE(crc_text(contents), wrong);
  // filed: the file is in its area and the inbound is empty. refused: the TIC is in BADTICS and
  // the file stays. waits: both stay in the inbound with no word in the log.
  enum Outcome { filed, refused, waits };
  // Both values have to hold for the file to be refused: CheckCrc must be on and the TIC's Crc
  // must be wrong. The contents are 16 bytes, so Size 16 marks the file as whole and Size 17 as
  // still arriving. Lower-case "yes" refuses just as "Yes" does.
  struct Case {
    const char* ctl;
    Tic tic;
    Outcome outcome;
  } cases[] = {
      {"", Tic().with("Crc", wrong), filed},
      {"CheckCrc No\r\n", Tic().with("Crc", wrong), filed},
      {"CheckCrc Yes\r\n", Tic(), filed},
      {"CheckCrc Yes\r\n", Tic().with("Crc", crc_text(contents)).with("Size", "16"), filed},
      {"CheckCrc Yes\r\n", Tic().with("Crc", "0"), filed},  // no CRC to check
      {"CheckCrc Yes\r\n", Tic().with("Crc", wrong), refused},
      {"CheckCrc yes\r\n", Tic().with("Crc", wrong).with("Size", "16"), refused},
      // Still arriving: not whole yet, so it waits and is not judged.
      {"CheckCrc Yes\r\n", Tic().with("Crc", wrong).with("Size", "17"), waits},
  };
  // Each case gets a fresh node, so no case sees files or settings left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ctl) + c.tic.text());
    ScanNode node;
    // For the first case an empty string is appended, which leaves K-ROV.CTL at its default.
    node.append("K-ROV.CTL", c.ctl);
    node.receive("NEWS0001.TIC", c.tic, "NEWS.ZIP", contents);
    // Read before the scan, to check later that BADTICS gets the TIC byte for byte.
    const std::string tic_text = node.read("INBOUND/NEWS0001.TIC");
    const test::RunResult run = node.scan();
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Each outcome checks the state that tells it apart from the other two.
    switch (c.outcome) {
      case filed:
        EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), contents) << node.log();
        EXPECT_TRUE(node.names("INBOUND").empty());
        EXPECT_TRUE(node.complaints().empty()) << node.log();
        break;
      case refused:
        // On refusal the received file stays in the inbound with its contents unchanged. Nothing
        // reaches the area, TICS or the index.
        EXPECT_EQ(node.names("INBOUND"), std::vector<std::string>{"NEWS.ZIP"});
        EXPECT_EQ(node.read("INBOUND/NEWS.ZIP"), contents);
        EXPECT_EQ(node.read("BADTICS/NEWS0001.TIC"), tic_text);
        EXPECT_FALSE(node.exists("AREAS/FILES/NEWS.ZIP"));
        EXPECT_TRUE(node.names("TICS").empty());
        EXPECT_TRUE(node.index().empty());
        // Exactly two complaints, the CRC error first and then the move.
        EXPECT_EQ(node.complaints(),
                  (std::vector<std::string>{
                      " ? K-Rov Error: Bad CRC of file NEWS.ZIP: " + wrong + " expected, " +
                          crc_text(contents) + " found",
                      " ? K-Rov Warning: Tic file NEWS0001.TIC moved to BADTICS"}));
        break;
      case waits:
        // Both names stay, and neither is judged while the declared size is larger than the file.
        EXPECT_EQ(node.names("INBOUND"), (std::vector<std::string>{"NEWS.ZIP", "NEWS0001.TIC"}));
        EXPECT_TRUE(node.names("BADTICS").empty());
        EXPECT_TRUE(node.complaints().empty()) << node.log();
        break;
    }
  }
}

TEST(ScanE2eTest, AreaOfSeveralMasksFilesIntoTheDirectoryOfItsFirstMask) {
  ScanNode node;
  // A table entry is added whose Path has three masks. NEWS.ARJ matches only the second mask.
  node.append("K-ROV.TBL",
              "\r\nPath AREAS/BIG/*.ZIP AREAS/BIG/*.ARJ AREAS/OLD/*.*\r\nArea BIG\r\n"
              "Uplinks 1\r\nDownlinks 7\r\n");
  node.receive("BIG.TIC", Tic().with("Area", "BIG").with("File", "NEWS.ARJ"), "NEWS.ARJ",
               "in the second mask");

  const test::RunResult run = node.scan();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  // The file goes to the directory of the first mask even though it matched the second.
  EXPECT_EQ(node.read("AREAS/BIG/NEWS.ARJ"), "in the second mask") << node.log();
  EXPECT_EQ(node.read("AREAS/BIG/FILES.BBS"), "NEWS.ARJ     Weekly news\r\n");
  // The masks that did not match make no directory, so OLD never appears under AREAS.
  EXPECT_EQ(node.names("AREAS"), (std::vector<std::string>{"BIG"})) << "no directory of masks";
  // The area has downlinks, so its TIC is kept and an index record waits for it.
  IndexRecord waiting;
  waiting.name_key = index_name_key("AREAS/BIG/NEWS.ARJ");
  waiting.tic_number = kept_number(node.kept_tic());
  waiting.content_crc = crc32_string("in the second mask");
  EXPECT_EQ(node.index(), std::vector<IndexRecord>{waiting});
}

TEST(ScanE2eTest, AreaWithoutDownlinksDeletesTheTicAndLeavesTheIndexAlone) {
  ScanNode node;
  // The semaphore already holds text before the scan. Afterwards it must exist and be empty.
  node.write("LOCAL.SEM", "left from before");
  node.receive("LOCAL.TIC", Tic().with("Area", "local"), "NEWS.ZIP", "sixteen bytes!!!");

  const test::RunResult run = node.scan();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  // The tag "local" is filed into AREAS/LOCAL, but the log keeps the tag as the TIC wrote it.
  EXPECT_EQ(node.read("AREAS/LOCAL/NEWS.ZIP"), "sixteen bytes!!!");
  EXPECT_TRUE(node.names("INBOUND").empty());
  EXPECT_TRUE(node.names("TICS").empty());
  EXPECT_TRUE(node.names("BADTICS").empty());
  // With no downlinks there is neither a kept TIC nor an index record.
  EXPECT_TRUE(node.index().empty());
  // The semaphore is made anew, empty.
  EXPECT_TRUE(node.exists("LOCAL.SEM"));
  EXPECT_EQ(node.read("LOCAL.SEM"), "");
  // "sixteen bytes!!!" is 16 characters, which gives the "(16 bytes)" in the new-files line.
  EXPECT_EQ(node.read("NEWFILES.TXT"),
            "New file NEWS.ZIP (16 bytes) in local from 2:5020/1: Weekly news\r\n");
  EXPECT_TRUE(
      node.logged(" \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area local."));
}

TEST(ScanE2eTest, PassthroughAreaRecordsTheFileAndReadOnlyAreaProtectsIt) {
  ScanNode node;
  // Both TICs are scanned in one run. PASS and RO are areas of the node.
  node.receive("PASS.TIC", Tic().with("File", "RELAY.ZIP").with("Area", "PASS"), "RELAY.ZIP",
               "relayed");
  node.receive("RO.TIC", Tic().with("File", "KEPT.ZIP").with("Area", "RO"), "KEPT.ZIP",
               "kept read-only");

  const test::RunResult run = node.scan();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  EXPECT_EQ(node.read("AREAS/PASS/RELAY.ZIP"), "relayed");
  // The expected PASSTH.BIN record has a fixed layout: the file's path padded with NULs to 80
  // bytes, then the area tag padded so the record is 120 bytes.
  std::string record = "AREAS/PASS/RELAY.ZIP";
  // "AREAS/PASS/RELAY.ZIP" is 20 bytes, so 60 NULs follow it.
  record.resize(80, '\0');
  record += "PASS";
  // "PASS" starts at byte 80 and is followed by 36 NULs, reaching 120.
  record.resize(120, '\0');
  EXPECT_EQ(node.read("PASSTH.BIN"), record);

  EXPECT_EQ(node.read("AREAS/RO/KEPT.ZIP"), "kept read-only");
  // Files in the RO area lose every write bit, while files in other areas keep theirs, as the next
  // check shows.
  EXPECT_TRUE(is_read_only(node.file("AREAS/RO/KEPT.ZIP")));
  EXPECT_FALSE(is_read_only(node.file("AREAS/PASS/RELAY.ZIP")));
  EXPECT_TRUE(node.names("INBOUND").empty());
}

TEST(ScanE2eTest, AcceptedSendersAndDestinations) {
  struct Case {
    const char* label;
    Tic tic;
  };
  // Each case changes one thing from the default TIC that the node still accepts: the password's
  // letter case, a To line with a name before the main address, a To line with an AKA, or a second
  // uplink with its own password.
  const std::vector<Case> cases = {
      {"password in another letter case", Tic().with("Pw", "secret")},
      {"addressed to the main address", Tic().with("To", "SysOp, 2:5020/100")},
      {"addressed to an AKA", Tic().with("To", "2:463/68")},
      {"second uplink", Tic().with("From", "2:5020/2").with("Pw", "OTHER")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScanNode node;
    node.receive("GOOD.TIC", c.tic, "NEWS.ZIP", "accepted");
    ASSERT_EQ(node.scan().exit_status, 0);
    EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "accepted");
    EXPECT_TRUE(node.names("INBOUND").empty());
    EXPECT_TRUE(node.complaints().empty()) << node.log();
  }
}

// Every refusal: its log lines, the TIC in BADTICS, the received file
// untouched in the inbound, nothing filed, nothing outside the node touched.
TEST(ScanE2eTest, RefusedTicsGoToBadticsAndTheirFilesStayInTheInbound) {
  struct Case {
    const char* label;
    Tic tic;
    std::string file_name;  // of the received file in the inbound; empty: none
    std::vector<std::string> lines;
  };
  // Refusals found before the sender is checked end with the short line. Later ones add "
  // directory". logged() tells the two apart because CRLF must follow.
  const std::string short_text = " ? K-Rov Warning: Tic file BAD.TIC moved to BADTICS";
  const std::string long_text = " ? K-Rov Warning: Tic file BAD.TIC moved to BADTICS directory";
  // Expected names in the log are upper-cased, e.g. "../OUTSIDE/KEEP.ZIP". The control-character
  // name is split into two literals because "\x01B" would be read as one hex escape taking B as a
  // digit. Exclusion lines do not start with " ? ", so only the BADTICS line counts as a complaint
  // for those cases.
  const std::vector<Case> cases = {
      {"pipe in the name",
       Tic().with("File", "A|B.ZIP"),
       "A|B.ZIP",
       {" ? K-Rov Error: Bad filename A|B.ZIP", short_text}},
      {"colon in the name",
       Tic().with("File", "C:NEWS.ZIP"),
       "C:NEWS.ZIP",
       {" ? K-Rov Error: Bad filename C:NEWS.ZIP", short_text}},
      {"climbing out of the inbound",
       Tic().with("File", "../outside/KEEP.ZIP"),
       "",
       {" ? K-Rov Error: Bad filename ../OUTSIDE/KEEP.ZIP", short_text}},
      {"a path below the inbound",
       Tic().with("File", "SUB/NEWS.ZIP"),
       "SUB/NEWS.ZIP",
       {" ? K-Rov Error: Bad filename SUB/NEWS.ZIP", short_text}},
      {"dot dot", Tic().with("File", ".."), "", {" ? K-Rov Error: Bad filename ..", short_text}},
      {"dot", Tic().with("File", "."), "", {" ? K-Rov Error: Bad filename .", short_text}},
      {"control character",
       Tic().with("File",
                  "A\x01"
                  "B.ZIP"),
       "A\x01"
       "B.ZIP",
       {" ? K-Rov Error: Bad filename A\x01"
        "B.ZIP",
        short_text}},
      {"wildcard in the name",
       Tic().with("File", "*.ZIP"),
       "*.ZIP",
       {" ? K-Rov Error: Bad filename *.ZIP", short_text}},
      {"a directory",
       Tic().with("File", "SUBDIR"),
       "",
       {" ? K-Rov Error: Bad filename SUBDIR", short_text}},
      {"the TIC itself",
       Tic().with("File", "BAD.TIC"),
       "",
       {" ? K-Rov Error: Bad filename BAD.TIC", short_text}},
      {"unparsable sender",
       Tic().with("From", "nobody"),
       "NEWS.ZIP",
       {" ? K-Rov Error: Illegal address nobody", short_text}},
      {"for another system",
       Tic().with("To", "2:5020/999"),
       "NEWS.ZIP",
       {" ? K-Rov Error: Tic file not for this system. It's for 2:5020/999.0 ", short_text}},
      {"unknown node",
       Tic().with("From", "2:5020/50"),
       "NEWS.ZIP",
       {" ? K-Rov Error: Node 2:5020/50 is unknown for K-Rov", long_text}},
      {"wrong password",
       Tic().with("Pw", "WRONG"),
       "NEWS.ZIP",
       {" ? K-Rov Error: Password 'WRONG' not match for node 2:5020/1", long_text}},
      {"missing password",
       Tic().with("Pw", ""),
       "NEWS.ZIP",
       {" ? K-Rov Error: Password '' not match for node 2:5020/1", long_text}},
      {"area without uplinks",
       Tic().with("Area", "CLOSED"),
       "NEWS.ZIP",
       {" ? K-Rov Warning: 2:5020/1.0 is NOT an uplink for area CLOSED", long_text}},
      {"sender not an uplink",
       Tic().with("From", "2:5020/7").with("Pw", "SEVEN"),
       "NEWS.ZIP",
       {" ? K-Rov Warning: 2:5020/7.0 is NOT an uplink for area FILES", long_text}},
      {"excluded everywhere",
       Tic().with("File", "SETUP.EXE"),
       "SETUP.EXE",
       {" \x10 K-Rov File SETUP.EXE excluded from area 'FILES'", long_text}},
      {"excluded by the area",
       Tic().with("File", "OLD.BAK"),
       "OLD.BAK",
       {" \x10 K-Rov File OLD.BAK excluded from area 'FILES'", long_text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScanNode node;
    // Made in every case, so the "a directory" case names something that exists but is no regular
    // file.
    fs::create_directories(node.file("INBOUND/SUBDIR"));
    const std::string received = "received bytes";
    // Cases with an empty file name receive only the TIC, with no generated Crc line.
    if (!c.file_name.empty()) {
      node.receive("BAD.TIC", c.tic, c.file_name, received);
    } else {
      node.receive("BAD.TIC", c.tic);
    }
    // Read before the scan, because the TIC must reach BADTICS unchanged.
    const std::string tic_text = node.read("INBOUND/BAD.TIC");

    ASSERT_EQ(node.scan().exit_status, 0);

    for (const std::string& line : c.lines) EXPECT_TRUE(node.logged(line)) << line << node.log();
    // Counts the expected lines that are complaints. For the exclusion cases that is one, the
    // BADTICS line.
    const auto warnings = std::count_if(c.lines.begin(), c.lines.end(), [](const std::string& l) {
      return l.rfind(" ? ", 0) == 0;
    });
    // Exactly as many complaints as expected, so no case may add a complaint the case does not
    // list.
    EXPECT_EQ(node.complaints().size(), static_cast<std::size_t>(warnings)) << node.log();
    EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"BAD.TIC"});
    EXPECT_EQ(node.read("BADTICS/BAD.TIC"), tic_text);
    EXPECT_FALSE(node.exists("INBOUND/BAD.TIC"));
    if (!c.file_name.empty()) {
      EXPECT_EQ(node.read("INBOUND/" + c.file_name), received);
    }
    // Nothing filed anywhere below AREAS, including in subdirectories.
    EXPECT_TRUE(node.files_under("AREAS").empty());
    EXPECT_TRUE(node.names("TICS").empty());
    EXPECT_TRUE(node.index().empty());
    // Climbing names such as "../outside/KEEP.ZIP" must not touch the sibling directory.
    EXPECT_TRUE(node.outside_untouched());
  }
}

// TICs that wait for a later scan: TIC and file stay where they are.
TEST(ScanE2eTest, PostponedTicsStayInTheInboundWithTheirFiles) {
  struct Case {
    const char* label;
    Tic tic;
    bool with_file;
    std::vector<std::string> lines;
  };
  // Only the last case uses the BLOCKED entry and file that every case gets. A TIC with no Area
  // line waits without a word, and so does one whose file has not come yet.
  const std::vector<Case> cases = {
      {"file not arrived yet", Tic(), false, {}},
      {"unknown area, sender may not create areas",
       Tic().with("Area", "NEWAREA").with("From", "2:5020/2").with("Pw", "OTHER"),
       true,
       {" ? K-Rov Error: Creating area (NEWAREA) not permited for 2:5020/2"}},
      {"no Area line", Tic().with("Area", ""), true, {}},
      {"area directory cannot be made",
       Tic().with("Area", "BLOCKED"),
       true,
       {" ? K-Rov Error: cannot create area path BLOCKED/SUB/*.*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScanNode node;
    // A table entry whose Path needs BLOCKED to be a directory.
    node.append("K-ROV.TBL", "\r\nPath BLOCKED/SUB/*.*\r\nArea BLOCKED\r\nUplinks 1\r\n");
    // BLOCKED is a regular file, so the area directory BLOCKED/SUB cannot be made.
    node.write("BLOCKED", "a file where the area directory should be");
    if (c.with_file) {
      node.receive("WAIT.TIC", c.tic, "NEWS.ZIP", "waiting");
    } else {
      node.receive("WAIT.TIC", c.tic);
    }
    const std::string tic_text = node.read("INBOUND/WAIT.TIC");

    ASSERT_EQ(node.scan().exit_status, 0);

    // Compared as a whole list, so silent cases must log no complaint at all.
    EXPECT_EQ(node.complaints(), c.lines) << node.log();
    EXPECT_EQ(node.read("INBOUND/WAIT.TIC"), tic_text);
    if (c.with_file) {
      EXPECT_EQ(node.read("INBOUND/NEWS.ZIP"), "waiting");
    }
    EXPECT_TRUE(node.names("BADTICS").empty());
    EXPECT_TRUE(node.names("TICS").empty());
    EXPECT_TRUE(node.index().empty());
    // A refused area creation leaves no NEWAREAS directory behind.
    EXPECT_FALSE(node.exists("NEWAREAS"));
  }
}

TEST(ScanE2eTest, TicHeldByAnotherProgramIsLeftForLater) {
  ScanNode node;
  node.receive("HELD.TIC", Tic(), "NEWS.ZIP", "held");
  // Held open with a deny-all share, so the scan cannot open the TIC.
  platform::File held;
  // The TIC is opened for update; the file it names is not held.
  ASSERT_TRUE(held.open(krov::test::real_disk(), node.file("INBOUND/HELD.TIC"),
                        platform::OpenMode::update, platform::Share::deny_all));

  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_TRUE(node.exists("INBOUND/HELD.TIC"));
  EXPECT_EQ(node.read("INBOUND/NEWS.ZIP"), "held");
  EXPECT_TRUE(node.complaints().empty()) << node.log();

  // Closed before the second scan, which then files the file normally.
  held.close();
  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "held");
}

TEST(ScanE2eTest, TicWithoutFileWaitsAWeekThenGoesToBadtics) {
  ScanNode node;
  node.receive("YOUNG.TIC", Tic().with("File", "YOUNG.ZIP"));
  node.receive("OLD.TIC", Tic().with("File", "OLD.ZIP"));
  // Neither TIC has a file. Six days is under a week, so YOUNG.TIC stays. Eight days is over, so
  // OLD.TIC goes.
  age(node.file("INBOUND/YOUNG.TIC"), kDays(6));
  age(node.file("INBOUND/OLD.TIC"), kDays(8));

  ASSERT_EQ(node.scan().exit_status, 0);

  EXPECT_TRUE(node.exists("INBOUND/YOUNG.TIC"));
  // Only OLD.TIC is in BADTICS, with one warning naming it.
  EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"OLD.TIC"});
  EXPECT_EQ(node.complaints(), std::vector<std::string>{
                                   " ? K-Rov Warning: Week-old Tic file OLD.TIC moved to BADTICS"});
}

// A TIC that cannot be moved into TICS once its file is filed stays in the
// inbound without a word; the file counts as filed. Later scans find the
// TIC without its file and, once it is a week old, put it into BADTICS.
TEST(ScanE2eTest, KeptTicThatCannotBeMovedStaysInTheInboundTillItIsAWeekOld) {
  // A directory in which nothing can be made, even by root.
  const std::string no_room = "/proc/self/fdinfo";
  // Skipped where /proc/self/fdinfo does not exist, since the test needs a directory in which
  // nothing can be made.
  if (!fs::is_directory(no_room)) GTEST_SKIP() << "no " << no_room;
  ScanNode node;
  // TICS is replaced by a symlink to that directory, so moving the TIC into TICS fails while
  // everything else works.
  fs::remove_all(node.file("TICS"));
  fs::create_directory_symlink(no_room, node.file("TICS"));
  node.receive("NEWS.TIC", Tic(), "NEWS.ZIP", "filed all the same");
  // Kept to show that the TIC left in the inbound is unchanged.
  const std::string tic_text = node.read("INBOUND/NEWS.TIC");

  ASSERT_EQ(node.scan().exit_status, 0);

  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "filed all the same");
  EXPECT_EQ(node.names("INBOUND"), std::vector<std::string>{"NEWS.TIC"});
  EXPECT_EQ(node.read("INBOUND/NEWS.TIC"), tic_text);
  EXPECT_TRUE(node.complaints().empty()) << node.log();
  EXPECT_TRUE(
      node.logged(" \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area FILES."));
  // The index still gets its one record, because the file counts as filed.
  ASSERT_EQ(node.index().size(), 1u);
  EXPECT_EQ(node.index()[0].name_key, index_name_key("AREAS/FILES/NEWS.ZIP"));

  // The second scan finds the TIC without its file. Being younger than a week, it stays and
  // nothing is logged.
  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_EQ(node.names("INBOUND"), std::vector<std::string>{"NEWS.TIC"});
  EXPECT_TRUE(node.complaints().empty()) << node.log();

  // Aged past a week, the same TIC goes to BADTICS on the third scan, and the filed file stays in
  // its area.
  age(node.file("INBOUND/NEWS.TIC"), kDays(8));
  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_TRUE(node.names("INBOUND").empty());
  EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"NEWS.TIC"});
  EXPECT_EQ(node.complaints(),
            std::vector<std::string>{
                " ? K-Rov Warning: Week-old Tic file NEWS.TIC moved to BADTICS"});
  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "filed all the same");
}

// Free space of 4 GiB and more is reported as the cap of 256 MiB; a file
// beyond the cap is filed all the same.
TEST(ScanE2eTest, FileBeyondTheFreeSpaceCapIsFiledWhenThereIsRoom) {
  ScanNode node;
  // 300 MiB, i.e. 314,572,800 bytes, which is above the 256 MiB cap.
  const std::uintmax_t size = 300u << 20;
  // Runs only with at least 5 GiB free, so the free space the scan sees is above 4 GiB and gets
  // capped.
  if (fs::space(node.dir()).available < (std::uintmax_t{5} << 30))
    GTEST_SKIP() << "needs 5 GiB free";
  // The file is written empty and then grown, instead of writing 300 MiB of bytes.
  node.write("INBOUND/BIG.ZIP", "");
  fs::resize_file(node.file("INBOUND/BIG.ZIP"), size);  // sparse: no real space taken
  // A TIC received without contents gets no Crc line, so no CRC of the large file is checked.
  node.receive("BIG.TIC", Tic().with("File", "BIG.ZIP"));

  ASSERT_EQ(node.scan().exit_status, 0);

  EXPECT_TRUE(node.complaints().empty()) << node.log();
  // The whole 300 MiB reach the area, even though they are above the capped free space.
  EXPECT_EQ(fs::file_size(node.file("AREAS/FILES/BIG.ZIP")), size);
  EXPECT_TRUE(node.names("INBOUND").empty());
}

TEST(ScanE2eTest, NotEnoughSpaceInTheAreaPostponesTheTic) {
  // A 64 KiB file system that the area lives on. Mounting it needs root, so otherwise the test is
  // skipped.
  test::SmallFileSystem small(64 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "a small file system needs root";
  ScanNode node;
  // The area's Path points into the small file system, while the inbound stays on the node's own
  // disk.
  node.append("K-ROV.TBL", "\r\nPath " + small.path() + "/AREA/*.*\r\nArea SMALL\r\nUplinks 1\r\n");
  // A 256 KiB file, four times the size of the file system.
  node.receive("BIG.TIC", Tic().with("Area", "SMALL"), "NEWS.ZIP", std::string(256 * 1024, 'x'));

  ASSERT_EQ(node.scan().exit_status, 0);

  EXPECT_TRUE(node.logged(" ? K-Rov Error: Insufficient Disk space (area SMALL)")) << node.log();
  EXPECT_TRUE(node.exists("INBOUND/BIG.TIC"));
  EXPECT_EQ(node.read("INBOUND/NEWS.ZIP").size(), 256u * 1024);
  // Nothing at all is written into the area directory.
  EXPECT_TRUE(test::list_names(small.path() + "/AREA").empty());
}

// A full area keeps the file and its TIC in the inbound, with the error
// and without a word of filing; once there is room the next scan files it.
TEST(ScanE2eTest, FullAreaKeepsTheFileForTheNextScan) {
  test::SmallFileSystem small(256 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "a small file system needs root";
  ScanNode node;
  node.append("K-ROV.TBL", "\r\nPath " + small.path() + "/AREA/*.*\r\nArea SMALL\r\nUplinks 1\r\n");
  // The area directory is made up front, so only lack of space can stop the move.
  fs::create_directories(small.path() + "/AREA");
  // 64 KiB of contents in a 256 KiB file system, which fits once the filler is gone.
  const std::string contents(64 * 1024, 'x');
  node.receive("NEWS.TIC", Tic().with("Area", "SMALL"), "NEWS.ZIP", contents);
  // Held in std::optional so that reset() can end the filler's life between the two scans, freeing
  // the space.
  std::optional<test::DiskFiller> full(std::in_place, small.path());

  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_TRUE(node.logged(" ? K-Rov Error: Insufficient Disk space (area SMALL)")) << node.log();
  // The failed scan logs no "New file" line at all.
  EXPECT_EQ(node.log().find("New file"), std::string::npos) << node.log();
  EXPECT_TRUE(node.exists("INBOUND/NEWS.TIC"));
  EXPECT_EQ(node.read("INBOUND/NEWS.ZIP"), contents);

  // Frees the space taken by the filler before the second scan.
  full.reset();
  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_NE(node.log().find("New file NEWS.ZIP"), std::string::npos) << node.log();
  EXPECT_EQ(test::read_bytes(small.path() + "/AREA/NEWS.ZIP"), contents);
  EXPECT_TRUE(node.names("INBOUND").empty());
}

// The first copy is filed by one scan; the same file comes again.
class ScanSecondCopyTest : public ::testing::Test {
 protected:
  // A fatal assertion here stops the test body from running, so no test works on a node where the
  // first copy was not filed.
  void SetUp() override {
    node_.receive("FIRST.TIC", Tic(), "NEWS.ZIP", "first copy");
    ASSERT_EQ(node_.scan().exit_status, 0);
    // Saved so tests can see whether the first copy's kept TIC survives.
    first_kept_ = node_.kept_tic();
    ASSERT_FALSE(first_kept_.empty());
    // Raw bytes, so "unchanged" means byte for byte.
    index_before_ = node_.read("K-ROV.BIN");
  }
  ScanNode node_;
  std::string first_kept_;
  std::string index_before_;
};

TEST(ScanE2eTest, DupeWithEveryKillSetting) {
  struct Case {
    bool kill_files;
    bool kill_tics;
  };
  // Not built on ScanSecondCopyTest because each setting needs its own node, set up and scanned
  // inside the loop.
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::string("KillDupFiles ") + (c.kill_files ? "Yes" : "No") + ", KillDupTics " +
                 (c.kill_tics ? "Yes" : "No"));
    ScanNode node;
    node.receive("FIRST.TIC", Tic(), "NEWS.ZIP", "first copy");
    ASSERT_EQ(node.scan().exit_status, 0);
    const std::string kept = node.kept_tic();
    ASSERT_FALSE(kept.empty());
    const std::string index = node.read("K-ROV.BIN");
    // Added after the first scan, so the first copy is filed with the default settings.
    node.append("K-ROV.CTL", std::string("KillDupFiles ") + (c.kill_files ? "Yes" : "No") +
                                 "\r\nKillDupTics " + (c.kill_tics ? "Yes" : "No") + "\r\n");
    // Same name and bytes as the first copy, so the Crc line matches and the file is a dupe.
    node.receive("DUP.TIC", Tic(), "NEWS.ZIP", "first copy");

    ASSERT_EQ(node.scan().exit_status, 0);

    // The dupe warning always comes first. The removed-file line comes only with KillDupFiles.
    // Then the TIC is either removed or moved, depending on KillDupTics.
    std::vector<std::string> lines = {
        " ? K-Rov Warning: file NEWS.ZIP is duplicated in area FILES"};
    if (c.kill_files) lines.push_back(" ? K-Rov Warning: Duplicated file NEWS.ZIP removed");
    lines.push_back(c.kill_tics ? " ? K-Rov Warning: Duplicated TIC file INBOUND/DUP.TIC removed"
                                : " ? K-Rov Warning: Tic file DUP.TIC moved to BADTICS directory");
    EXPECT_EQ(node.complaints(), lines) << node.log();
    // The received copy leaves the inbound only when KillDupFiles is on.
    EXPECT_EQ(node.exists("INBOUND/NEWS.ZIP"), !c.kill_files);
    // DUP.TIC leaves the inbound under every setting, either deleted or moved to BADTICS.
    EXPECT_FALSE(node.exists("INBOUND/DUP.TIC"));
    EXPECT_EQ(node.names("BADTICS"),
              c.kill_tics ? std::vector<std::string>{} : std::vector<std::string>{"DUP.TIC"});
    // The first copy, its kept TIC and its record stay.
    EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "first copy");
    EXPECT_EQ(node.kept_tic(), kept);
    EXPECT_EQ(node.read("K-ROV.BIN"), index);
  }
}

TEST_F(ScanSecondCopyTest, WithoutCrcTheSecondCopyReplacesTheFirst) {
  // The second copy is written by hand, and the TIC received after it has no Crc line.
  node_.write("INBOUND/NEWS.ZIP", "second copy");
  node_.receive("SECOND.TIC", Tic());  // no Crc line: not a dupe

  ASSERT_EQ(node_.scan().exit_status, 0);

  EXPECT_EQ(node_.read("AREAS/FILES/NEWS.ZIP"), "second copy");
  const std::string kept = node_.kept_tic();
  ASSERT_FALSE(kept.empty()) << "the first copy's kept TIC is deleted, the new one kept";
  EXPECT_NE(kept, first_kept_);
  // This TIC carried no CRC, so no content CRC is set in the expected record.
  IndexRecord waiting;
  waiting.name_key = index_name_key("AREAS/FILES/NEWS.ZIP");
  waiting.tic_number = kept_number(kept);
  EXPECT_EQ(node_.index(), std::vector<IndexRecord>{waiting});
  // FILES.BBS still has one line for NEWS.ZIP, not two.
  EXPECT_EQ(node_.read("AREAS/FILES/FILES.BBS"), "NEWS.ZIP     Weekly news\r\n");
}

TEST(ScanE2eTest, WithoutContentCrcFlagTheSameFileIsNoDupe) {
  ScanNode node;
  // PLAIN is an area of the node. Both TICs carry the same bytes and a Crc line.
  node.receive("FIRST.TIC", Tic().with("Area", "PLAIN"), "NEWS.ZIP", "same bytes");
  ASSERT_EQ(node.scan().exit_status, 0);
  const std::string first = node.kept_tic();
  // A second scan with the same file and the same CRC, which in FILES would be a dupe.
  node.receive("SECOND.TIC", Tic().with("Area", "PLAIN"), "NEWS.ZIP", "same bytes");
  ASSERT_EQ(node.scan().exit_status, 0);

  const std::string second = node.kept_tic();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  // Still a single record, now pointing at the second kept TIC. kept_tic() returning one name
  // means the first was removed.
  ASSERT_EQ(node.index().size(), 1u);
  EXPECT_EQ(node.index()[0].tic_number, kept_number(second));
  EXPECT_TRUE(node.complaints().empty()) << node.log();
}

// A move that fails leaves the file and its TIC in the inbound, and the
// index, the kept TICs and the file list as they were.
TEST_F(ScanSecondCopyTest, FailedMoveLeavesEverythingAsItWas) {
  // The first copy is made read-only, so moving the second copy over it fails.
  make_read_only(node_.file("AREAS/FILES/NEWS.ZIP"));
  // The second TIC has a new Desc, so any change to the list would show.
  const std::string list_before = node_.read("AREAS/FILES/FILES.BBS");
  // This receive generates a Crc line, so the second copy's CRC differs from the first copy's.
  node_.receive("SECOND.TIC", Tic().with("Desc", "Newer news"), "NEWS.ZIP", "second copy");

  ASSERT_EQ(node_.scan().exit_status, 0);

  EXPECT_TRUE(node_.logged(" ? K-Rov Error: Unable to move file to AREAS/FILES/NEWS.ZIP"))
      << node_.log();
  EXPECT_EQ(node_.read("INBOUND/NEWS.ZIP"), "second copy");
  EXPECT_TRUE(node_.exists("INBOUND/SECOND.TIC"));
  EXPECT_EQ(node_.read("AREAS/FILES/NEWS.ZIP"), "first copy");
  // Compared byte for byte with the index saved in SetUp.
  EXPECT_EQ(node_.read("K-ROV.BIN"), index_before_);
  EXPECT_EQ(node_.kept_tic(), first_kept_);
  EXPECT_EQ(node_.read("AREAS/FILES/FILES.BBS"), list_before);
}

// The record is written before the file moves (a run killed between the
// two must not leave a file in its area that nothing sends), so a move
// that fails leaves a record behind that names no TIC and matches no CRC.
TEST(ScanE2eTest, FailedMoveOfANewFileLeavesARecordThatNamesNothing) {
  ScanNode node;
  node.receive("OTHER.TIC", Tic().with("File", "OTHER.ZIP"), "OTHER.ZIP", "another file");
  ASSERT_EQ(node.scan().exit_status, 0);
  // After the first scan the index has one record, for OTHER.ZIP. It is kept as raw bytes to show
  // it stays as a prefix.
  const std::string index_before = node.read("K-ROV.BIN");
  ASSERT_EQ(node.index().size(), 1u);
  // Put there by hand, read-only, never indexed.
  node.write("AREAS/FILES/NEWS.ZIP", "by hand");
  // Read-only, so the move onto this path fails.
  make_read_only(node.file("AREAS/FILES/NEWS.ZIP"));
  node.receive("NEWS.TIC", Tic(), "NEWS.ZIP", "received");

  ASSERT_EQ(node.scan().exit_status, 0);

  EXPECT_TRUE(node.logged(" ? K-Rov Error: Unable to move file to AREAS/FILES/NEWS.ZIP"));
  const std::string index_after = node.read("K-ROV.BIN");
  // The earlier record bytes stay at the start of the index. The new record is only appended.
  EXPECT_EQ(index_after.substr(0, index_before.size()), index_before);
  const std::vector<IndexRecord> records = node.index();
  ASSERT_EQ(records.size(), 2u);
  // The new record holds the path key and four zeros.
  EXPECT_EQ(records[1], (IndexRecord{index_name_key("AREAS/FILES/NEWS.ZIP"), 0, 0, 0, 0}));
  EXPECT_EQ(node.read("INBOUND/NEWS.ZIP"), "received");
  EXPECT_TRUE(node.exists("INBOUND/NEWS.TIC"));
  // Only OTHER's kept TIC is in TICS; NEWS.TIC stays in the inbound.
  EXPECT_EQ(node.names("TICS").size(), 1u);
}

class ScanReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each file holds its own name as contents.
    for (const char* name : {"OLD1.ZIP", "OLD2.ZIP", "OTHER.ZIP", "FILES.OLD"})
      node_.write(std::string("AREAS/FILES/") + name, name);
    // The list names all four files in this order, with names padded to 13 columns.
    node_.write("AREAS/FILES/FILES.BBS",
                "OLD1.ZIP     First\r\nOLD2.ZIP     Second\r\nOTHER.ZIP    Other\r\n"
                "FILES.OLD    Old list\r\n");
  }
  // Names directly in AREAS/FILES.
  std::vector<std::string> area_files() const { return node_.names("AREAS/FILES"); }
  ScanNode node_;
};

TEST_F(ScanReplaceTest, SenderWithReplaceFlagReplacesMatchingFiles) {
  // The lower-case mask "old*.zip" still removes OLD1.ZIP and OLD2.ZIP. The default sender may
  // replace files.
  node_.receive("NEW.TIC", Tic().with("File", "NEW.ZIP").with("Replaces", "old*.zip"), "NEW.ZIP",
                "new");
  ASSERT_EQ(node_.scan().exit_status, 0);

  // OTHER.ZIP and FILES.OLD do not match, so they stay.
  EXPECT_EQ(area_files(),
            (std::vector<std::string>{"FILES.BBS", "FILES.OLD", "NEW.ZIP", "OTHER.ZIP"}));
  // The replaced lines leave the list, the others keep their order, and the new line goes at the
  // end.
  EXPECT_EQ(node_.read("AREAS/FILES/FILES.BBS"),
            "OTHER.ZIP    Other\r\nFILES.OLD    Old list\r\nNEW.ZIP      Weekly news\r\n");
  EXPECT_TRUE(node_.complaints().empty()) << node_.log();
}

TEST_F(ScanReplaceTest, AMaskOverTheFileListSparesTheList) {
  // FILES.* matches FILES.BBS and FILES.OLD, as well as the new file's own name.
  node_.receive("NEW.TIC", Tic().with("File", "FILES.NEW").with("Replaces", "FILES.*"), "FILES.NEW",
                "new");
  ASSERT_EQ(node_.scan().exit_status, 0);

  // FILES.OLD is removed, but the list FILES.BBS is kept even though the mask matches it.
  EXPECT_EQ(area_files(), (std::vector<std::string>{"FILES.BBS", "FILES.NEW", "OLD1.ZIP",
                                                    "OLD2.ZIP", "OTHER.ZIP"}));
  // The list loses the FILES.OLD line and gains one for FILES.NEW.
  const std::string list = node_.read("AREAS/FILES/FILES.BBS");
  EXPECT_EQ(list.find("FILES.OLD"), std::string::npos) << list;
  EXPECT_NE(list.find("FILES.NEW    Weekly news"), std::string::npos) << list;
}

TEST_F(ScanReplaceTest, SenderWithoutReplaceFlagIsWarnedAndTheFileStillFiled) {
  // 2:5020/2 is an accepted uplink with its own password, but it may not replace files.
  node_.receive("NEW.TIC",
                Tic()
                    .with("File", "NEW.ZIP")
                    .with("From", "2:5020/2")
                    .with("Pw", "OTHER")
                    .with("Replaces", "OLD*.ZIP"),
                "NEW.ZIP", "new");
  ASSERT_EQ(node_.scan().exit_status, 0);

  // One warning. The replace is skipped, but the new file is filed.
  EXPECT_EQ(node_.complaints(),
            std::vector<std::string>{
                " ? K-Rov Warning: Replacing files in area FILES not allowed for 2:5020/2.0"});
  EXPECT_EQ(area_files(), (std::vector<std::string>{"FILES.BBS", "FILES.OLD", "NEW.ZIP", "OLD1.ZIP",
                                                    "OLD2.ZIP", "OTHER.ZIP"}));
}

// Masks that would sweep the area are warned about; masks that hold a path
// never get that far (the TIC's Replaces line is not taken). Either way
// nothing is deleted and the new file is filed.
TEST(ScanE2eTest, DangerousReplaceMasksAreIgnored) {
  struct Case {
    const char* mask;
    bool warned;
  };
  // Wide masks are warned about, and "?OLD.ZIP" counts as one even though it would match only
  // AOLD.ZIP. Masks that hold a path give no warning. "..\\OLD1.ZIP" holds a single backslash.
  const std::vector<Case> cases = {
      {"*.*", true},
      {"A*.*", true},
      {"*.ZIP", true},
      {"?OLD.ZIP", true},
      {"../outside/KEEP.ZIP", false},
      {"SUB/OLD1.ZIP", false},
      {"..\\OLD1.ZIP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ScanNode node;
    // OLD1.ZIP is a name that several of the masks would match.
    node.write("AREAS/FILES/OLD1.ZIP", "old");
    // A file below the area, for the "SUB/OLD1.ZIP" mask.
    node.write("AREAS/FILES/SUB/OLD1.ZIP", "old below");
    // Matched by "A*.*" and "?OLD.ZIP".
    node.write("AREAS/FILES/AOLD.ZIP", "old");
    node.receive("NEW.TIC", Tic().with("File", "NEW.ZIP").with("Replaces", c.mask), "NEW.ZIP",
                 "new");

    ASSERT_EQ(node.scan().exit_status, 0);

    // An empty list for the path masks, because their Replaces line is never taken.
    std::vector<std::string> warnings;
    if (c.warned) {
      warnings.push_back(" ? K-Rov Warning: Replace mask too dangerous: " + std::string(c.mask) +
                         ", ignored.");
    }
    // Compared as a whole list, so path masks must log nothing.
    EXPECT_EQ(node.complaints(), warnings);
    EXPECT_EQ(node.read("AREAS/FILES/NEW.ZIP"), "new");
    EXPECT_TRUE(node.exists("AREAS/FILES/OLD1.ZIP"));
    EXPECT_TRUE(node.exists("AREAS/FILES/AOLD.ZIP"));
    EXPECT_TRUE(node.exists("AREAS/FILES/SUB/OLD1.ZIP"));
    EXPECT_TRUE(node.outside_untouched());
  }
}

TEST(ScanE2eTest, UnknownAreaIsCreatedForASenderThatMayCreateAreas) {
  ScanNode node;
  // NEWAREA is not in the table, and the default sender may create areas.
  node.receive("NEW.TIC", Tic().with("Area", "NEWAREA"), "NEWS.ZIP", "in a new area");

  ASSERT_EQ(node.scan().exit_status, 0);

  // The log names the creator with point 0 and the new directory under NEWAREAS.
  EXPECT_TRUE(
      node.logged(" \x10 K-Rov: New area NEWAREA created by 2:5020/1.0 (NEWAREAS/NEWAREA/)"))
      << node.log();
  // The tag gives the directory name below NEWAREAS.
  EXPECT_EQ(node.read("NEWAREAS/NEWAREA/NEWS.ZIP"), "in a new area");
  EXPECT_TRUE(node.names("INBOUND").empty());
  EXPECT_TRUE(node.names("TICS").empty());  // no downlinks: the TIC is not kept
  // The new tag is written into K-ROV.TBL during the same run.
  EXPECT_NE(node.read("K-ROV.TBL").find("NEWAREA"), std::string::npos);
  EXPECT_TRUE(
      node.logged(" \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area NEWAREA."));
}

// A run that dies once a file is in a new area's directory must not take
// the area with it: the entry is in K-ROV.TBL before the file moves, the
// old table stays in K-ROV.T@@, and the next scan files into the same area.
TEST(ScanE2eTest, NewAreaIsInTheTableBeforeItsFirstFileMoves) {
  ScanNode node;
  // Two TICs for the same new area, to show that both end up in one directory.
  node.receive("NEW.TIC", Tic().with("Area", "NEWAREA"), "NEWS.ZIP", "in a new area");
  // NEXT.ZIP is filed on the scan after the killed run.
  node.receive("NEXT.TIC", Tic().with("Area", "NEWAREA").with("File", "NEXT.ZIP"), "NEXT.ZIP",
               "the next one");
  test::run_krov(node.dir(), {"-Index"});  // links the binary as ./k-rov
  // The table before the killed run, to compare with the K-ROV.T@@ it leaves.
  const std::string old_table = node.read("K-ROV.TBL");

  // The traced scan is killed at the rename that names INBOUND/NEWS.ZIP, so the node is left as a
  // crash at that point would leave it.
  const test::TracedRun killed =
      test::run_traced(node.dir(), "./k-rov", {"-Scan"}, {0, "rename INBOUND/NEWS.ZIP"});
  // Without tracing, the kill cannot happen and the checks below would mean nothing.
  ASSERT_TRUE(killed.killed) << "cannot trace k-rov (ptrace refused?)";
  // The new area is already in the table when the kill comes.
  EXPECT_NE(node.read("K-ROV.TBL").find("NEWAREA"), std::string::npos);
  // The previous table is kept as K-ROV.T@@, unchanged.
  EXPECT_EQ(node.read("K-ROV.T@@"), old_table);

  // The next scan finishes the job: both files go into NEWAREA.
  ASSERT_EQ(node.scan().exit_status, 0);
  EXPECT_EQ(node.read("NEWAREAS/NEWAREA/NEWS.ZIP"), "in a new area");
  EXPECT_EQ(node.read("NEWAREAS/NEWAREA/NEXT.ZIP"), "the next one");
  // No second directory for the same tag.
  EXPECT_EQ(node.names("NEWAREAS"), std::vector<std::string>{"NEWAREA"});
}

// New areas from one sender in one scan: numbered directories for tags
// that share their first eight characters, automatic subscription, the
// notifications, and every new entry in K-ROV.TBL at the end of the run. A
// netmail directory that takes no message costs only the notify message.
TEST(ScanE2eTest, NewAreasAreNumberedSubscribedNotifiedAndWrittenIntoTheTable) {
  ScanNode node;
  // New areas get default flags and 2:5020/7 as a default downlink. Notices go to 2:5020/100 and
  // to NEWAREAS.TXT, and 0:0/0 is also named in the list. Netmail goes to NOMAIL/.
  node.append("K-ROV.CTL",
              "DefaultFlags     +T +D +C +S +Y\r\n"
              "DefaultDownlink  2:5020/7\r\n"
              "NewAreaNotify    2:5020/100 NEWAREAS.TXT 0:0/0\r\n"
              "MAIL_OUT         NOMAIL/\r\n");
  // NOMAIL is a regular file, so netmail cannot be written there.
  node.write("NOMAIL", "a file where the netmail directory should be");
  // The notify template. The expected file lines below show what it expands to.
  node.write("nanotify.tpl", "~E from ~U: ~N\r\n");
  // The creation date in the table comment: two digits, a month abbreviation, two digits, two
  // spaces, then the time.
  const std::string date_pattern = R"(\d\d [A-Z][a-z][a-z] \d\d  \d\d:\d\d:\d\d)";
  // All three tags start with "FILES.UT". The first gets directory FILES_UT, and the others get
  // .000 and .001 after it.
  const std::vector<std::pair<std::string, std::string>> areas = {
      {"FILES.UTIL.NEW", "FILES_UT"}, {"FILES.UTILS", "FILES_UT.000"},
      {"FILES.UTILITIES", "FILES_UT.001"}};
  // Each area gets its own TIC and file, NEW0.ZIP to NEW2.ZIP, all from the default sender.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const std::string file = "NEW" + std::to_string(i) + ".ZIP";
    node.receive("NEW" + std::to_string(i) + ".TIC",
                 Tic().with("Area", areas[i].first).with("File", file), file,
                 "file " + std::to_string(i));
  }
  const std::string table_before = node.read("K-ROV.TBL");

  // One scan creates all three areas.
  test::RunResult run = node.scan();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The finish line shows that the run reached its end despite the netmail errors.
  EXPECT_NE(run.err.find(" \x04 K-Rov finished "), std::string::npos);

  std::string notified;
  std::string new_entries;
  // Builds the expected notify file and table entries in the same order the areas were received.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    SCOPED_TRACE(areas[i].first);
    const std::string& tag = areas[i].first;
    // For the first area this is "NEWAREAS/FILES_UT/".
    const std::string dir = "NEWAREAS/" + areas[i].second + "/";
    const std::string file = "NEW" + std::to_string(i) + ".ZIP";
    EXPECT_EQ(node.read(dir + file), "file " + std::to_string(i));
    EXPECT_TRUE(node.logged(" \x10 K-Rov: New area " + tag + " created by 2:5020/1.0 (" + dir +
                            ")"));
    EXPECT_TRUE(node.logged(" \x10 K-Rov: Automatically subscribed: 2:5020/7 1"));
    EXPECT_TRUE(node.logged(" \x10 K-Rov: Creating New Area (" + tag +
                            ") notify message to 2:5020/100.0"));
    EXPECT_TRUE(node.logged(" ? K-Rov: Creating New Area (" + tag +
                            ") notify message to file NEWAREAS.TXT"));
    EXPECT_TRUE(node.logged(" \x10 K-Rov Scan: New file " + file +
                            " (from 2:5020/1) moved to area " + tag + "."));
    // e.g. "FILES.UTIL.NEW from 2:5020/1: NEW0.ZIP" plus CRLF.
    notified += tag + " from 2:5020/1: " + file + "\r\n";

    // The tags' dots are escaped so the regex matches them literally.
    const std::string quoted_tag = std::regex_replace(tag, std::regex("\\."), "\\.");
    // Finds the area's Comment line in the table and captures its date, which the expected entry
    // below reuses.
    const std::regex comment(" Comment      Area " + quoted_tag + " created (" + date_pattern +
                             ")\\.\r\n");
    // date[1] holds the captured time stamp.
    std::smatch date;
    const std::string table = node.read("K-ROV.TBL");
    ASSERT_TRUE(std::regex_search(table, date, comment)) << table;
    // The full entry expected for the area, ending in the default flags.
    new_entries +=
        "\r\n============================== K-Rov Entry ==================================\r\n\r\n"
        " Path         " + dir + "\r\n"
        " Exclude\r\n"
        " Area         " + tag + "\r\n"
        " AKA          2:5020/100.0\r\n"
        " Uplinks      1 7\r\n"
        " Downlinks    1 7\r\n"
        " Group\r\n"
        " Comment      Area " + tag + " created " + date[1].str() + ".\r\n"
        " Template\r\n"
        " Semaphore\r\n"
        " Exec\r\n"
        " Notify\r\n"
        " Flags        +T +D +C +S +Y\r\n";
  }
  // The netmail directory took nothing; the run went on all the same.
  const std::vector<std::string> complaints = node.complaints();
  // Six complaints: one "unable to create new message" per area, plus one "notify message to file"
  // line per area, which also starts with " ? ".
  EXPECT_EQ(complaints.size(), 6u) << node.log();
  // The three netmail failures.
  EXPECT_EQ(std::count(complaints.begin(), complaints.end(),
                       " ? K-Rov Error: unable to create new message"),
            3);
  // The file standing in the way of the netmail directory is left unchanged.
  EXPECT_EQ(node.read("NOMAIL"), "a file where the netmail directory should be");
  // The notify file holds the three lines in order.
  EXPECT_EQ(node.read("NEWAREAS.TXT"), notified);
  // No notice is logged for the 0:0/0 address.
  EXPECT_EQ(node.log().find("notify message to 0:"), std::string::npos);
  // Every new area has downlinks: its TIC is kept, its file waits.
  EXPECT_EQ(node.names("TICS").size(), 3u);
  // One index record for each kept TIC.
  EXPECT_EQ(node.index().size(), 3u);
  EXPECT_TRUE(node.names("INBOUND").empty());

  const std::string table = node.read("K-ROV.TBL");
  // The closing line of the table that the run writes.
  const std::string end_banner =
      "\r\n============================== EOF K-Rov.tbl ==================================\r\n\r\n";
  ASSERT_GE(table.size(), new_entries.size() + end_banner.size());
  // The three new entries are written in order just before the closing banner, at the very end of
  // the table.
  EXPECT_EQ(table.substr(table.size() - new_entries.size() - end_banner.size()),
            new_entries + end_banner);
  // K-ROV.T@@ keeps the table from before the run.
  EXPECT_EQ(node.read("K-ROV.T@@"), table_before);
}

TEST(ScanE2eTest, ReceivedNamesAreFoundInAnyLetterCase) {
  ScanNode node;
  // The file arrives with a lower-case name, and the TIC names it in lower case too.
  node.write("INBOUND/foo.zip", "lower case");
  // received without contents, so the Crc is given by hand.
  node.receive("lower.tic", Tic().with("File", "foo.zip").with("Crc", crc_text("lower case")));

  ASSERT_EQ(node.scan().exit_status, 0);

  // The file is filed under the upper-case name, and the index is keyed by that path.
  EXPECT_EQ(node.read("AREAS/FILES/FOO.ZIP"), "lower case");
  EXPECT_TRUE(node.names("INBOUND").empty());
  EXPECT_EQ(node.index().size(), 1u);
  EXPECT_EQ(node.index()[0].name_key, index_name_key("AREAS/FILES/FOO.ZIP"));
}

TEST(ScanE2eTest, HostileNamesTouchNothingOutsideTheNode) {
  ScanNode node;
  // An area tag that tries to climb out of CreatPath.
  node.receive("CLIMB.TIC", Tic().with("File", "CLIMB.ZIP").with("Area", "../../outside"),
               "CLIMB.ZIP", "climber");
  // A TIC whose own name holds a control character.
  node.receive("CTL\x02.TIC", Tic().with("File", "../../outside/KEEP.ZIP"));

  ASSERT_EQ(node.scan().exit_status, 0);

  // Neither the climbing tag nor the climbing File line reaches the sibling directory.
  EXPECT_TRUE(node.outside_untouched());
  // The TIC keeps its control character when moved to BADTICS.
  EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"CTL\x02.TIC"});
  // Logged with the name upper-cased, like the other bad names.
  EXPECT_TRUE(node.logged(" ? K-Rov Error: Bad filename ../../OUTSIDE/KEEP.ZIP"));
  const std::vector<std::string> created = node.names("NEWAREAS");
  ASSERT_EQ(created.size(), 1u);
  // The climbing tag gives one directory whose name has no '/' or '.'.
  EXPECT_EQ(created[0].find_first_of("/."), std::string::npos) << created[0];
  EXPECT_EQ(node.read("NEWAREAS/" + created[0] + "/CLIMB.ZIP"), "climber");
}

TEST(ScanE2eTest, ExecGetsAreaFileAndTicWhileTheFileIsInTheInbound) {
  ScanNode node;
  // An area whose Exec runs a shell script with arguments.
  node.append("K-ROV.TBL",
              "\r\nPath AREAS/EXEC/*.*\r\nArea EXECUTED\r\nUplinks 1\r\n"
              "Exec sh exec.sh\r\n");
  // The script writes each argument on its own line. It then adds "present" if the second argument
  // names an existing file.
  node.write("exec.sh",
             "printf '%s\\n' \"$@\" > exec.args\n"
             "if [ -f \"$2\" ]; then echo present >> exec.args; fi\n");
  // Characters the command processor would act on, if they reached it bare.
  const std::string name = "A B$(ECHO X)'C'.ZIP";
  // The name contains a space, $( ), and quotes.
  node.receive("EXEC.TIC", Tic().with("File", name).with("Area", "EXECUTED"), name, "executed");

  ASSERT_EQ(node.scan().exit_status, 0);

  // The tag, the file's inbound path and the TIC's path arrive unchanged as three arguments.
  // "present" shows the file is still in the inbound when Exec runs.
  EXPECT_EQ(node.read("exec.args"), "EXECUTED\nINBOUND/" + name + "\nINBOUND/EXEC.TIC\npresent\n");
  EXPECT_EQ(node.read("AREAS/EXEC/" + name), "executed");
}

TEST(ScanE2eTest, EscapeWaitingAtTheStartStopsTheScanBeforeTheFirstTic) {
  // Escape must stop the scan. Another key must change nothing.
  for (const char* input : {"\x1b", "q"}) {
    // Escape is byte 27.
    const bool escape = input[0] == 27;
    SCOPED_TRACE(escape ? "Escape" : "another key");
    ScanNode node;
    node.receive("A.TIC", Tic().with("File", "A.ZIP"), "A.ZIP", "a");
    node.receive("B.TIC", Tic().with("File", "B.ZIP"), "B.ZIP", "b");

    test::RunOptions options;
    // The bytes are the run's keyboard input, already waiting when the scan starts.
    options.input = input;
    ASSERT_EQ(node.scan(options).exit_status, 0);

    EXPECT_EQ(node.logged(" \x10 K-Rov: Operation has been terminated by user."), escape);
    // After Escape all four entries stay (two TICs and two files). Otherwise both are filed and
    // the inbound is empty.
    EXPECT_EQ(node.names("INBOUND").size(), escape ? 4u : 0u);
    EXPECT_EQ(node.exists("AREAS/FILES/A.ZIP"), !escape);
    EXPECT_EQ(node.exists("AREAS/FILES/B.ZIP"), !escape);
  }
}

// Escape pressed while the first TIC is handled (its area's Exec writes
// the key into the pipe that is the keyboard): the first file is filed,
// the second TIC waits for the next scan.
TEST(ScanE2eTest, EscapeDuringTheScanStopsBeforeTheNextTic) {
  ScanNode node;
  // A table entry whose Exec sends the key, for A.TIC only.
  node.append("K-ROV.TBL",
              "\r\nPath AREAS/EXEC/*.*\r\nArea EXECUTED\r\nUplinks 1\r\n"
              "Exec sh press_escape.sh\r\n");
  // Writes the Escape byte into the FIFO named keys.
  node.write("press_escape.sh", "printf '\\033' > keys\n");
  node.receive("A.TIC", Tic().with("File", "A.ZIP").with("Area", "EXECUTED"), "A.ZIP", "a");
  node.receive("B.TIC", Tic().with("File", "B.ZIP"), "B.ZIP", "b");
  // The shell below starts the binary as ./k-rov from the node directory.
  fs::create_symlink(KROV_BINARY, node.file("k-rov"));

  // The shell holds the pipe open for writing, so the scan sees no end of
  // input, only the key that the Exec sends.
  const test::RunResult run = test::run_program(
      node.dir(), "/bin/sh",
      {"-c", "mkfifo keys && { ./k-rov -Scan < keys & } && exec 3> keys && wait $!"});
  // Opening the FIFO for reading in the background waits until "exec 3> keys" opens it for
  // writing, so both sides meet. "wait $!" makes the shell's exit status the scan's.
  ASSERT_EQ(run.exit_status, 0) << run.err;

  EXPECT_TRUE(node.logged(" \x10 K-Rov: Operation has been terminated by user.")) << node.log();
  EXPECT_EQ(node.read("AREAS/EXEC/A.ZIP"), "a");
  EXPECT_FALSE(node.exists("INBOUND/A.TIC"));
  EXPECT_TRUE(node.exists("INBOUND/B.TIC"));
  EXPECT_EQ(node.read("INBOUND/B.ZIP"), "b");
}

}  // namespace
}  // namespace krov
