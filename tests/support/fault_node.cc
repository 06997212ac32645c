/*
 * Builds a K-Rov node in a scratch directory. It writes a configuration with one uplink and four
 * downlinks, an area table, three received files with their TICs in the inbound, a sysop's file
 * already in an area, and a netmail request. run starts K-Rov there on a chosen Disk.
 * mailer_sends_all stands in for a mailer: it notes what was handed out and then clears the
 * outbound. run_process_ends makes this process's busy flags look as if their owner had gone.
 * check walks what the runs left behind, using collect_handed, and returns every inconsistency it
 * finds as text.
 */
#include "support/fault_node.h"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/driver.h"
#include "areas/index_record.h"
#include "core/ascii_case.h"
#include "core/crc32.h"
#include "netmail/stored_message.h"
#include "platform/process.h"
#include "support/robot_node.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov::test {
namespace {

namespace fs = std::filesystem;

// A file the node receives or holds, given by its name, area tag and exact contents.
struct Received {
  const char* name;
  const char* area;
  const char* bytes;
};

// The first letter of each name is the stem of its TIC (A.TIC and so on). C.ZIP is the only file
// in PASS.
const Received kReceived[] = {
    {"A.ZIP", "FILES", "First received file\r\n"},
    {"B.ZIP", "FILES", "Second received file, a little longer than the first\r\n"},
    {"C.ZIP", "PASS", "A file only passing through\r\n"},
};
const Received kPutFile = {"PUT.ZIP", "FILES", "The sysop's own file\r\n"};

// Downlinks by node number (net 5020), one for each way of delivery.
constexpr int kFlow = 11, kBox = 12, kList = 13, kMail = 14;
// This matches the Downlinks lines of the K-ROV.TBL written in the constructor: FILES goes to all
// four downlinks, PASS only to 11 and 14.
const std::map<std::string, std::vector<int>> kDownlinksOf = {
    {"FILES", {kFlow, kBox, kList, kMail}}, {"PASS", {kFlow, kMail}}};

// These are attribute bits tested on parsed headers. A file attach hands the file named in its
// subject to a downlink. The received bit is how check sees that the request was answered.
constexpr std::uint16_t kFileAttach = 0x0010;
constexpr std::uint16_t kReceivedFlag = 0x0004;
// The request is stored relative to the node directory.
const char* const kRequest = "NETMAIL/1.msg";
// This name is skipped when boxes are scanned.
const char* const kLongNameProbe = "$$$$$$$$X.TMP";

// Gives the CRC as eight upper-case hex digits, the form written into the TIC Crc lines.
std::string crc_text(const std::string& bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32_string(bytes)));
  return hex;
}

// Matches names without regard to case, first against the received files and then against the put
// file. Any other name gives nullptr.
const Received* source_named(const std::string& name) {
  for (const Received& r : kReceived)
    if (upper_case(name) == r.name) return &r;
  return upper_case(name) == kPutFile.name ? &kPutFile : nullptr;
}

bool is_tic_name(const std::string& name) { return upper_case(name).ends_with(".TIC"); }

// A TIC counts as whole when it ends with CR LF and still contains a File line.
bool whole_tic(const std::string& bytes) {
  return bytes.ends_with("\r\n") && bytes.find("File ") != std::string::npos;
}

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// A sweep makes hundreds of whole runs, each of which syncs: on a memory
// file system that costs nothing, and the power-cut disk keeps track of
// what a sync made durable by itself.
std::string scratch_parent() {
  // The error_code overload keeps a missing /dev/shm from throwing.
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? "/dev/shm" : "";
}

}  // namespace

