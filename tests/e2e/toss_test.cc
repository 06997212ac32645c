// Whole -Toss runs of the real binary on a node directory: a file received
// by -Scan reaches each downlink by its way of delivery with a TIC of its
// own, busy downlinks are served later from delayed records, and what the
// index, the outbound, the boxes, the netmail and the log hold afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "areas/file_index.h"
#include "areas/index_record.h"
#include "core/crc32.h"
#include "netmail/stored_message.h"
#include "outbound/bso.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/process.h"
#include "support/node_tree.h"
#include "support/run_krov.h"
#include "support/syscall_kill.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// Root of the fixtures. Each TossNode copies the toss node from it.
const std::string fixtures = KROV_FIXTURES;

// The TIC's Crc field is the CRC-32 of the contents as eight upper-case, zero-padded hex digits;
// for example 0x1F becomes "0000001F".
std::string crc_text(const std::string& bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32_string(bytes)));
  return hex;
}

// A received TIC as a sender writes it.
struct Tic {
  // The defaults describe NEWS.ZIP sent into FILES by 2:5020/1, which later tests treat as the
  // uplink that gets nothing back.
  std::string area = "FILES";
  std::string file = "NEWS.ZIP";
  std::string desc = "Weekly news";
  std::string origin = "2:5020/1";
  std::string from = "2:5020/1";
  std::string path = "2:5020/1 1700000000 Tue Nov 14 22:13:20 2023 UTC";
  std::vector<std::string> seen_by = {"2:5020/1"};

  // Fields come in the sender's order with CRLF ends, and Crc is computed from the contents passed
  // in. To is always this node and Pw is SECRET.
  std::string text(const std::string& contents) const {
    std::string out = "Area " + area + "\r\nFile " + file + "\r\nDesc " + desc + "\r\n";
    out += "Crc " + crc_text(contents) + "\r\nOrigin " + origin + "\r\nFrom " + from + "\r\n";
    out += "To 2:5020/100\r\nPath " + path + "\r\n";
    for (const std::string& s : seen_by) out += "Seenby " + s + "\r\n";
    return out + "Pw SECRET\r\n";
  }
};

