// Every mode of a run on a small node, once per call that changes the disk:
// that call failing with ENOSPC, then with EIO, and the power cut at it.
// After each fault the same switches run again on the plain disk, then a
// -Scan -Toss -Mgr; the node must then hold every received file, every
// downlink must have been handed every file due to it, nothing partial may
// stand under a real name, and the request must be answered. A failed call
// that left no " ? " line in the log is listed in the output, not failed:
// many are results rightly passed over (the log itself, a probe, a clean-up
// that the next run repeats), and the list shows the rest; those that
// kMustLog names fail the sweep.
//
// Every call that changes the disk or syncs it is a failed-call point;
// every change counted by the power-cut disk is a power-cut point. `make
// test` tries every 7th point; FAULT_POINTS=all (make crash-test) tries them
// all. Each mode prints the points tried and the faults found.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_disk.h"
#include "support/fault_node.h"
#include "support/power_cut_disk.h"
#include "support/test_disk.h"

namespace krov::test {
namespace {

struct Mode {
  const char* name;
  std::vector<std::vector<std::string>> before;  // runs on the plain disk first
  std::vector<std::string> switches;
  bool mailer_sends = false;  // the mailer sends everything before the run
};

const std::vector<std::string> kSettle{"-Scan", "-Toss", "-Mgr"};
const std::vector<std::string> kPut{"-Put", "PUT.ZIP", "-DThe_sysop's_file", "-EFILES"};

// Start-up and shut-down run in every run; -Debug alone runs nothing else.
const Mode kModes[] = {
    {"StartAndEnd", {}, {"-Debug"}},
    {"Scan", {}, {"-Scan"}},
    {"Toss", {{"-Scan"}}, {"-Toss"}},
    {"Put", {}, kPut},
    {"Mgr", {}, {"-Mgr"}},
    {"Pass", {{"-Scan", "-Toss"}}, {"-Pass"}, true},
    {"Index", {{"-Scan", "-Toss"}}, {"-Index"}},
    {"Sort", {{"-Scan"}}, {"-Sort"}},
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

bool is_put(const Mode& mode) { return mode.switches == kPut; }
bool is_pass(const Mode& mode) { return std::string(mode.name) == "Pass"; }

bool all_points() {
  const char* points = std::getenv("FAULT_POINTS");
  return points && std::strcmp(points, "all") == 0;
}

const char* kind_name(DiskCall kind) {
  static const char* const names[] = {
      "open",       "read",        "write",  "seek", "truncate",      "sync",
      "stat",       "list",        "make_dir", "remove_dir", "remove_file", "rename",
      "link",       "set_read_only", "set_mtime", "free_bytes"};
  return names[static_cast<int>(kind)];
}

// A node made ready for the mode's run; the log's length before it.
struct Prepared {
  FaultNode node;
  std::size_t log_before = 0;
};

void prepare(const Mode& mode, Prepared& p) {
  for (const auto& switches : mode.before) p.node.run(switches, real_disk());
  if (mode.mailer_sends) p.node.mailer_sends_all();
  p.log_before = p.node.log().size();
}

std::vector<std::string> recover_and_check(const Mode& mode, FaultNode& node) {
  node.run_process_ends();
  node.run(mode.switches, real_disk());
  node.run(kSettle, real_disk());
  return node.check(is_put(mode), is_pass(mode));
}

// Failed calls that must leave a " ? " line in the log: the call and the
// path it was made on, by a part within it and its end.
struct MustLog {
  DiskCall kind;
  const char* within;
  const char* end;
};
const MustLog kMustLog[] = {
    {DiskCall::open, "/", "/K-ROV.STA"},
    {DiskCall::open, "/AREAS/", "/FILES.BBS"},
    {DiskCall::write, "/AREAS/", "/FILES.BBS"},
    {DiskCall::open, "/BOXES/", "/TOBESENT.$$$"},
    {DiskCall::open, "", "REPORT.TMP"},
    {DiskCall::open, "", "QUERY.TMP"},
    {DiskCall::remove_file, "/NETMAIL/", "/1.msg"},  // the request, answered
    {DiskCall::open, "/", "/PASSTH.BI$"},
    {DiskCall::remove_file, "/AREAS/PASS/", "/C.ZIP"},  // a file passed through
    {DiskCall::rename, "/BOXES/", ".TIC.$$$"},         // a TIC's move into a box
    {DiskCall::rename, "/BOXES/", ".TIC"},             // its real name there
};

bool must_log(const FailingDisk::Call& call) {
  for (const MustLog& must : kMustLog)
    if (call.kind == must.kind && call.path.find(must.within) != std::string::npos &&
        call.path.ends_with(must.end))
      return true;
  return false;
}

// Faults that power cuts find and that are not mended yet: counted and
// printed, not failed. Any other fault fails the sweep. None is open now.
struct KnownOpen {
  const char* mode;
  const char* part;  // a fault holding both parts
  const char* other_part;
};
const std::vector<KnownOpen> kKnownOpen;

bool known_open(const Mode& mode, const std::string& fault) {
  for (const KnownOpen& open : kKnownOpen)
    if (std::string(mode.name) == open.mode && fault.find(open.part) != std::string::npos &&
        fault.find(open.other_part) != std::string::npos)
      return true;
  return false;
}

class FaultSweep : public ::testing::TestWithParam<Mode> {
 protected:
  void found(const std::string& point, const std::vector<std::string>& faults, bool power_cut) {
    std::string text, open_text;
    for (const std::string& f : faults)
      (power_cut && known_open(GetParam(), f) ? open_text : text) += "\n  " + f;
    if (!text.empty()) {
      ++faults_found_;
      ADD_FAILURE() << GetParam().name << " " << point << ":" << text;
    } else if (!open_text.empty()) {
      ++known_open_;
      std::printf("    known open: %s:%s\n", point.c_str(), open_text.c_str());
    }
  }
  int faults_found_ = 0;
  int known_open_ = 0;
};

TEST_P(FaultSweep, EveryPointLeavesTheNodeWhole) {
  const Mode& mode = GetParam();
  // The clean run: its calls that change the disk or sync it, and its
  // changes as the power-cut disk counts them.
  std::vector<FailingDisk::Call> points;
  long changes = 0;
  {
    Prepared p;
    prepare(mode, p);
    PowerCutDisk counting(real_disk(), 0);
    FailingDisk recording(counting);
    recording.record_calls();
    p.node.run(mode.switches, recording);
    for (const FailingDisk::Call& call : recording.calls())
      if (call.changes || call.kind == DiskCall::sync) points.push_back(call);
    changes = static_cast<long>(counting.changes().size());
    ASSERT_GT(changes, 0);
    p.node.run(kSettle, real_disk());
    ASSERT_EQ(p.node.check(is_put(mode), is_pass(mode)), std::vector<std::string>{})
        << "the clean run";
  }
  const std::size_t step = all_points() ? 1 : 7;

  int failed_tried = 0, cuts_tried = 0;
  std::vector<std::string> unlogged;
  for (std::size_t i = 0; i < points.size(); i += step) {
    const FailingDisk::Call& call = points[i];
    const std::string point = "call " + std::to_string(i + 1) + " (" + kind_name(call.kind) + " #" +
                              std::to_string(call.ordinal) + " " + call.path + ")";
    for (int error : {ENOSPC, EIO}) {
      Prepared p;
      prepare(mode, p);
      FailingDisk disk(real_disk());
      disk.fail_call(call.kind, call.ordinal, error);
      p.node.run(mode.switches, disk);
      ++failed_tried;
      if (disk.failures() == 0) {
        found(point, {"the run made no such call"}, false);
        continue;
      }
      const bool logged = p.node.log().substr(p.log_before).find(" ? ") != std::string::npos;
      if (!logged && must_log(call))
        found(point + " " + std::strerror(error), {"the failure was not logged"}, false);
      else if (!logged && error == ENOSPC)
        unlogged.push_back(point);
      found(point + " " + std::strerror(error), recover_and_check(mode, p.node), false);
    }
  }
  for (long cut_at = 1; cut_at <= changes; cut_at += static_cast<long>(step)) {
    Prepared p;
    prepare(mode, p);
    PowerCutDisk disk(real_disk(), cut_at);
    p.node.run(mode.switches, disk);
    disk.cut();
    ++cuts_tried;
    const std::string where =
        disk.changes().empty() ? std::string("?") : disk.changes().back();
    found("power cut at change " + std::to_string(cut_at) + " (" + where + ")",
          recover_and_check(mode, p.node), true);
  }
  std::printf("[ fault sweep ] %-11s failed calls %d, power cuts %d (of %zu calls, %ld changes), "
              "faults found %d, known open %d, failures not logged %zu\n",
              mode.name, failed_tried, cuts_tried, points.size(), changes, faults_found_,
              known_open_, unlogged.size());
  for (const std::string& point : unlogged) std::printf("    not logged: %s\n", point.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace krov::test
