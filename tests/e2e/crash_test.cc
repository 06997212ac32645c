// Crash safety of a -Scan -Toss run: the real binary, run over a node with
// a few hundred received files, is killed with SIGKILL just before one of
// its calls that change the disk, then run again to its end. Whatever the
// step it died at, no received file may be lost or left half-written under
// its own name, K-ROV.TBL must stay whole, and the index must be valid or
// cured by -Index. The kill points are spread evenly over every changing
// call of a whole run (CRASH_POINTS of them, 24 by default; a number at or
// above the run's count of calls takes every call).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ascii_case.h"
#include "areas/file_index.h"
#include "areas/index_record.h"
#include "core/crc32.h"
#include "netmail/stored_message.h"
#include "platform/process.h"
#include "support/run_krov.h"
#include "support/syscall_kill.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(),
                                                    tail) == 0;
}

std::string crc_text(const std::string& bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32_string(bytes)));
  return hex;
}

// A number from the environment, or the fallback.
long setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long value = text ? std::atol(text) : 0;
  return value > 0 ? value : fallback;
}

// One file the uplink sends, with what it is meant to become.
struct SentFile {
  std::string name;  // upper case, as the scan files it
  std::string area;  // tag
  std::string bytes;
};

const char* const kConfig =
    "ADDRESS         2:5020/100\r\n"
    "INBOUND         INBOUND/\r\n"
    "OutBOUND        OUTBOUND/\r\n"
    "BinkOutBOUND    BINK/\r\n"
    "FileBoxes       BOXES/\r\n"
    "FlagsDir        FLAGS/\r\n"
    "MAIL_IN         NETMAIL/\r\n"
    "MAIL_OUT        NETMAIL/\r\n"
    "LogName         K-ROV.LOG\r\n"
    "CreatPath       NEWAREAS/\r\n"
    "DefaultDownlink 2:5020/11\r\n"
    "FileList        FILES.BBS\r\n"
    "FileListFormat  ~12N ~D\r\n"
    "WaitPrompt      0\r\n"
    "Node  2:5020/1   SECRET  A  +A +E\r\n"
    "Node  2:5020/11  FLOWPW  A  +I\r\n"
    "Node  2:5020/12  BOXPW   A  +B\r\n"
    "Node  2:5020/13  LISTPW  A  +X\r\n"
    "Node  2:5020/14  MAILPW  A\r\n";

struct AreaPlan {
  const char* tag;
  const char* downlinks;  // empty: none
  const char* flags;
  int files;
};

// Every way of delivery, an area with dupe checks, one without downlinks,
// and one that the scan has to create; the counts are for a node of 300
// received files and shrink with CRASH_FILES.
const AreaPlan kAreas[] = {
    {"ALL", "11 12 13 14", "", 100},  {"FLOWBOX", "11 12", "", 70},
    {"LISTMAIL", "13 14", "", 70},    {"DUPES", "11", "+K", 30},
    {"LOCAL", "", "", 20},
};
const char* const kCreatedArea = "NEWAREA";
constexpr int kCreatedFiles = 10;
constexpr long kPlannedFiles = 300;
// Files of ALL that replace an older copy already filed and forwarded, and
// files of FLOWBOX whose TIC replaces an older file by name.
constexpr int kReplacedCopies = 10;
constexpr int kReplacedByMask = 5;

// Downlinks by address, and how each one's deliveries can be found.
enum class Way { flow, box, tobesent, netmail };
struct Downlink {
  const char* address;
  Way way;
};
const Downlink kDownlinks[] = {{"11", Way::flow}, {"12", Way::box}, {"13", Way::tobesent},
                               {"14", Way::netmail}};

std::string tic_text(const SentFile& file, const std::string& replaces) {
  std::string out = "Area " + file.area + "\r\nFile " + file.name + "\r\nDesc File " + file.name +
                    "\r\nCrc " + crc_text(file.bytes) + "\r\nOrigin 2:5020/1\r\n";
  if (!replaces.empty()) out += "Replaces " + replaces + "\r\n";
  out += "From 2:5020/1\r\nTo 2:5020/100\r\nPath 2:5020/1 1700000000 Tue Nov 14 22:13:20 "
         "2023 UTC\r\nSeenby 2:5020/1\r\nPw SECRET\r\n";
  return out;
}

