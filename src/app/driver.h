#pragma once
// The run driver: start-up, the modes in their fixed order, shut-down, and
// the exit status of the process.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "areas/run_state.h"
#include "core/command_line.h"
#include "platform/clock.h"
#include "platform/disk.h"

namespace krov {

// One operating mode: whether the command line selects it, and the work.
struct RunMode {
  const char* name;
  bool (*selected)(const CommandLine&);
  void (*run)(RunState&);
};

// The modes in the order they run, whatever the order of the switches.
// Each runs at most once; its result is not examined (a mode that fails
// has logged its own message and the run goes on).
extern const std::array<RunMode, 8> run_modes;

// The exit status of `body`: its result, the status of a RunStop it threw
// (core/run_stop.h), or 2 after " ? K-Rov Error: Not enough memory.\n"
// when memory ran out.
int exit_status_of(Log& log, const std::function<int()>& body);

// A whole run on this disk and clock. argv: the whole command line,
// argv[0] first. Returns the exit status.
int run_krov(const std::vector<std::string>& argv, platform::Disk& disk, platform::Clock& clock);

}  // namespace krov