FaultNode::FaultNode() : dir_(scratch_parent()) {
  // path() ends with a separator, since subdirectory names are appended to it directly.
  const std::string d = path();
  for (const char* sub : {"INBOUND", "OUTBOUND", "BINK", "BOXES", "FLAGS", "NETMAIL", "AREAS",
                          "AREAS/FILES", "AREAS/PASS"})
    fs::create_directories(d + sub);
  // The uplink 5020/1 uses the password SECRET. Downlinks 11 to 14 carry +I, +B, +X or no flag,
  // matching kFlow, kBox, kList and kMail in collect_handed.
  write_bytes(d + "K-ROV.CTL",
              "ADDRESS 2:5020/100\r\nINBOUND " + d + "INBOUND/\r\nOutBOUND " + d +
                  "OUTBOUND/\r\nBinkOutBOUND " + d + "BINK/\r\nFileBoxes " + d +
                  "BOXES/\r\nFlagsDir " + d + "FLAGS/\r\nMAIL_IN " + d + "NETMAIL/\r\nMAIL_OUT " +
                  d + "NETMAIL/\r\nLogName " + d +
                  "K-ROV.LOG\r\nFileList FILES.BBS\r\nFileListFormat ~12N ~D\r\n"
                  "WaitPrompt 0\r\n"
                  "Node 2:5020/1 SECRET A\r\nNode 2:5020/11 FLOWPW A +I\r\n"
                  "Node 2:5020/12 BOXPW A +B\r\nNode 2:5020/13 LISTPW A +X\r\n"
                  "Node 2:5020/14 MAILPW A\r\n");
  // PASS first, so that sorting has work.
  write_bytes(d + "K-ROV.TBL", "Path " + d +
                                   "AREAS/PASS/*.*\r\nArea PASS\r\nUplinks 2:5020/1\r\n"
                                   "Downlinks 2:5020/11 2:5020/14\r\nFlags +G\r\n\r\nPath " +
                                   d +
                                   "AREAS/FILES/*.*\r\nArea FILES\r\nUplinks 2:5020/1\r\n"
                                   "Downlinks 2:5020/11 2:5020/12 2:5020/13 2:5020/14\r\n");
  // Each TIC comes from the uplink with the right password and CRC. For example, A.ZIP gets A.TIC
  // with Area FILES, Desc File A and the CRC of its bytes.
  for (const Received& r : kReceived) {
    const std::string stem = std::string(r.name).substr(0, 1);
    write_bytes(d + "INBOUND/" + r.name, r.bytes);
    write_bytes(d + "INBOUND/" + stem + ".TIC",
                std::string("Area ") + r.area + "\r\nFile " + r.name + "\r\nDesc File " + stem +
                    "\r\nCrc " + crc_text(r.bytes) +
                    "\r\nFrom 2:5020/1\r\nOrigin 2:5020/1\r\nPw SECRET\r\n");
  }
  // The sysop's file starts inside the FILES area and not in the inbound.
  write_bytes(d + "AREAS/FILES/" + kPutFile.name, kPutFile.bytes);
  // This is a request from 5020/12, with its box password as the subject and %LIST as the text.
  StoredMessage request;
  request.subject = "BOXPW";
  request.orig_node = kBox;
  request.text = "%LIST\r";
  write_bytes(d + kRequest, message_bytes(request));
}

std::string FaultNode::log() const { return read_bytes(file("K-ROV.LOG")); }

int FaultNode::run(const std::vector<std::string>& switches, platform::Disk& disk) {
  std::vector<std::string> argv{file("k-rov")};
  argv.insert(argv.end(), switches.begin(), switches.end());
  // From the node directory, as a mailer starts K-Rov: the robot's working
  // files (REPORT.TMP ...) are made there, not where tests running beside
  // this one make theirs.
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back after the run.
  fs::current_path(dir_.path());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = krov::run_krov(argv, disk, real_clock());
  static_cast<void>(::testing::internal::GetCapturedStderr());
  static_cast<void>(::testing::internal::GetCapturedStdout());
  fs::current_path(before);
  return status;
}