// The node before the run: areas with older files, indexed as forwarded,
// and the received files with their TICs in the inbound.
class CrashNode {
 public:
  CrashNode() : dir_(root_.file("template")) {
    fs::create_directories(dir_);
    for (const char* sub : {"INBOUND", "OUTBOUND", "NETMAIL", "BINK", "BOXES", "FLAGS"})
      fs::create_directories(file(sub));
    test::write_bytes(file("K-ROV.CTL"), kConfig);
    std::string table;
    for (const AreaPlan& area : kAreas) {
      table += std::string("Path ") + "AREAS/" + area.tag + "/*.*\r\nArea " + area.tag +
               "\r\nUplinks 1\r\n";
      if (*area.downlinks) table += std::string("Downlinks ") + area.downlinks + "\r\n";
      if (*area.flags) table += std::string("Flags ") + area.flags + "\r\n";
      table += "\r\n";
      fs::create_directories(file(std::string("AREAS/") + area.tag));
      tags_.push_back(area.tag);
    }
    test::write_bytes(file("K-ROV.TBL"), table);
    make_files();
    // The older copies are known to the index as forwarded.
    const test::RunResult indexed = test::run_krov(dir_, {"-Index"});
    if (indexed.exit_status != 0) throw std::runtime_error("-Index failed: " + indexed.err);
    write_inbound();
  }

  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  const std::vector<SentFile>& sent() const { return sent_; }
  const std::vector<std::string>& tags() const { return tags_; }
  // Bytes of the files that were in the areas before, by name.
  const std::map<std::string, std::string>& older() const { return older_; }

 private:
  // The files of the plan in a node of CRASH_FILES received files.
  static int scaled(int files) {
    return std::max(1, static_cast<int>(files * setting("CRASH_FILES", 60) / kPlannedFiles));
  }

  std::string random_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random_() & 0xFF);
    return bytes;
  }

  void make_files() {
    int number = 0;
    auto add = [&](const std::string& area, int count) {
      for (int i = 0; i < count; ++i, ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.ZIP", number);
        sent_.push_back({name, area, random_bytes(100 + random_() % 3000)});
      }
    };
    for (const AreaPlan& area : kAreas) add(area.tag, scaled(area.files));
    add(kCreatedArea, scaled(kCreatedFiles));
    // Older copies of the first files of ALL, and the files named by the
    // Replaces lines of FLOWBOX's first files.
    for (int i = 0; i < kReplacedCopies; ++i) {
      const SentFile& copy = sent_[static_cast<std::size_t>(i)];
      older_[copy.name] = random_bytes(500);
      test::write_bytes(file("AREAS/ALL/" + copy.name), older_[copy.name]);
    }
    for (int i = 0; i < kReplacedByMask; ++i) {
      const std::string name = "OLD" + std::to_string(i) + ".ZIP";
      older_[name] = random_bytes(300);
      test::write_bytes(file("AREAS/FLOWBOX/" + name), older_[name]);
    }
  }

  void write_inbound() {
    int in_flowbox = 0;
    for (std::size_t i = 0; i < sent_.size(); ++i) {
      const SentFile& f = sent_[i];
      std::string replaces;
      if (f.area == "FLOWBOX" && in_flowbox < kReplacedByMask) {
        replaces = "OLD" + std::to_string(in_flowbox++) + ".ZIP";
      }
      // The mailer keeps the sender's case of names.
      std::string received = f.name;
      if (i % 3 == 0) received[0] = 'f';
      test::write_bytes(file("INBOUND/" + received), f.bytes);
      char tic[32];
      std::snprintf(tic, sizeof tic, "R%06zu.TIC", i);
      SentFile as_sent = f;
      as_sent.name = received;
      test::write_bytes(file(std::string("INBOUND/") + tic), tic_text(as_sent, replaces));
    }
  }

  test::ScratchDir root_;
  std::string dir_;
  std::mt19937 random_{20261212};
  std::vector<SentFile> sent_;
  std::vector<std::string> tags_;
  std::map<std::string, std::string> older_;
};

