#pragma once
// The file manager robot (-Mgr): answers the netmail requests that linked
// systems send to the robot in MAIL_IN, and takes in the receipts of
// files this node sent.

#include "areas/run_state.h"

namespace krov {

// Every request in MAIL_IN. A request that fails is logged and left for the
// next run; the mode itself cannot fail.
void run_filemgr(RunState& run);

}  // namespace krov