FaultNode::Handed FaultNode::collect_handed(std::vector<std::string>& faults, bool passed) const {
  Handed handed;
  // Records which downlink has been handed a file. A missing target is a fault, except for C.ZIP
  // when `passed` is true. A TIC only has to be whole, while any other file must be a known source
  // with identical bytes. TICs are checked but never put in the handed sets.
  auto hand = [&](int downlink, const std::string& where, const std::string& target) {
    const std::string name = file_name(target);
    if (!fs::is_regular_file(target)) {
      if (!(passed && upper_case(name) == "C.ZIP"))
        faults.push_back(where + " names a missing file " + target);
      return;
    }
    const std::string bytes = read_bytes(target);
    const Received* source = source_named(name);
    if (is_tic_name(name) ? !whole_tic(bytes) : (!source || bytes != source->bytes)) {
      faults.push_back(where + " names a partial or unknown file " + target);
      return;
    }
    if (!is_tic_name(name)) handed[downlink].insert(upper_case(name));
  };
  auto hand_list = [&](int downlink, const std::string& list) {
    const std::string text = read_bytes(list);
    if (!text.empty() && !text.ends_with("\r\n")) faults.push_back(list + " ends within a line");
    for (std::string line : crlf_lines(text)) {
      // A single leading ^, # or ~ mark is removed before the rest of the line is read as a path.
      if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
      if (!line.empty()) hand(downlink, list, line);
    }
  };
  // Every .FLO, .DLO and .HLO list in BINK counts for the flow downlink, and any .BSY still
  // present is a fault.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(file("BINK"))) {
    if (!e.is_regular_file()) continue;
    const std::string ext = upper_case(e.path().extension().string());
    if (ext == ".FLO" || ext == ".DLO" || ext == ".HLO") hand_list(kFlow, e.path().string());
    if (ext == ".BSY") faults.push_back("busy flag left: " + e.path().string());
  }
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(file("BOXES"))) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    const std::string box = e.path().parent_path().filename().string();
    // A box whose directory name contains 5020.13 belongs to the list downlink, and every other
    // box to the box downlink.
    const int downlink = box.find("5020.13") != std::string::npos ? kList : kBox;
    // TOBESENT.$$$ is read as the list downlink's file list. It is tested before the generic $
    // rule, which would otherwise call it a temporary file.
    if (name == "TOBESENT.$$$") {
      hand_list(kList, e.path().string());
    } else if (name == kLongNameProbe) {
      continue;  // left by a probe that could not delete it; harmless by design
    } else if (name.find('$') != std::string::npos || name.ends_with("~")) {
      faults.push_back("temporary file left in a box: " + e.path().string());
    } else {
      hand(downlink, "box", e.path().string());
    }
  }
  for (const fs::directory_entry& e : fs::directory_iterator(file("NETMAIL"))) {
    const std::string bytes = read_bytes(e.path().string());
    const auto header = parse_message_header(bytes);
    // A message counts as whole only if its header parses and its last byte is a NUL.
    if (!header || !bytes.ends_with(std::string(1, '\0'))) {
      faults.push_back("not a whole message: " + e.path().string());
      continue;
    }
    // The attach's destination node picks the downlink, and its subject is the path of the file
    // handed over.
    if (header->attribute & kFileAttach) hand(header->dest.node, "attach", header->subject);
  }
  return handed;
}

void FaultNode::run_process_ends() {
  const std::string ours = std::to_string(platform::current_process_id());
  const std::string gone = "2147483647";  // above any process id
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(file("BINK"))) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file()) continue;
    // A flag whose whole content is this process id followed by " K-Rov\r\n" is rewritten with the
    // gone id, so the next run finds a flag whose process has ended.
    if (upper_case(name).ends_with(".BSY") && read_bytes(e.path().string()) == ours + " K-Rov\r\n")
      write_bytes(e.path().string(), gone + " K-Rov\r\n");  // every name of the file
    // The KRBSY marker is renamed from this process id to the gone id for the same reason.
    if (name == "KRBSY" + ours + ".$$$")
      fs::rename(e.path(), e.path().parent_path() / ("KRBSY" + gone + ".$$$"));
  }
}

void FaultNode::mailer_sends_all() {
  // Faults are not wanted here, and `passed` is false, so a missing C.ZIP is simply not counted.
  std::vector<std::string> ignored;
  for (const auto& [downlink, names] : collect_handed(ignored, false))
    sent_by_mailer_[downlink].insert(names.begin(), names.end());
  for (const char* dir : {"BINK", "BOXES"})
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(file(dir))) {
      if (!e.is_regular_file()) continue;
      const std::string ext = upper_case(e.path().extension().string());
      // Lists and $$$ files are emptied rather than removed, and everything else in BINK and BOXES
      // is deleted, as if the mailer had sent it.
      if (ext == ".FLO" || ext == ".DLO" || ext == ".HLO" || ext == ".$$$")
        write_bytes(e.path().string(), "");
      else
        fs::remove(e.path());
    }
  for (const fs::directory_entry& e : fs::directory_iterator(file("OUTBOUND")))
    if (e.is_regular_file()) fs::remove(e.path());
  // An attach is deleted once its file counts as sent, but other netmail stays.
  for (const fs::directory_entry& e : fs::directory_iterator(file("NETMAIL"))) {
    const auto header = parse_message_header(read_bytes(e.path().string()));
    if (header && (header->attribute & kFileAttach)) fs::remove(e.path());
  }
}