// The areas of a K-ROV.TBL: tag (upper case) to directory.
std::map<std::string, std::string> read_area_dirs(const std::string& table) {
  std::map<std::string, std::string> dirs;
  std::string path;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string keyword, value;
    words >> keyword >> value;
    keyword = upper_case(keyword);
    if (keyword == "PATH") path = value.substr(0, value.rfind('/') + 1);
    if (keyword == "AREA") dirs[upper_case(value)] = path;
  }
  return dirs;
}

// What a node holds after a kill and a finished run, measured against what
// was sent. Faults break the promises; litter and late files do not.
struct Findings {
  std::vector<std::string> faults;
  std::vector<std::string> litter;  // temporary files left behind
  int filed = 0;                    // sent files in their area
  int held = 0;                     // sent files still in the inbound with a TIC
  int unforwarded = 0;              // (file, downlink) pairs never handed to the mailer
};

class NodeCheck {
 public:
  NodeCheck(const CrashNode& node, const std::string& dir) : node_(node), dir_(dir) {
    for (const SentFile& f : node.sent()) sent_by_name_[f.name] = &f;
  }

  Findings check() {
    check_table();
    check_received();
    check_outbound();
    check_index();
    return std::move(findings_);
  }

 private:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void fault(const std::string& text) { findings_.faults.push_back(text); }

  void check_table() {
    const std::string table = test::read_bytes(path("K-ROV.TBL"));
    areas_ = read_area_dirs(table);
    for (const std::string& tag : node_.tags())
      if (!areas_.count(tag)) fault("K-ROV.TBL lacks area " + tag);
    if (!areas_.count(kCreatedArea)) fault("K-ROV.TBL lacks the created area");
  }

