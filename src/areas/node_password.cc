/*
 * Tells whether a node's password is still the literal "*". It logs that once per node per run by
 * keeping the logged addresses in the run state.
 */
#include "areas/node_password.h"

#include <algorithm>

namespace krov {

bool password_unresolved(RunState& run, const NodeEntry& node) {
  if (node.password != "*") return false;
  std::vector<Address>& logged = run.unresolved_passwords_logged;
  if (std::find(logged.begin(), logged.end(), node.address) == logged.end()) {
    logged.push_back(node.address);
    const Address& a = node.address;
    run.log.message(
        " ? K-Rov Error: Password is not defined for %d:%d/%d.%d, nothing is accepted from it\n",
        a.zone, a.net, a.node, a.point);
  }
  return true;
}

}  // namespace krov