std::vector<std::string> FaultNode::check(bool put, bool passed) const {
  std::vector<std::string> faults;
  Handed handed = collect_handed(faults, passed);
  // Files taken by earlier mailer rounds still count as handed, even though the outbound no longer
  // shows them.
  for (const auto& [downlink, names] : sent_by_mailer_)
    handed[downlink].insert(names.begin(), names.end());

  const std::string table = read_bytes(file("K-ROV.TBL"));
  // The table has to keep its closing EOF line and end with CR LF.
  if (table.find("EOF K-Rov.tbl") == std::string::npos || !table.ends_with("\r\n"))
    faults.push_back("K-ROV.TBL is not whole");
  // The index has to be a whole number of records long.
  if (fs::file_size(file("K-ROV.BIN")) % kIndexRecordSize != 0)
    faults.push_back("K-ROV.BIN ends within a record");

  std::vector<Received> due(std::begin(kReceived), std::end(kReceived));
  if (put) due.push_back(kPutFile);
  for (const Received& r : due) {
    const std::string in_area = file(std::string("AREAS/") + r.area + "/" + r.name);
    const bool gone_through = passed && std::string(r.area) == "PASS";
    // There are three cases. A file in its area must match its source. A file still in the
    // inbound, or a file that is gone without having passed through PASS, is a fault, and the
    // downlink check is then skipped. A PASS file that is gone after passing through is still
    // checked for being handed.
    if (fs::exists(in_area)) {
      if (read_bytes(in_area) != r.bytes) faults.push_back(in_area + " differs from its source");
    } else if (fs::exists(file(std::string("INBOUND/") + r.name))) {
      faults.push_back(std::string(r.name) + " still waits in the inbound after a clean run");
      continue;
    } else if (!gone_through) {
      faults.push_back(std::string(r.name) + " is lost");
      continue;
    }
    // For example, B.ZIP must be in the handed sets of 11, 12, 13 and 14, while C.ZIP only has to
    // be in those of 11 and 14.
    for (int downlink : kDownlinksOf.at(r.area))
      if (!handed[downlink].count(r.name))
        faults.push_back(std::string(r.name) + " never handed to 2:5020/" +
                         std::to_string(downlink));
  }
  for (const char* area : {"AREAS/FILES", "AREAS/PASS"})
    for (const fs::directory_entry& e : fs::directory_iterator(file(area))) {
      const std::string name = e.path().filename().string();
      const std::string bytes = read_bytes(e.path().string());
      const Received* source = source_named(name);
      if (name.ends_with("~")) continue;  // a list's temporary copy, rewritten by its next change
      // FILES.BBS is only checked for ending on a whole line. Every other name must be a known
      // source with the same bytes.
      if (name == "FILES.BBS") {
        if (!bytes.empty() && !bytes.ends_with("\r\n"))
          faults.push_back(e.path().string() + " ends within a line");
      } else if (!source || bytes != source->bytes) {
        faults.push_back("unknown or partial file in an area: " + e.path().string());
      }
    }
  for (const fs::directory_entry& e : fs::directory_iterator(file("OUTBOUND"))) {
    const std::string name = e.path().filename().string();
    // In OUTBOUND, a name starting with a dot and ending in .$$$ is an unfinished TIC.
    if (name.starts_with(".") && name.ends_with(".$$$"))
      faults.push_back("unfinished TIC left in OUTBOUND: " + e.path().string());
  }
  if (fs::exists(file("DELAYED")) && !fs::is_empty(file("DELAYED")))
    faults.push_back("files still held in DELAYED after a clean run");

  // The request may be gone, but if it is still there it must carry the received bit.
  if (fs::exists(file(kRequest))) {
    const auto header = parse_message_header(read_bytes(file(kRequest)));
    if (!header || !(header->attribute & kReceivedFlag))
      faults.push_back("the request is unanswered");
  }
  int replies = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(file("NETMAIL"))) {
    const auto header = parse_message_header(read_bytes(e.path().string()));
    // A reply is any message to node 12 that is not a file attach, and at least one is required.
    if (header && header->dest.node == kBox && !(header->attribute & kFileAttach)) ++replies;
  }
  if (replies == 0) faults.push_back("no reply to the request");
  return faults;
}

}  // namespace krov::test