  // TICs in the inbound, by the upper-cased name of the file they carry.
  std::set<std::string> inbound_tic_files() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(path("INBOUND"))) {
      if (upper_case(e.path().extension().string()) != ".TIC") continue;
      for (const std::string& line : test::crlf_lines(test::read_bytes(e.path().string())))
        if (line.rfind("File ", 0) == 0) names.insert(upper_case(line.substr(5)));
    }
    return names;
  }

  std::string inbound_bytes(const std::string& name, bool& found) const {
    for (const fs::directory_entry& e : fs::directory_iterator(path("INBOUND"))) {
      if (upper_case(e.path().filename().string()) == name) {
        found = true;
        return test::read_bytes(e.path().string());
      }
    }
    found = false;
    return {};
  }

  void check_received() {
    const std::set<std::string> waiting = inbound_tic_files();
    for (const SentFile& f : node_.sent()) {
      const auto area = areas_.find(f.area);
      if (area != areas_.end() && fs::exists(path(area->second + f.name))) {
        if (test::read_bytes(path(area->second + f.name)) != f.bytes) {
          fault(f.name + " in area " + f.area + " differs from what was sent");
        } else {
          ++findings_.filed;
        }
        continue;
      }
      bool found = false;
      const std::string bytes = inbound_bytes(f.name, found);
      if (found && bytes == f.bytes && waiting.count(f.name)) {
        ++findings_.held;
      } else if (found && bytes == f.bytes) {
        fault(f.name + " is in the inbound without its TIC");
      } else {
        fault(f.name + " is lost (neither in area " + f.area + " nor in the inbound)");
      }
    }
    for (const auto& [tag, dir] : areas_) check_area_dir(dir);
  }

  // Nothing in an area directory under a sent or older name but the whole file.
  void check_area_dir(const std::string& dir) {
    if (!fs::is_directory(path(dir))) return;
    for (const fs::directory_entry& e : fs::directory_iterator(path(dir))) {
      const std::string name = e.path().filename().string();
      if (name.find("$$$") != std::string::npos || ends_with(name, "~")) {
        findings_.litter.push_back(dir + name);
        continue;
      }
      if (!is_whole(name, test::read_bytes(e.path().string())) && name != "FILES.BBS")
        fault(dir + name + " is not a whole file of its name");
    }
  }

  bool is_whole(const std::string& name, const std::string& bytes) const {
    const auto sent = sent_by_name_.find(upper_case(name));
    if (sent != sent_by_name_.end() && sent->second->bytes == bytes) return true;
    const auto older = node_.older().find(upper_case(name));
    return older != node_.older().end() && older->second == bytes;
  }

  static bool is_whole_tic(const std::string& bytes) {
    return ends_with(bytes, "\r\n") && bytes.find("\r\nPw ") != std::string::npos &&
           bytes.find("\r\nFile ") != std::string::npos;
  }

  // A path handed to the mailer names a whole file: a TIC complete to its
  // last line, any other file as it was sent.
  void check_handed(const std::string& where, const std::string& handed) {
    const std::string full = handed.empty() || handed[0] == '/' ? handed : path(handed);
    if (!fs::is_regular_file(full)) {
      // A file that the mailer deletes after sending may have gone; the
      // test has no mailer, so nothing may be missing.
      fault(where + " names a missing file " + handed);
      return;
    }
    const std::string bytes = test::read_bytes(full);
    const std::string name = fs::path(handed).filename().string();
    if (upper_case(fs::path(handed).extension().string()) == ".TIC") {
      if (!is_whole_tic(bytes)) fault(where + " names a partial TIC " + handed);
      return;
    }
    if (!is_whole(name, bytes)) fault(where + " names a partial file " + handed);
    handed_[where].insert(upper_case(name));
  }

  void check_list_file(const std::string& where, const std::string& file) {
    const std::string text = test::read_bytes(file);
    if (!text.empty() && !ends_with(text, "\r\n")) fault(where + " ends within a line");
    for (std::string line : test::crlf_lines(text)) {
      if (!line.empty() && (line[0] == '^' || line[0] == '#')) line.erase(0, 1);
      if (!line.empty()) check_handed(where, line);
    }
  }

  void check_outbound() {
    // Flow files of the downlink with flow files.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path("BINK"))) {
      if (!e.is_regular_file()) continue;
      const std::string ext = upper_case(e.path().extension().string());
      if (ext == ".FLO" || ext == ".DLO" || ext == ".HLO") check_list_file("11", e.path());
    }
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path("BOXES"))) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      const std::string box = e.path().parent_path().filename().string();
      if (name == "TOBESENT.$$$") {
        check_list_file("13", e.path());
      } else if (name.find("$$$") != std::string::npos) {
        findings_.litter.push_back("BOXES/" + box + "/" + name);
      } else {
        check_handed("12", e.path().string());
      }
    }
    for (const fs::directory_entry& e : fs::directory_iterator(path("NETMAIL"))) {
      if (upper_case(e.path().extension().string()) != ".MSG") {
        findings_.litter.push_back("NETMAIL/" + e.path().filename().string());
        continue;
      }
      const std::string bytes = test::read_bytes(e.path().string());
      const auto header = parse_message_header(bytes);
      if (!header || !ends_with(bytes, std::string(1, '\0'))) {
        fault("NETMAIL/" + e.path().filename().string() + " is not a whole message");
        continue;
      }
      if (header->dest.node == 14) check_handed("14", header->subject);
    }
    count_unforwarded();
  }

  // Each file filed into an area with downlinks reached each downlink, or
  // still waits for the toss: its index record names a kept TIC in TICS
  // that names the file. A kept TIC that no record names sends nothing.
  void count_unforwarded() {
    std::map<std::uint32_t, std::uint32_t> tic_of_key;
    for (const IndexRecord& r : test::index_records(test::read_bytes(path("K-ROV.BIN"))))
      if (!tic_of_key.count(r.name_key)) tic_of_key[r.name_key] = r.tic_number;
    std::map<std::uint32_t, std::string> kept;  // TIC number -> the file it names
    if (fs::is_directory(path("TICS")))
    for (const fs::directory_entry& e : fs::directory_iterator(path("TICS"))) {
      const std::uint32_t number =
          static_cast<std::uint32_t>(std::strtoul(e.path().stem().string().c_str(), nullptr, 16));
      for (const std::string& line : test::crlf_lines(test::read_bytes(e.path().string())))
        if (line.rfind("File ", 0) == 0) kept[number] = upper_case(line.substr(5));
    }
    std::map<std::string, std::vector<std::string>> downlinks;
    for (const AreaPlan& area : kAreas) {
      std::istringstream words(area.downlinks);
      for (std::string d; words >> d;) downlinks[area.tag].push_back(d);
    }
    downlinks[kCreatedArea] = {"11"};
    for (const SentFile& f : node_.sent()) {
      const auto area = areas_.find(f.area);
      if (area == areas_.end() || !fs::exists(path(area->second + f.name))) continue;
      const auto record = tic_of_key.find(index_name_key(area->second + f.name));
      if (record != tic_of_key.end() && record->second != 0) {
        const auto tic = kept.find(record->second);
        if (tic != kept.end() && tic->second == f.name) continue;
      }
      for (const std::string& d : downlinks[f.area])
        if (!handed_[d].count(f.name)) ++findings_.unforwarded;
    }
  }

  void check_index() {
    const auto size = fs::file_size(path("K-ROV.BIN"));
    if (size % 16 != 0) fault("K-ROV.BIN of " + std::to_string(size) + " bytes after the run");
  }

  const CrashNode& node_;
  std::string dir_;
  std::map<std::string, const SentFile*> sent_by_name_;
  std::map<std::string, std::string> areas_;
  std::map<std::string, std::set<std::string>> handed_;  // by downlink, file names
  Findings findings_;
};


