#pragma once
// The start-up of a run after the command line: disk space, K-ROV.CTL,
// K-ROV.TBL, the file index and the start line. A step that fails logs its
// message and stops the run (core/run_stop.h) with its exit status:
//   2  not enough disk space, too many entries in K-ROV.TBL, no memory
//   1  K-ROV.CTL unreadable, K-ROV.TBL missing or empty, the index needs a
//      rebuild, is held by another run or cannot be opened
//   5  a working directory cannot be created (logged by read_config)
//
// Nothing on disk is changed before the file index is open, so a run that
// finds the index held by another run leaves the node as it was (its log
// line apart).

#include "areas/run_state.h"

namespace krov {

// Bytes that must be free beside K-ROV.TBL, beyond its own size, for a run
// to start.
inline constexpr std::uint64_t kStartupSpareBytes = 65500;

void start_run(RunState& state);

}  // namespace krov
