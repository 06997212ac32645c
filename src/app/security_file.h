#pragma once
// The password file named by the Security setting: "address password"
// lines that supply the passwords written as '*' on Node lines.

#include <string>

#include "areas/run_state.h"

namespace krov {

// Fills in the '*' passwords of state.nodes from the file, then warns on
// the console of every node whose password is still '*'. A file that
// cannot be opened changes nothing and warns of nothing.
void read_security_file(RunState& state, const std::string& path);

}  // namespace krov