// "rename INBOUND/F0001.ZIP" -> "rename INBOUND/file": the call, the
// directory it works in and the kind of file.
std::string kill_class(const std::string& killed_at) {
  const std::size_t blank = killed_at.find(' ');
  std::string what = killed_at.substr(blank + 1);
  if (what.rfind("./", 0) == 0) what.erase(0, 2);
  const std::size_t slash = what.find('/');
  if (slash != std::string::npos) {
    const std::string rest = upper_case(what.substr(slash + 1));
    what = what.substr(0, slash);
    if (rest.find("FILES.B") != std::string::npos) what += "/file list";
    else if (rest.find("TEMPTEMP.$$$") != std::string::npos) what += "/guard";
    else if (rest.find("$$$") != std::string::npos) what += "/temporary";
    else if (ends_with(rest, ".TIC")) what += "/TIC";
    else if (ends_with(rest, "LO")) what += "/flow file";
    else if (ends_with(rest, ".MSG")) what += "/message";
    else if (!rest.empty()) what += "/file";
  }
  return killed_at.substr(0, blank) + " " + what;
}

std::string first_faults(const std::vector<std::string>& faults) {
  std::string text;
  for (std::size_t i = 0; i < faults.size() && i < 4; ++i) text += "\n  " + faults[i];
  if (faults.size() > 4) text += "\n  and " + std::to_string(faults.size() - 4) + " more";
  return text;
}

struct PointResult {
  std::string killed_at;
  int filed_at_kill = 0;  // sent files in their area when the run died
  bool index_cured = false;
  Findings findings;
};

