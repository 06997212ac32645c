#pragma once
// A Node password written as '*' is to come from the Security file. One
// that the file did not give (it is missing, unreadable, or has no line
// for the node) stays '*', and then accepts nothing: a sender who wrote
// "*" must not pass as the node.

#include "core/node_table.h"
#include "areas/run_state.h"

namespace krov {

// Whether the node's password is such an unresolved '*'. The first time
// in a run that it is so for a node, says so in the log.
bool password_unresolved(RunState& run, const NodeEntry& node);

}  // namespace krov
