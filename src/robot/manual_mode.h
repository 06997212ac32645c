#pragma once
// Manual mode (-Man): a file manager request run by the sysop on behalf of
// a linked system, from the command line.

#include <string_view>

#include "areas/run_state.h"
#include "core/mode_result.h"

namespace krov {

// `request`: "<address> [Q] [L] [H] [[-]<areatag> ..]". failed when it is
// refused: nothing after the address (the request line logged says so), a
// bad address or an unknown system (logged).
ModeResult run_manual(RunState& run, std::string_view request);

}  // namespace krov
