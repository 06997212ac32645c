#pragma once
// A small node for fault sweeps: two areas (FILES, and the passthrough area
// PASS), received files with their TICs, a downlink for each way of
// delivery (flow file, file box, TOBESENT.$$$, file-attach netmail), a
// robot request in MAIL_IN and a file waiting in FILES to be put. After a
// run, check() measures the node against what it was given.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "support/scratch_dir.h"

namespace krov::test {

class FaultNode {
 public:
  FaultNode();

  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string log() const;

  // A whole run of k-rov with these switches on `disk`, its console output
  // swallowed. Returns the exit status.
  int run(const std::vector<std::string>& switches, platform::Disk& disk);

  // The process of a run has ended, as it would have before the next run
  // started: the busy flags and flag texts it left name a process that no
  // longer runs. (The runs here share the test's process.)
  void run_process_ends();

  // Plays the mailer that sent everything handed over so far: remembers
  // what each downlink got, then empties the flow files and TOBESENT.$$$
  // and removes box copies, TICs in OutBOUND and file-attach messages.
  void mailer_sends_all();

  // What is wrong with the node. `put`: PUT.ZIP was put, so it is due to
  // the downlinks of FILES; `passed`: a passthrough file may be gone from
  // its area once the mailer sent it.
  std::vector<std::string> check(bool put, bool passed) const;

 private:
  ScratchDir dir_;
  // Downlink (node number) to the upper-case names it has been handed.
  using Handed = std::map<int, std::set<std::string>>;
  Handed sent_by_mailer_;

  std::string path() const { return dir_.path() + "/"; }
  Handed collect_handed(std::vector<std::string>& faults, bool passed) const;
};

}  // namespace krov::test
