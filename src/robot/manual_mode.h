#pragma once
// Manual mode (-Man): a file manager request run by the sysop on behalf of
// a linked system, from the command line.

#include <string_view>

#include "areas/run_state.h"

namespace krov {

// `request`: "<address> [Q] [L] [H] [[-]<areatag> ..]". 0 when carried
// out, -1 when refused (no address, a bad address, an unknown system).
int run_manual(RunState& run, std::string_view request);

}  // namespace krov