class CrashSafety : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { node_ = new CrashNode(); }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }

  // A fresh copy of the node, killed before the chosen changing call, then
  // run again to its end.
  PointResult crash_at(const test::KillAt& at) {
    test::ScratchDir scratch;
    const std::string dir = scratch.file("node");
    platform::run_command("cp -a '" + node_->dir() + "' '" + dir + "'");
    PointResult result;
    const test::TracedRun killed =
        test::run_traced(dir, "./k-rov", {"-Scan", "-Toss"}, at);
    if (!killed.killed) {
      result.findings.faults.push_back("not killed at call " + std::to_string(at.nth) + " " +
                                       at.call);
      return result;
    }
    result.killed_at = killed.killed_at;
    result.filed_at_kill = filed_files(dir);
    const std::string table = test::read_bytes(dir + "/K-ROV.TBL");
    const auto areas = read_area_dirs(table);
    for (const std::string& tag : node_->tags())
      if (!areas.count(tag))
        result.findings.faults.push_back("K-ROV.TBL after the kill lacks area " + tag);

    test::RunResult again = test::run_krov(dir, {"-Scan", "-Toss"});
    if (again.exit_status == 1 && again.err.find("Indexing areas is needed") != std::string::npos) {
      result.index_cured = true;
      const test::RunResult cure = test::run_krov(dir, {"-Index"});
      if (cure.exit_status != 0) result.findings.faults.push_back("-Index failed: " + cure.err);
      again = test::run_krov(dir, {"-Scan", "-Toss"});
    }
    if (again.exit_status != 0)
      result.findings.faults.push_back("the run after the kill ended with " +
                                       std::to_string(again.exit_status) + ": " + again.err);
    Findings found = NodeCheck(*node_, dir).check();
    found.faults.insert(found.faults.begin(), result.findings.faults.begin(),
                        result.findings.faults.end());
    result.findings = std::move(found);
    return result;
  }

  // The sent files in an area directory of the node's own table, or in the
  // directory of the area the scan creates.
  static int filed_files(const std::string& dir) {
    int filed = 0;
    for (const SentFile& f : node_->sent()) {
      const std::string area = f.area == kCreatedArea ? "NEWAREAS/" + f.area : "AREAS/" + f.area;
      if (fs::exists(dir + "/" + area + "/" + f.name)) ++filed;
    }
    return filed;
  }

  // The number of the first changing call of a whole run that starts with
  // `call`: where a phase of the run begins.
  static long first_call(const std::string& call) {
    test::ScratchDir scratch;
    const std::string dir = scratch.file("node");
    platform::run_command("cp -a '" + node_->dir() + "' '" + dir + "'");
    const test::TracedRun run = test::run_traced(dir, "./k-rov", {"-Scan", "-Toss"}, {0, call});
    return run.killed ? run.changing_calls + 1 : 0;
  }

  static CrashNode* node_;
};

CrashNode* CrashSafety::node_ = nullptr;

TEST_F(CrashSafety, AWholeRunLosesNothing) {
  test::ScratchDir scratch;
  const std::string dir = scratch.file("node");
  platform::run_command("cp -a '" + node_->dir() + "' '" + dir + "'");
  const test::TracedRun whole = test::run_traced(dir, "./k-rov", {"-Scan", "-Toss"}, {});
  ASSERT_TRUE(whole.started) << "cannot trace k-rov (ptrace refused?)";
  EXPECT_EQ(whole.exit_status, 0);
  const Findings found = NodeCheck(*node_, dir).check();
  EXPECT_TRUE(found.faults.empty()) << found.faults.front();
  EXPECT_EQ(found.filed, static_cast<int>(node_->sent().size()));
  EXPECT_EQ(found.unforwarded, 0);
  EXPECT_TRUE(found.litter.empty());
}

// Steps where a kill once lost or spoilt something, each met by a kill
// before the first call of its kind.
TEST_F(CrashSafety, AKillAtAStepThatOnceLostSomethingLosesNothing) {
  const char* const steps[] = {
      // The toss has begun: the scan filed files into the area it created.
      "write BINK/",
      // A netmail attach message is being written.
      "write NETMAIL/",
      // The first file is in its area and its index record made; its TIC
      // is still in the inbound.
      "unlink INBOUND/",
      // A file has reached its first downlink, the flow file one, and is
      // about to be copied into the next one's box.
      "create BOXES/024SS00C.00/.KRBX",
      // A file is half copied into a box under the temporary name.
      "write BOXES/024SS00C.00/.KRBX",
      // The first file's index record is being written: once the record
      // came after the file's move into its area, and a kill here left the
      // file filed but never forwarded.
      "write K-ROV.BIN",
      // The record is written, the file not yet moved: the next scan files
      // it again, and its own record does not make it a dupe.
      "rename INBOUND/F",
  };
  for (const char* step : steps) {
    const PointResult result = crash_at({0, step});
    EXPECT_TRUE(result.findings.faults.empty())
        << "killed before " << step << ": " << first_faults(result.findings.faults);
    EXPECT_EQ(result.findings.unforwarded, 0) << "killed before " << step;
    for (const std::string& left : result.findings.litter)
      EXPECT_NE(left.rfind("BOXES/", 0), 0u) << "killed before " << step << ": " << left;
  }
}

