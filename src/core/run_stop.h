#pragma once
// Ending a run early. A condition that makes the rest of the run
// meaningless (a lost own file, no memory, a full disk) is logged where it
// is met; then RunStop carries the exit status to the driver, which ends
// the process at once: nothing more is saved, neither the file index nor
// the area table, and no finish line is written.

namespace krov {

struct RunStop {
  int status;
};

[[noreturn]] inline void stop_run(int status) { throw RunStop{status}; }

}  // namespace krov