// Each TossNode has its own scratch root, with the toss fixture copied into node/ plus empty
// INBOUND and NETMAIL directories. Every path the helpers take is relative to that copy.
class TossNode {
 public:
  // root_ is declared before dir_, so it already exists when dir_ is built from it.
  TossNode() : dir_(root_.file("node")) {
    test::copy_tree(fixtures + "/toss/node", dir_);
    fs::create_directories(file("INBOUND"));
    fs::create_directories(file("NETMAIL"));
  }

  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const { return test::read_bytes(file(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    // Parent directories are made first, so a path such as BOXES/x/y can be written directly.
    fs::create_directories(fs::path(file(name)).parent_path());
    test::write_bytes(file(name), bytes);
  }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }
  // A missing directory reads as empty instead of failing.
  std::vector<std::string> names(const std::string& subdir) const {
    return fs::exists(file(subdir)) ? test::list_names(file(subdir)) : std::vector<std::string>{};
  }
  std::map<std::string, std::string> tree(const std::string& subdir) const {
    return fs::exists(file(subdir)) ? test::snapshot_tree(file(subdir))
                                    : std::map<std::string, std::string>{};
  }
  void append(const std::string& name, const std::string& lines) const {
    write(name, read(name) + lines);
  }

  // The file is written before its TIC, both into INBOUND.
  void receive(const std::string& tic_name, const Tic& tic, const std::string& contents) const {
    write("INBOUND/" + tic.file, contents);
    write("INBOUND/" + tic_name, tic.text(contents));
  }

  test::RunResult run(const std::vector<std::string>& args,
                      const test::RunOptions& options = {}) const {
    // The options carry the keys typed into the run and extra environment entries such as TZ.
    return test::run_krov(dir_, args, options);
  }

  std::string log() const { return read("K-ROV.LOG"); }
  // K-ROV.CTL with its first `from` replaced by `to`.
  void edit_config(const std::string& from, const std::string& to) const {
    // from must occur in K-ROV.CTL; otherwise find gives npos and replace throws
    // std::out_of_range.
    std::string config = read("K-ROV.CTL");
    config.replace(config.find(from), from.size(), to);
    write("K-ROV.CTL", config);
  }
  // The log written since `mark` (its length before a run).
  std::string log_since(std::size_t mark) const { return log().substr(mark); }

  std::vector<IndexRecord> index() const {
    return test::index_records(read("K-ROV.BIN"));
  }
  // The record of the file at `path` (relative to the node).
  std::optional<IndexRecord> index_record(const std::string& path) const {
    // A linear search by the index key of the path; the first match is returned.
    for (const IndexRecord& r : index())
      if (r.name_key == index_name_key(path)) return r;
    return std::nullopt;
  }

  // The TICs in OUTBOUND by the address of their To line.
  std::map<std::string, std::string> outbound_tics() const {
    // Keyed by the To address, so two TICs to one address would keep only the one listed later.
    std::map<std::string, std::string> tics;
    for (const std::string& name : names("OUTBOUND")) {
      const std::string text = read("OUTBOUND/" + name);
      std::smatch to;
      // The To line is matched between CRLFs, so the TIC's first line cannot match.
      if (std::regex_search(text, to, std::regex("\r\nTo ([^\r]*)\r\n"))) tics[to[1]] = name;
    }
    return tics;
  }

  // Stored messages by subject.
  std::map<std::string, MessageHeader> messages() const {
    std::map<std::string, MessageHeader> found;
    for (const std::string& name : names("NETMAIL")) {
      // Files that do not parse as a message are passed over, and a repeated subject keeps the
      // last one read.
      const std::optional<MessageHeader> header = parse_message_header(read("NETMAIL/" + name));
      if (header) found[header->subject] = *header;
    }
    return found;
  }

 private:
  test::ScratchDir root_;
  std::string dir_;
};

// Contents of the received file. Its 16 bytes are the size the netmail template reports.
const std::string kNews = "news of the week";

// The lines of a TIC written for a downlink, after the comment line.
std::vector<std::string> tic_lines_after_comment(const std::string& text) {
  // The comment line, with its time and version, is checked against the pattern and then dropped,
  // so the rest can be compared exactly.
  std::vector<std::string> lines = test::crlf_lines(text);
  EXPECT_TRUE(!lines.empty() &&
              std::regex_match(lines[0], std::regex("Created \\d\\d \\w{3} \\d\\d  "
                                                    "\\d\\d:\\d\\d:\\d\\d by K-Rov\\.NT 3\\.07")))
      << text;
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// The new Path line this node adds, with the time stamp blanked out.
std::string stamped_path_line(const std::string& line) {
  // Captures this node's address and everything after the seconds and date. For example, "Path
  // 2:5020/100 1700000000 14 Nov 23  22:13:20 MSK-3" gives "Path 2:5020/100 <time> MSK-3".
  static const std::regex stamp(
      "(Path 2:5020/100) \\d+ \\d\\d \\w{3} \\d\\d  \\d\\d:\\d\\d:\\d\\d (.*)");
  std::smatch m;
  // An unmatched line is kept with a prefix, so the comparison fails and shows it.
  if (!std::regex_match(line, m, stamp)) return "unstamped: " + line;
  return std::string(m[1]) + " <time> " + std::string(m[2]);
}

// The TIC each downlink of FILES should get: fields in a new order, From set to this node, a
// second Path line, and SeenBy listing the sender, downlinks 11 to 16 and this node. Only To and
// Pw differ between downlinks.
std::vector<std::string> expected_files_tic(const std::string& to, const std::string& password) {
  return {"File NEWS.ZIP",
          "Desc Weekly news",
          "Area FILES",
          "Crc " + crc_text(kNews),
          "Origin 2:5020/1",
          "From 2:5020/100",
          "To " + to,
          "Path 2:5020/1 1700000000 Tue Nov 14 22:13:20 2023 UTC",
          "Path 2:5020/100 <time> MSK-3",
          "SeenBy 2:5020/1",
          "SeenBy 2:5020/11",
          "SeenBy 2:5020/12",
          "SeenBy 2:5020/13",
          "SeenBy 2:5020/14",
          "SeenBy 2:5020/15",
          "SeenBy 2:5020/16",
          "SeenBy 2:5020/100",
          "Pw " + password};
}

// Only this node's Path line is blanked; the sender's keeps its stamp.
std::vector<std::string> normalised_tic(const std::string& text) {
  std::vector<std::string> lines = tic_lines_after_comment(text);
  for (std::string& line : lines)
    if (line.rfind("Path 2:5020/100 ", 0) == 0) line = stamped_path_line(line);
  return lines;
}

// Runs under the POSIX zone MSK-3, which is UTC+3 with no summer time, so this node's Path line
// ends in MSK-3 and file dates can be computed below.
const test::RunOptions kMoscow{"", {"TZ=MSK-3"}};

// Receives NEWS.ZIP into FILES and forwards it in a second run.
void scan_and_toss(const TossNode& node) {
  // A fatal check here returns from this helper only, so the calling test goes on and its later
  // checks show what went wrong next.
  node.receive("NEWS0001.TIC", Tic{}, kNews);
  const test::RunResult scan = node.run({"-Scan"}, kMoscow);
  ASSERT_EQ(scan.exit_status, 0) << scan.err;
  ASSERT_TRUE(node.exists("AREAS/FILES/NEWS.ZIP"));
  // -Scan keeps the received TIC in TICS for the toss to use.
  ASSERT_EQ(node.names("TICS").size(), 1u);
  const test::RunResult toss = node.run({"-Toss"}, kMoscow);
  ASSERT_EQ(toss.exit_status, 0) << toss.err;
}

TEST(TossE2eTest, ReceivedFileReachesEachDownlinkByItsWayWithATicOfItsOwn) {
  TossNode node;
  scan_and_toss(node);
  const std::string file = "AREAS/FILES/NEWS.ZIP";

  // Each TIC, field by field; the box TIC was moved into the box.
  const std::map<std::string, std::string> tics = node.outbound_tics();
  // Three TICs stay in OUTBOUND: for 11 by flow file, 13 by TOBESENT and 14 by netmail. 12's TIC
  // went into its box.
  ASSERT_EQ(tics.size(), 3u) << ::testing::PrintToString(node.names("OUTBOUND"));
  ASSERT_TRUE(tics.count("2:5020/11") && tics.count("2:5020/13") && tics.count("2:5020/14"));
  EXPECT_EQ(normalised_tic(node.read("OUTBOUND/" + tics.at("2:5020/11"))),
            expected_files_tic("2:5020/11", "FLOWPW"));
  EXPECT_EQ(normalised_tic(node.read("OUTBOUND/" + tics.at("2:5020/13"))),
            expected_files_tic("2:5020/13", "LISTPW"));
  EXPECT_EQ(normalised_tic(node.read("OUTBOUND/" + tics.at("2:5020/14"))),
            expected_files_tic("2:5020/14", "MAILPW"));
  for (const auto& [to, name] : tics)
    EXPECT_TRUE(std::regex_match(name, std::regex("KR[0-9A-F]{6,}\\.TIC"))) << name;

  // +I: the file and "^" its TIC in the direct flow file.
  EXPECT_EQ(node.read("BINK/139C000B.DLO"),
            file + "\r\n^OUTBOUND/" + tics.at("2:5020/11") + "\r\n");
  // +B: the file copied (with its time) and the TIC moved into the box.
  const std::vector<std::string> box = node.names("BOXES/024SS00C.00");
  // box[1] must be the file, so box[0] is taken as the TIC.
  ASSERT_EQ(box.size(), 2u) << ::testing::PrintToString(box);
  EXPECT_EQ(box[1], "NEWS.ZIP");
  EXPECT_EQ(node.read("BOXES/024SS00C.00/NEWS.ZIP"), kNews);
  // The copy keeps the area file's modification time.
  EXPECT_EQ(krov::test::real_disk().stat_path(node.file("BOXES/024SS00C.00/NEWS.ZIP"))->mtime,
            krov::test::real_disk().stat_path(node.file(file))->mtime);
  EXPECT_EQ(normalised_tic(node.read("BOXES/024SS00C.00/" + box[0])),
            expected_files_tic("2:5020/12", "BOXPW"));
  // +X: both named in the box's TOBESENT.$$$.
  EXPECT_EQ(node.read("BOXES/024SS00D.00/TOBESENT.$$$"),
            file + "\r\n^OUTBOUND/" + tics.at("2:5020/13") + "\r\n");
  // Netmail: one attach for the file, with the area's template, one for the TIC.
  const std::map<std::string, MessageHeader> mail = node.messages();
  // Two attaches to 14, told apart by subject: the file by its area path and the TIC by its
  // OUTBOUND path.
  ASSERT_EQ(mail.size(), 2u);
  const std::string tic_path = "OUTBOUND/" + tics.at("2:5020/14");
  ASSERT_TRUE(mail.count(file) && mail.count(tic_path));
  for (const auto& [subject, header] : mail) {
    EXPECT_EQ(header.dest, (Address{2, 5020, 14, 0}));
    EXPECT_EQ(header.orig, (Address{2, 5020, 100, 0}));
    EXPECT_EQ(header.to_user_name, "SysOp");
    EXPECT_EQ(header.attribute, 0x0191);
  }
  std::string file_message, tic_message;
  // The message that names the TIC path is the TIC's attach; the other is the file's.
  for (const std::string& name : node.names("NETMAIL")) {
    const std::string bytes = node.read("NETMAIL/" + name);
    (bytes.find(tic_path) != std::string::npos ? tic_message : file_message) = bytes;
  }
  EXPECT_NE(file_message.find("\x01" "FLAGS DIR\r"), std::string::npos);
  // The area's template fills the body with name, area and description, size in bytes, the TIC's
  // Desc, From and Origin. Replaces and magic are empty here.
  EXPECT_NE(file_message.find("File NEWS.ZIP of area FILES (Files for everyone), 16 bytes: "
                              "Weekly news. From 2:5020/1, origin 2:5020/1, replaces , magic ."),
            std::string::npos)
      << file_message;
  EXPECT_NE(tic_message.find("\x01" "FLAGS DIR KFS\r"), std::string::npos);
  // The TIC's message gets no template text.
  EXPECT_EQ(tic_message.find("File NEWS.ZIP of area"), std::string::npos);

  // Nothing for the uplink (it sent the file), "+P" and "+W"; no guards left.
  for (const char* nothing : {"2:5020/1", "2:5020/15", "2:5020/16"})
    EXPECT_EQ(tics.count(nothing), 0u);
  // BINK holds only the flow file, so no busy flag was left behind.
  EXPECT_EQ(node.names("BINK"), std::vector<std::string>{"139C000B.DLO"});
  EXPECT_EQ(node.names("BOXES"), (std::vector<std::string>{"024SS00C.00", "024SS00D.00"}));
  // TEMPTEMP.$$$ may appear nowhere in the node.
  for (const auto& [path, contents] : node.tree("."))
    EXPECT_EQ(path.find("TEMPTEMP.$$$"), std::string::npos) << path;

  // The kept TIC is gone; the index holds the file's state and no TIC.
  EXPECT_TRUE(node.names("TICS").empty());
  const std::optional<IndexRecord> record = node.index_record(file);
  ASSERT_TRUE(record);
  // The file's time as DOS packs it in Moscow time (UTC+3, no summer time).
  const std::time_t moscow = krov::test::real_disk().stat_path(node.file(file))->mtime + 3 * 3600;
  std::tm t{};
  // gmtime of the shifted seconds yields the Moscow wall clock.
  gmtime_r(&moscow, &t);
  // Zero, because the TIC was used and removed. A file still waiting keeps a nonzero number.
  EXPECT_EQ(record->tic_number, 0u);
  // For example, 14 Nov 2023 packs as 43<<9 | 11<<5 | 14 = 22382. For the time, 22:13:21 gives
  // 22<<11 | 13<<5 | 10 = 45482, so seconds are kept in steps of two.
  EXPECT_EQ(record->file_date, (t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  EXPECT_EQ(record->file_time, t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  EXPECT_EQ(record->content_crc, crc32_string(kNews));

  const std::string log = node.log();
  // Each of the four served downlinks has a log line naming the file, the area and the address.
  for (const std::string to : {"11", "12", "13", "14"}) {
    const std::string line =
        " \x10 File " + file + " ('FILES') \xc4\xc4\x10 2:5020/" + to + ".0\r\n";
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  for (const std::string to : {"1", "15", "16"})
    EXPECT_EQ(log.find("\x10 2:5020/" + to + ".0\r\n"), std::string::npos) << to;
  // The summary follows the last file line and a blank line, with one count per way of delivery:
  // files first, then TICs, then the finished line.
  EXPECT_NE(log.find(".0\r\n\r\n"
                     " \x04 K-Rov Toss: 1 F/A message(s) created.\r\n"
                     " \x04 K-Rov Toss: 1 file(s) copied to FileBoxes.\r\n"
                     " \x04 K-Rov Toss: 1 file(s) appended to Bink outbound .?lo files.\r\n"
                     " \x04 K-Rov Toss: 1 file(s) added to TOBESENT.$$$ files\r\n"
                     " \x04 K-Rov Toss: 1 .TIC attached message(s) created.\r\n"
                     " \x04 K-Rov Toss: 1 .TIC file(s) moved to FileBoxes.\r\n"
                     " \x04 K-Rov Toss: 1 .TIC file(s) appended to Bink outbound .?lo files.\r\n"
                     " \x04 K-Rov Toss: 1 .TIC file(s) added to TOBESENT.$$$ files\r\n"
                     " \x04 K-Rov finished"),
            std::string::npos)
      << log;
}

TEST(TossE2eTest, SecondTossSendsNothing) {
  TossNode node;
  scan_and_toss(node);
  const auto before = node.tree(".");
  const std::size_t mark = node.log().size();

  const test::RunResult again = node.run({"-Toss"});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  auto after = node.tree(".");
  // The log, the table, its backup and the index are left out of both pictures. Every other file
  // must be unchanged byte for byte.
  for (const char* changed : {"K-ROV.LOG", "K-ROV.T@@", "K-ROV.TBL", "K-ROV.BIN"}) {
    after.erase(changed);
  }
  auto expected = before;
  for (const char* changed : {"K-ROV.LOG", "K-ROV.T@@", "K-ROV.TBL", "K-ROV.BIN"}) {
    expected.erase(changed);
  }
  EXPECT_EQ(after, expected);
  // No summary line and no file line means nothing was sent.
  EXPECT_EQ(node.log_since(mark).find("K-Rov Toss:"), std::string::npos) << node.log_since(mark);
  EXPECT_EQ(node.log_since(mark).find(" \x10 File "), std::string::npos);
}

// Moves a file's modification time by `seconds`.
void touch(const std::string& path, int seconds) {
  // Moves the time forward or back; the contents stay the same.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

TEST(TossE2eTest, TouchedFileGoesAgainOnlyWhereTheAreaAllowsIt) {
  TossNode node;
  scan_and_toss(node);
  // Files put into areas with no TIC at all: one in HATCH and one in UNTAGGED.
  node.write("AREAS/HATCH/TOOL.ZIP", "a tool");
  node.write("AREAS/UNTAGGED/RAW.BIN", "raw bytes");
  ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  const std::string first_flow = node.read("BINK/139C000B.DLO");
  // The hatched file went with a TIC, the untagged one alone.
  EXPECT_NE(first_flow.find("AREAS/HATCH/TOOL.ZIP\r\n^OUTBOUND/"), std::string::npos);
  EXPECT_NE(first_flow.find("AREAS/UNTAGGED/RAW.BIN\r\n"), std::string::npos) << first_flow;
  EXPECT_EQ(first_flow.find("AREAS/UNTAGGED/RAW.BIN\r\n^"), std::string::npos) << first_flow;
  // The file list written by the hatching is not one of the area's files.
  EXPECT_TRUE(node.exists("AREAS/HATCH/FILES.BBS"));

  // Each file's time moves by 10 seconds, so each looks changed to the next toss.
  touch(node.file("AREAS/FILES/NEWS.ZIP"), 10);
  touch(node.file("AREAS/HATCH/TOOL.ZIP"), 10);
  touch(node.file("AREAS/UNTAGGED/RAW.BIN"), 10);
  const std::size_t mark = node.log().size();
  ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  // Only what this toss appended is checked.
  const std::string added = node.read("BINK/139C000B.DLO").substr(first_flow.size());
  const std::vector<std::string> lines = test::crlf_lines(added);
  // Three lines: TOOL.ZIP with its TIC, then RAW.BIN alone.
  ASSERT_EQ(lines.size(), 3u) << added;
  // FILES has a tag and no "+U": without its TIC the file stays.
  EXPECT_EQ(added.find("NEWS.ZIP"), std::string::npos);
  EXPECT_EQ(lines[0], "AREAS/HATCH/TOOL.ZIP");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\^OUTBOUND/KR[0-9A-F]+\\.TIC")));
  EXPECT_EQ(lines[2], "AREAS/UNTAGGED/RAW.BIN");
  // The touched TOOL.ZIP is hatched again as a new file.
  EXPECT_NE(node.log_since(mark).find(" \x04 K-Rov is putting new file TOOL.ZIP in area HATCH\r\n"),
            std::string::npos);
}

TEST(TossE2eTest, BusyDownlinkGetsADelayedRecordReplayedOnceItIsFree) {
  TossNode node;
  // binkd writes its flag in lower case.
  node.write("BINK/139c000b.bsy", "");
  scan_and_toss(node);
  // With the flag present, no flow file is written and one delayed record holds the delivery. The
  // TIC is already in OUTBOUND.
  EXPECT_FALSE(node.exists("BINK/139C000B.DLO"));
  ASSERT_EQ(node.names("DELAYED").size(), 1u);
  const std::string tic = node.outbound_tics().at("2:5020/11");
  const std::string log = node.log();
  EXPECT_NE(log.find(" ? K-Rov Warning: detected busy flag for 2:5020/11.0 \r\n"
                     " ? K-Rov Warning: Temporary keeping file NEWS.ZIP for 2:5020/11.0\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" \x04 K-Rov Toss: 1 file(s) temporary delayed\r\n"), std::string::npos);
  // The TIC is not counted as appended either.
  EXPECT_EQ(log.find(".TIC file(s) appended to Bink"), std::string::npos);

  // Still busy: the record stays.
  ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  EXPECT_EQ(node.names("DELAYED").size(), 1u);
  EXPECT_FALSE(node.exists("BINK/139C000B.DLO"));

  // Removing the flag frees the downlink, so the record is replayed and removed.
  fs::remove(node.file("BINK/139c000b.bsy"));
  const std::size_t mark = node.log().size();
  ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  EXPECT_TRUE(node.names("DELAYED").empty());
  // The replay writes the same two lines a direct hand-over would, naming the TIC made in the
  // first toss.
  EXPECT_EQ(node.read("BINK/139C000B.DLO"), "AREAS/FILES/NEWS.ZIP\r\n^OUTBOUND/" + tic + "\r\n");
  EXPECT_NE(node.log_since(mark).find(
                " \x10 K-Rov: temporary delayed file NEWS.ZIP proceed for 2:5020/11.0\r\n"),
            std::string::npos);
  // The other downlinks got the file once, in the first toss.
  EXPECT_EQ(node.log_since(mark).find(" \x10 File "), std::string::npos);
}

TEST(TossE2eTest, BusyFlagInFlagsDirDelaysATobesentDownlink) {
  TossNode node;
  // A busy flag in FLAGS, named by flagsdir_flag_base for 2:5020/13 with the .`bs extension, is
  // enough to delay the TOBESENT delivery.
  node.write("FLAGS/" + flagsdir_flag_base(Address{2, 5020, 13, 0}) + ".`bs", "");
  scan_and_toss(node);
  EXPECT_FALSE(node.exists("BOXES/024SS00D.00/TOBESENT.$$$"));
  ASSERT_EQ(node.names("DELAYED").size(), 1u);
  // FLAGS is emptied but kept, so the next toss finds it with no flags in it.
  fs::remove_all(node.file("FLAGS"));
  fs::create_directory(node.file("FLAGS"));
  ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  EXPECT_TRUE(node.names("DELAYED").empty());
  EXPECT_EQ(node.read("BOXES/024SS00D.00/TOBESENT.$$$"),
            "AREAS/FILES/NEWS.ZIP\r\n^OUTBOUND/" + node.outbound_tics().at("2:5020/13") + "\r\n");
}

TEST(TossE2eTest, AlwaysDelayedDownlinkIsNeverReplayed) {
  TossNode node;
  Tic tic;
  // A tic into LATER, whose downlink is always delayed.
  tic.area = "LATER";
  node.receive("LATE0001.TIC", tic, kNews);
  ASSERT_EQ(node.run({"-Scan", "-Toss"}).exit_status, 0);
  ASSERT_EQ(node.names("DELAYED").size(), 1u);
  // The record's bytes are kept to show that later tosses leave it untouched.
  const std::string record = node.read("DELAYED/" + node.names("DELAYED")[0]);
  for (int run = 0; run < 2; ++run) ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  EXPECT_EQ(node.names("DELAYED").size(), 1u);
  EXPECT_EQ(node.read("DELAYED/" + node.names("DELAYED")[0]), record);
  EXPECT_TRUE(node.names("BINK").empty());
  EXPECT_EQ(node.log().find("temporary delayed file"), std::string::npos);
}

TEST(TossE2eTest, WithoutTicFlagDownlinksGetTheFileAlone) {
  TossNode node;
  Tic tic;
  tic.area = "NOTIC";
  node.receive("NOTI0001.TIC", tic, kNews);
  ASSERT_EQ(node.run({"-Scan", "-Toss"}).exit_status, 0);
  EXPECT_EQ(node.read("BINK/139C000B.DLO"), "AREAS/NOTIC/NEWS.ZIP\r\n");
  // NOTIC gets no TIC for its downlinks, so OUTBOUND stays empty while the received TIC is still
  // removed.
  EXPECT_TRUE(node.names("OUTBOUND").empty());
  EXPECT_TRUE(node.names("TICS").empty());
  const std::map<std::string, MessageHeader> mail = node.messages();
  EXPECT_EQ(mail.size(), 1u);
  // The single netmail attach is for the file itself.
  EXPECT_EQ(mail.count("AREAS/NOTIC/NEWS.ZIP"), 1u);
}

TEST(TossE2eTest, AreaWithoutFourDSwitchWritesCompactSeenBy) {
  TossNode node;
  Tic tic;
  tic.area = "COMPACT";
  // A point address and two nodes of net 5020.
  tic.seen_by = {"2:5020/1", "2:463/5.3", "2:5020/2"};
  node.receive("COMP0001.TIC", tic, kNews);
  ASSERT_EQ(node.run({"-Scan", "-Toss"}, kMoscow).exit_status, 0);
  const std::string text = node.read("OUTBOUND/" + node.outbound_tics().at("2:5020/11"));
  const std::vector<std::string> lines = normalised_tic(text);
  ASSERT_GE(lines.size(), 3u);
  // The compact SeenBy drops zone, point and repeated net: 2:463/5.3 becomes 463/5, then 5020/1
  // and the other 5020 nodes by number only (2, 11 and 100), in ascending order.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Path 2:5020/100 <time> MSK-3",
                                      "SeenBy 463/5 5020/1 2 11 100", "Pw FLOWPW"}));
}

TEST(TossE2eTest, TicOfAnotherAreaLeavesItsFileWaiting) {
  TossNode node;
  node.receive("NEWS0001.TIC", Tic{}, kNews);
  ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);
  const std::string kept = node.names("TICS").at(0);
  std::string text = node.read("TICS/" + kept);
  // 10 is the length of "Area FILES". The kept TIC now names an area other than the one holding
  // its file.
  text.replace(text.find("Area FILES"), 10, "Area NOTIC");
  node.write("TICS/" + kept, text);

  ASSERT_EQ(node.run({"-Toss"}).exit_status, 0);
  // The TIC is left as it was, and the index still refers to it through a nonzero tic_number.
  EXPECT_EQ(node.read("TICS/" + kept), text);
  EXPECT_TRUE(node.names("OUTBOUND").empty());
  EXPECT_TRUE(node.names("BINK").empty());
  EXPECT_NE(node.index_record("AREAS/FILES/NEWS.ZIP")->tic_number, 0u);
}

TEST(TossE2eTest, TicExtensionNamesTheTicsInTheSummary) {
  TossNode node;
  // The extension set here names both the received TIC and the TICs in the summary.
  node.append("K-ROV.CTL", "TICExtension .tic\r\n");
  node.receive("NEWS0001.tic", Tic{}, kNews);
  ASSERT_EQ(node.run({"-Scan", "-Toss"}).exit_status, 0);
  EXPECT_NE(node.log().find(" \x04 K-Rov Toss: 1 .tic file(s) moved to FileBoxes.\r\n"),
            std::string::npos);
}

// Hostile input: nothing crashes, and no downlink gets a file twice.
TEST(TossE2eTest, OversizedPathAndDownlinkListSendEachFileOnce) {
  TossNode node;
  // A Path of 300 characters: two masks over one directory, and a third
  // that the width cuts.
  std::string long_dir = "AREAS";
  // long_dir is "AREAS" plus four parts of 64 characters, 261 in all.
  for (char c : {'L', 'M', 'N', 'O'}) long_dir += "/" + std::string(63, c);
  // The path comes to 14 + 17 + 261 + 4 = 296 characters, so resize adds XXXX and the third mask
  // ends in "*.*XXXX".
  std::string path = "AREAS/BIG/*.* AREAS/BIG/NEWS.* " + long_dir + "/*.*";
  path.resize(300, 'X');
  // 600 downlinks, 20 to a line (the table's lines are read in pieces of
  // at most 498 characters).
  std::string downlinks;
  for (int n = 1000; n < 1600; ++n) {
    if (n % 20 == 0) downlinks += "\r\nDownlinks";
    downlinks += " 2:6000/" + std::to_string(n);
  }
  node.append("K-ROV.TBL", "\r\nPath " + path + "\r\nArea BIG\r\nFlags +I +U" + downlinks + "\r\n");
  node.write("AREAS/BIG/NEWS.ZIP", kNews);
  node.write(long_dir + "/XXXX", "a file the cut mask would name");
  const test::RunResult run = node.run({"-Toss"});
  ASSERT_EQ(run.exit_status, 0) << run.err;

  std::set<std::string> flow_files;
  for (const auto& [name, contents] : node.tree("BINK")) {
    const std::vector<std::string> lines = test::crlf_lines(contents);
    // Each flow file names the file once and its TIC once, though two masks match NEWS.ZIP.
    ASSERT_EQ(lines.size(), 2u) << name;
    EXPECT_EQ(lines[0], "AREAS/BIG/NEWS.ZIP");
    flow_files.insert(name);
  }
  // The first 512 downlinks, each once.
  EXPECT_EQ(flow_files.size(), 512u);
  // Flow files are named by net and node, four hex digits each: net 6000 is 1770, node 1000 is
  // 03E8, and 1511, the 512th downlink, is 05E7.
  EXPECT_EQ(flow_files.count("177003E8.DLO"), 1u);
  EXPECT_EQ(flow_files.count("177005E7.DLO"), 1u);
  EXPECT_EQ(node.outbound_tics().size(), 512u);
  // Nothing from the cut mask's directory is logged.
  EXPECT_EQ(node.log().find("XXXX"), std::string::npos);
}

TEST(TossE2eTest, OversizedSeenBySendsEachDownlinkOneCopy) {
  TossNode node;
  Tic tic;
  // 12 is listed second, 2000 fillers follow, and 13 comes last at position 2003.
  tic.seen_by = {"2:5020/1", "2:5020/12"};
  for (int n = 1; n <= 2000; ++n) tic.seen_by.push_back("2:7000/" + std::to_string(n));
  tic.seen_by.push_back("2:5020/13");
  node.receive("NEWS0001.TIC", tic, kNews);
  const test::RunResult run = node.run({"-Scan", "-Toss"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Listed early: left out. Listed past what the SEEN-BY table holds: the
  // file goes, once.
  EXPECT_FALSE(node.exists("BOXES/024SS00C.00/NEWS.ZIP"));
  // Two lines: the file and its TIC, each once.
  EXPECT_EQ(test::crlf_lines(node.read("BOXES/024SS00D.00/TOBESENT.$$$")).size(), 2u);
  EXPECT_EQ(test::crlf_lines(node.read("BINK/139C000B.DLO")).size(), 2u);
  const std::map<std::string, std::string> tics = node.outbound_tics();
  // 11, 13 and 14 get TICs; 12 does not.
  EXPECT_EQ(tics.size(), 3u);
  // The new SEEN-BY is the table's 512 entries, this node among them.
  const std::string text = node.read("OUTBOUND/" + tics.at("2:5020/11"));
  std::size_t seen_by_lines = 0;
  // Counts the lines that start with "SeenBy ".
  for (const std::string& line : test::crlf_lines(text)) seen_by_lines += line.rfind("SeenBy ", 0) == 0;
  EXPECT_EQ(seen_by_lines, 512u);
  EXPECT_NE(text.find("SeenBy 2:5020/100\r\n"), std::string::npos);
}

TEST(TossE2eTest, EscapeStopsTheTossAndTheFileStaysWaiting) {
  TossNode node;
  node.receive("NEWS0001.TIC", Tic{}, kNews);
  ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);
  // The keys typed into the run are a single Escape, which stops the toss before any TIC is
  // written and leaves the kept TIC in TICS.
  const test::RunResult run = node.run({"-Toss"}, test::RunOptions{"\x1b", {}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(node.log().find(" \x10 K-Rov: Operation has been terminated by user.\r\n"),
            std::string::npos);
  EXPECT_TRUE(node.names("OUTBOUND").empty());
  EXPECT_EQ(node.names("TICS").size(), 1u);
  // Any other key is passed over.
  ASSERT_EQ(node.run({"-Toss"}, test::RunOptions{"x", {}}).exit_status, 0);
  // The other key does not stop the toss, so the waiting TIC is used and three TICs reach
  // OUTBOUND.
  EXPECT_TRUE(node.names("TICS").empty());
  EXPECT_EQ(node.outbound_tics().size(), 3u);
}

TEST(TossE2eTest, PathTooLongForAnAttachIsNotCut) {
  TossNode node;
  // With 70 characters of directory name, the file's path is 6 + 70 + 9 = 85 characters.
  const std::string dir = "AREAS/" + std::string(70, 'D');
  node.append("K-ROV.TBL",
              "\r\nPath " + dir + "/*.*\r\nArea LONG\r\nUplinks 1\r\nDownlinks 14\r\n");
  Tic tic;
  tic.area = "LONG";
  node.receive("LONG0001.TIC", tic, kNews);
  ASSERT_EQ(node.run({"-Scan", "-Toss"}).exit_status, 0);
  ASSERT_TRUE(node.exists(dir + "/NEWS.ZIP"));
  const std::map<std::string, MessageHeader> mail = node.messages();
  // Only the TIC attach is made; the file attach is refused and logged rather than made with a
  // shortened path.
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail.begin()->first.rfind("OUTBOUND/KR", 0), 0u);
  EXPECT_NE(node.log().find(" ? K-Rov Error: Cannot attach " + dir +
                            "/NEWS.ZIP for 2:5020/14.0: path too long\r\n"),
            std::string::npos);
}

// Every delivering downlink of FILES has NEWS.ZIP with a TIC of its own,
// each once, and nothing waits any more.
void expect_every_downlink_has_the_news(const TossNode& node) {
  const std::string file = "AREAS/FILES/NEWS.ZIP";
  const std::map<std::string, std::string> tics = node.outbound_tics();
  ASSERT_EQ(tics.size(), 3u) << ::testing::PrintToString(node.names("OUTBOUND"));
  for (const auto& [to, name] : tics) {
    const std::string password = to == "2:5020/11" ? "FLOWPW" : to == "2:5020/13" ? "LISTPW"
                                                                                  : "MAILPW";
    EXPECT_EQ(normalised_tic(node.read("OUTBOUND/" + name)), expected_files_tic(to, password));
  }
  EXPECT_EQ(node.read("BINK/139C000B.DLO"),
            file + "\r\n^OUTBOUND/" + tics.at("2:5020/11") + "\r\n");
  const std::vector<std::string> box = node.names("BOXES/024SS00C.00");
  ASSERT_EQ(box.size(), 2u) << ::testing::PrintToString(box);
  EXPECT_EQ(node.read("BOXES/024SS00C.00/NEWS.ZIP"), kNews);
  EXPECT_EQ(normalised_tic(node.read("BOXES/024SS00C.00/" + box[0])),
            expected_files_tic("2:5020/12", "BOXPW"));
  EXPECT_EQ(node.read("BOXES/024SS00D.00/TOBESENT.$$$"),
            file + "\r\n^OUTBOUND/" + tics.at("2:5020/13") + "\r\n");
  std::set<std::string> subjects;
  // Messages are read from NETOUT, where the full-disk test points MAIL_OUT.
  for (const std::string& name : node.names("NETOUT")) {
    if (const auto header = parse_message_header(node.read("NETOUT/" + name)))
      subjects.insert(header->subject);
  }
  EXPECT_EQ(subjects, (std::set<std::string>{file, "OUTBOUND/" + tics.at("2:5020/14")}));
  EXPECT_TRUE(node.names("DELAYED").empty());
  EXPECT_TRUE(node.names("TICS").empty());
  // BINK holds only the flow file and no busy flag.
  EXPECT_TRUE(node.names("BINK").size() == 1u) << ::testing::PrintToString(node.names("BINK"));
}

// A hand-over that fails for lack of room is logged, not counted, and kept
// in a delayed record; once there is room, the next toss hands every file
// and TIC to every downlink.
TEST(TossE2eTest, FullDiskKeepsWhatCouldNotBeHandedOverForTheNextToss) {
  struct Case {
    std::string dir;                  // the node's directory that sits on a full disk
    std::vector<std::string> errors;  // log lines of the first toss
    std::vector<std::string> absent;  // summary lines it must not have
    std::size_t records;              // delayed records it leaves
  };
  // Each case puts one node directory on a full disk. The expected errors, the summary words that
  // must be missing and the number of delayed records follow from which way of delivery that
  // directory blocks.
  const Case cases[] = {
      {"BINK",
       {" ? K-Rov Error: Cannot write file BINK/139c000b.bsy\r\n",
        " ? K-Rov Error: File NEWS.ZIP not handed to 2:5020/11.0, kept for the next toss\r\n"},
       {"appended to Bink outbound"},
       1},
      {"BOXES",
       {" ? K-Rov Error: Insufficient Disk space to move file into filebox for 2:5020/12.0\r\n",
        " ? K-Rov Error: Cannot list file AREAS/FILES/NEWS.ZIP for 2:5020/13.0\r\n"},
       {"FileBoxes", "TOBESENT"},
       2},
      {"OUTBOUND",
       {" ? K-Rov Error: File NEWS.ZIP not handed to 2:5020/14.0, kept for the next toss\r\n"},
       {"appended", "FileBoxes", "TOBESENT", "created"},
       4},
      {"NETOUT",
       {" ? K-Rov Error: unable to create new message\r\n",
        " ? K-Rov Error: File NEWS.ZIP not handed to 2:5020/14.0, kept for the next toss\r\n"},
       {"created"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    test::SmallFileSystem small(64 * 1024);
    // GTEST_SKIP here skips the whole test, not just this case.
    if (!small.mounted()) GTEST_SKIP() << "a small file system needs root";
    TossNode node;
    // Netmail is moved to NETOUT so that one case can put it on the full disk.
    node.edit_config("MAIL_OUT        NETMAIL/", "MAIL_OUT        NETOUT/");
    fs::create_directories(node.file("NETOUT"));
    // The node's directory is replaced by a symlink to the small file system.
    fs::remove_all(node.file(c.dir));
    fs::create_directory_symlink(small.path(), node.file(c.dir));
    // Held in an optional so reset() can free the space before the last tosses.
    std::optional<test::DiskFiller> full(std::in_place, small.path());

    node.receive("NEWS0001.TIC", Tic{}, kNews);
    ASSERT_EQ(node.run({"-Scan"}, kMoscow).exit_status, 0);
    const std::size_t mark = node.log().size();
    ASSERT_EQ(node.run({"-Toss"}, kMoscow).exit_status, 0);
    const std::string log = node.log_since(mark);
    for (const std::string& error : c.errors) EXPECT_NE(log.find(error), std::string::npos) << log;
    // No summary line may contain a word from absent; for example, no "appended" line when BINK is
    // full.
    for (const std::string& count : c.absent) {
      for (const std::string& line : test::crlf_lines(log)) {
        if (line.find("K-Rov Toss:") != std::string::npos) {
          EXPECT_EQ(line.find(count), std::string::npos) << line;
        }
      }
    }
    EXPECT_EQ(node.names("DELAYED").size(), c.records);

    // Still full: nothing is lost by a toss that cannot hand over either.
    ASSERT_EQ(node.run({"-Toss"}, kMoscow).exit_status, 0);
    // A toss on a still-full disk neither loses nor adds records.
    EXPECT_EQ(node.names("DELAYED").size(), c.records);

    // Freeing the filler makes room, so the next toss replays every record.
    full.reset();
    ASSERT_EQ(node.run({"-Toss"}, kMoscow).exit_status, 0);
    expect_every_downlink_has_the_news(node);
    // A third toss sends nothing more.
    const std::size_t before = node.log().size();
    ASSERT_EQ(node.run({"-Toss"}, kMoscow).exit_status, 0);
    // Once every record was replayed, nothing is left to send.
    EXPECT_EQ(node.log_since(before).find("K-Rov Toss:"), std::string::npos);
  }
}

// The flow file of a node is written only while K-Rov holds the node's busy
// flag, under binkd's lower-case name, created exclusively (a second name
// given to a file that holds "<pid> K-Rov"); taken once per delivery and
// gone afterwards.
TEST(TossE2eTest, EveryFlowFileWriteHappensInsideTheNodesBusyFlag) {
  TossNode node;
  // Adds point 2:5020/11.7 with +I, so both the node and its point get flow files.
  node.append("K-ROV.CTL", "Node     2:5020/11.7  POINTPW A  +I\r\n");
  std::string table = node.read("K-ROV.TBL");
  // 18 is the length of "Downlinks  1 11 12"; the point is put among FILES' downlinks.
  table.replace(table.find("Downlinks  1 11 12"), 18, "Downlinks  1 11.7 11 12");
  node.write("K-ROV.TBL", table);
  Tic other;
  other.file = "OTHER.ZIP";
  node.receive("NEWS0001.TIC", Tic{}, kNews);
  node.receive("NEWS0002.TIC", other, "other news");
  ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);

  // The run is traced through ptrace, and calls holds its file system calls as lines the loop
  // below reads as link, unlink, write and create.
  const test::TracedRun toss = test::run_traced(node.dir(), "./k-rov", {"-Toss"}, {0, "", true});
  ASSERT_TRUE(toss.started) << "cannot trace k-rov (ptrace refused?)";
  ASSERT_EQ(toss.exit_status, 0);

  // Each known flow file, paired with the busy flag that must be held while it is written.
  const std::map<std::string, std::string> flag_of = {
      {"BINK/139C000B.DLO", "BINK/139c000b.bsy"},
      {"BINK/139C000B.PNT/00000007.DLO", "BINK/139C000B.PNT/00000007.bsy"}};
  std::set<std::string> held;
  std::map<std::string, int> takes, writes;
  // A flag is taken by linking a KRBSY temporary file to the .bsy name, in BINK or in the point's
  // directory.
  const std::regex take("link BINK/(.*/)?KRBSY\\d+\\.\\$\\$\\$ -> (BINK/.*\\.bsy)");
  for (const std::string& call : toss.calls) {
    std::smatch m;
    if (std::regex_match(call, m, take)) {
      // A second take with no release in between fails the test.
      EXPECT_TRUE(held.insert(m[2]).second) << "taken twice: " << call;
      ++takes[m[2]];
    } else if (call.rfind("unlink BINK/", 0) == 0 && call.ends_with(".bsy")) {
      // substr(7) drops "unlink ", leaving the flag's path, which must be held at that moment.
      EXPECT_EQ(held.erase(call.substr(7)), 1u) << "released unheld: " << call;
    } else if (call.rfind("write ", 0) == 0 || call.rfind("create ", 0) == 0) {
      const std::string path = call.substr(call.find(' ') + 1);
      const auto flag = flag_of.find(path);
      if (flag == flag_of.end()) {
        // A write to any other DLO would be a flow file of no configured node.
        EXPECT_FALSE(path.ends_with(".DLO")) << "a flow file of no known node: " << call;
        continue;
      }
      EXPECT_TRUE(held.count(flag->second)) << call << " outside " << flag->second;
      // Creates must also be inside the flag, but only writes are counted.
      if (call.rfind("write ", 0) == 0) ++writes[flag->second];
    }
  }
  EXPECT_TRUE(held.empty()) << ::testing::PrintToString(held);
  // One take and one write per file and node: the file's line and its
  // TIC's go together.
  const std::map<std::string, int> two_each = {{"BINK/139c000b.bsy", 2},
                                               {"BINK/139C000B.PNT/00000007.bsy", 2}};
  // Two files mean two takes and two writes per node; each take covers a file's line together with
  // its TIC's line.
  EXPECT_EQ(takes, two_each);
  EXPECT_EQ(writes, two_each);
  // Four lines each: two files, each followed by its TIC.
  EXPECT_EQ(test::crlf_lines(node.read("BINK/139C000B.DLO")).size(), 4u);
  EXPECT_EQ(test::crlf_lines(node.read("BINK/139C000B.PNT/00000007.DLO")).size(), 4u);
  // Nothing of the flags is left.
  EXPECT_EQ(node.names("BINK"), (std::vector<std::string>{"139C000B.DLO", "139C000B.PNT"}));
  EXPECT_EQ(node.names("BINK/139C000B.PNT"), (std::vector<std::string>{"00000007.DLO"}));
}

// A busy flag that a K-Rov run left when it died is cleared by the next
// toss; one that holds anything else is the mailer's, and means busy.
TEST(TossE2eTest, LeftOverBusyFlagsOfDeadRunsAreClearedOthersMeanBusy) {
  struct Case {
    std::string flag_text;
    bool busy;
  };
  // A flag is cleared only when it names K-Rov with a process id that is not running; any other
  // contents mean the mailer is busy.
  const Case cases[] = {
      {"999999999 K-Rov\r\n", false},  // a process id no process has
      {"", true},                        // binkd's, or any mailer's
      {"999999999\n", true},
      {std::to_string(platform::current_process_id()) + " K-Rov\r\n", true},  // alive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag_text);
    TossNode node;
    node.write("BINK/139c000b.bsy", c.flag_text);
    // A dead run's temporary flag file and a guard directory sit beside the flag.
    node.write("BINK/KRBSY999999999.$$$", "999999999 K-Rov\r\n");
    fs::create_directories(node.file("BINK/TEMPTEMP.$$$"));
    scan_and_toss(node);
    EXPECT_EQ(node.exists("BINK/139c000b.bsy"), c.busy);
    EXPECT_EQ(node.exists("BINK/139C000B.DLO"), !c.busy);
    EXPECT_EQ(node.names("DELAYED").size(), c.busy ? 1u : 0u);
    // The dead run's temporary flag file is removed in every case.
    EXPECT_FALSE(node.exists("BINK/KRBSY999999999.$$$"));
    // The guard goes unless a live K-Rov's flag stands beside it.
    EXPECT_EQ(node.exists("BINK/TEMPTEMP.$$$"), c.flag_text.find(" K-Rov") != std::string::npos &&
                                                    c.busy);
  }
}

// Temporary files and guard directories of a run that died are cleared by
// the next toss: none of them reaches a downlink.
TEST(TossE2eTest, LeftOversOfADeadRunInBoxesAndNetmailAreCleared) {
  TossNode node;
  // Leftovers under temporary names in a box, in a second box name, in OUTBOUND and in NETMAIL.
  node.write("BOXES/024SS00C.00/.KRBX0000.$$$", "half a copy");
  fs::create_directories(node.file("BOXES/024SS00C.00/TEMPTEMP.$$$"));
  node.write("BOXES/2.5020.12.0/.KRBX0003.$$$", "half a copy");
  node.write("BOXES/024SS00C.00/.KR01ABCD.TIC.$$$", "half a TIC");
  node.write("OUTBOUND/.KR01ABCE.TIC.$$$", "half a TIC");
  node.write("NETMAIL/KRMS0000.$$$", "half a message");
  // NOTABOX is no configured node's box, so its file must stay.
  node.write("BOXES/NOTABOX/.KRBX0000.$$$", "someone else's");
  scan_and_toss(node);
  // The box holds only the new file and its TIC; the temporary files and the guard are gone.
  EXPECT_EQ(node.names("BOXES/024SS00C.00").size(), 2u)
      << ::testing::PrintToString(node.names("BOXES/024SS00C.00"));
  EXPECT_TRUE(node.exists("BOXES/024SS00C.00/NEWS.ZIP"));
  // The second box's directory stays but is emptied.
  EXPECT_TRUE(node.names("BOXES/2.5020.12.0").empty());
  EXPECT_TRUE(node.exists("BOXES/NOTABOX/.KRBX0000.$$$"));
  EXPECT_FALSE(node.exists("OUTBOUND/.KR01ABCE.TIC.$$$"));
  EXPECT_FALSE(node.exists("NETMAIL/KRMS0000.$$$"));
  // The half message is gone, leaving only the toss's two attaches.
  EXPECT_EQ(node.messages().size(), 2u);
}

// Where the file and its TIC end up for each flavour of delivery.
TEST(TossE2eTest, FlagsChooseFlavourAndBox) {
  struct Case {
    std::string flags;
    std::string list;  // the flow file or TOBESENT.$$$ that names both; empty: none
    std::string box;   // the box that holds both; empty: none
  };
  // Each flags string replaces 11's "+I" in K-ROV.CTL. The list or box named shows where both the
  // file and its TIC went.
  const Case cases[] = {
      {"+I +H", "BINK/139C000B.HLO", ""},
      {"+I -D", "BINK/139C000B.FLO", ""},
      {"+B +H", "", "BOXES/024SS00B.00H"},
      {"+9", "", "BOXES/2.5020.11.0"},
      {"+9 +H", "", "BOXES/2.5020.11.0.H"},
      {"+X +H", "BOXES/024SS00B.00H/TOBESENT.$$$", ""},
      {"+B +X +I", "", "BOXES/024SS00B.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TossNode node;
    node.edit_config("FLOWPW  A  +I", "FLOWPW  A  " + c.flags);
    scan_and_toss(node);
    const std::string file = "AREAS/FILES/NEWS.ZIP";
    if (!c.list.empty()) {
      const std::string tic = node.outbound_tics().at("2:5020/11");
      EXPECT_EQ(node.read(c.list), file + "\r\n^OUTBOUND/" + tic + "\r\n");
    }
    if (!c.box.empty()) {
      // When a box is used, the TIC does not stay in OUTBOUND.
      EXPECT_EQ(node.outbound_tics().count("2:5020/11"), 0u);
      const std::vector<std::string> box = node.names(c.box);
      ASSERT_EQ(box.size(), 2u);
      EXPECT_EQ(node.read(c.box + "/NEWS.ZIP"), kNews);
      // box[0] is taken as the TIC and must be addressed to 11.
      EXPECT_NE(node.read(c.box + "/" + box[0]).find("\r\nTo 2:5020/11\r\n"), std::string::npos);
    }
  }
}

TEST(TossE2eTest, NetmailFlavours) {
  struct Case {
    std::string flags;
    std::uint16_t attribute;
    std::string file_flags;  // the FLAGS line of the file's message; empty: none
    std::string tic_flags;
  };
  // The flags are appended after MAILPW for 14; the attribute and the FLAGS lines of both attaches
  // follow from them.
  const Case cases[] = {
      {"", 0x0191, "\x01" "FLAGS DIR\r", "\x01" "FLAGS DIR KFS\r"},
      {"+H -D", 0x0391, "", "\x01" "FLAGS KFS\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TossNode node;
    node.edit_config("MAILPW  A", "MAILPW  A  " + c.flags);
    scan_and_toss(node);
    const std::string tic = "OUTBOUND/" + node.outbound_tics().at("2:5020/14");
    const std::map<std::string, MessageHeader> mail = node.messages();
    ASSERT_EQ(mail.size(), 2u);
    for (const auto& [subject, header] : mail) EXPECT_EQ(header.attribute, c.attribute);
    for (const std::string& name : node.names("NETMAIL")) {
      const std::string bytes = node.read("NETMAIL/" + name);
      const bool of_tic = bytes.find(tic) != std::string::npos;
      const std::string& flags = of_tic ? c.tic_flags : c.file_flags;
      if (flags.empty()) {
        EXPECT_EQ(bytes.find("\x01" "FLAGS"), std::string::npos);
      } else {
        EXPECT_NE(bytes.find(flags), std::string::npos);
      }
    }
  }
}

TEST(TossE2eTest, PassthroughAreaRecordsTheForwardedFile) {
  TossNode node;
  // PASS has +G, uplink 1 and downlink 11.
  node.append("K-ROV.TBL",
              "\r\nPath AREAS/PASS/*.*\r\nArea PASS\r\nUplinks 1\r\nDownlinks 11\r\n"
              "Flags +G\r\n");
  Tic tic;
  tic.area = "PASS";
  node.receive("PASS0001.TIC", tic, kNews);
  ASSERT_EQ(node.run({"-Scan", "-Toss"}).exit_status, 0);
  // The record is the path NUL-padded to 80 bytes, then the area NUL-padded to 40, 120 bytes in
  // all. "AREAS/PASS/NEWS.ZIP" is 19 bytes and gets 61 NULs; PASS gets 36.
  std::string record = "AREAS/PASS/NEWS.ZIP";
  record.resize(80, '\0');
  record += "PASS";
  record.resize(120, '\0');
  // PASSTH.BIN holds exactly this one record.
  EXPECT_EQ(node.read("PASSTH.BIN"), record);
}

}  // namespace
}  // namespace krov