TEST_F(CrashSafety, AKillAtAnyChangingCallLosesNothing) {
  test::ScratchDir scratch;
  const std::string dir = scratch.file("node");
  platform::run_command("cp -a '" + node_->dir() + "' '" + dir + "'");
  const test::TracedRun whole = test::run_traced(dir, "./k-rov", {"-Scan", "-Toss"}, {});
  ASSERT_TRUE(whole.started) << "cannot trace k-rov (ptrace refused?)";
  const long calls = whole.changing_calls;
  ASSERT_GT(calls, 0);
  const long points = std::min(setting("CRASH_POINTS", 24), calls);
  std::vector<long> at(static_cast<std::size_t>(points));
  for (long k = 0; k < points; ++k)
    at[static_cast<std::size_t>(k)] = points == 1 ? 1 : 1 + k * (calls - 1) / (points - 1);
  // CRASH_AT=n,m,... takes those points alone, to look at one again.
  if (const char* chosen = std::getenv("CRASH_AT")) {
    at.clear();
    std::istringstream list(chosen);
    for (std::string n; std::getline(list, n, ',');) at.push_back(std::atol(n.c_str()));
  }

  // Points are independent, each on its own copy: CRASH_JOBS of them at once.
  std::vector<PointResult> results(at.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (long j = 0; j < setting("CRASH_JOBS", 1); ++j) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < at.size();) {
        results[i] = crash_at({at[i], ""});
        // A long run shows that it is getting on.
        if ((i + 1) % 50 == 0) std::fprintf(stderr, "  %zu of %zu points\n", i + 1, at.size());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  // The toss begins with the first TIC it writes for a downlink.
  const long toss_begins = first_call("create OUTBOUND/");
  std::map<std::string, int> classes, phases;
  std::map<int, int> filed_at_kill;
  int cured = 0, faulty = 0, unforwarded_points = 0, littered = 0;
  long unforwarded = 0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const PointResult& result = results[i];
    if (std::getenv("CRASH_AT")) std::printf("point %ld: %s\n", at[i], result.killed_at.c_str());
    ++classes[kill_class(result.killed_at)];
    ++phases[at[i] < toss_begins ? "start and scan" : "toss and end"];
    ++filed_at_kill[result.filed_at_kill * 10 / static_cast<int>(node_->sent().size())];
    if (result.index_cured) ++cured;
    if (!result.findings.litter.empty()) ++littered;
    if (result.findings.unforwarded) ++unforwarded_points;
    unforwarded += result.findings.unforwarded;
    if (!result.findings.faults.empty()) {
      ++faulty;
      ADD_FAILURE() << "killed before call " << at[i] << " of " << calls << " ("
                    << result.killed_at << "): " << first_faults(result.findings.faults);
    }
  }
  std::ostringstream summary;
  summary << at.size() << " kill points over " << calls << " changing calls; " << faulty
          << " with faults, " << cured << " needed -Index, " << littered
          << " left temporary files, " << unforwarded_points << " left " << unforwarded
          << " (file, downlink) pairs unforwarded.\nPhases (the toss from call " << toss_begins
          << "):";
  for (const auto& [phase, count] : phases) summary << " " << count << " " << phase << ";";
  summary << "\nFiled when killed, in tenths of the " << node_->sent().size() << " files:";
  for (const auto& [tenth, count] : filed_at_kill) summary << " " << tenth << ":" << count;
  summary << "\nKilled before:\n";
  for (const auto& [what, count] : classes) summary << "  " << count << "  " << what << "\n";
  std::printf("%s", summary.str().c_str());
}

}  // namespace
}  // namespace krov
