/*
 * Builds and stores one robot reply as a netmail, with its attributes chosen from the addressee's
 * node option flags.
 */
#include "robot/robot_reply.h"

#include "core/option_flags.h"
#include "netmail/netmail_writer.h"
#include "netmail/stored_message.h"

namespace krov {

std::uint32_t node_option_flags(const NodeEntry& node) {
  // The node's own address serves as both address and context, unlike area flags, which use the
  // area's AKA.
  return evaluate_flags(node.flags, 0, node.address, node.address);
}

Addressee addressee_of(const NodeEntry& node) {
  return {node.address, &node, node_option_flags(node)};
}

NetmailWrite send_reply(RunState& run, const Address& from, const Addressee& to,
                        const std::string& to_name, const std::string& subject,
                        const std::optional<std::string>& text, const std::string& body_file) {
  Netmail m;
  m.destination = to.address;
  m.origin = from;
  m.to_name = to_name;
  m.subject = subject;
  m.text = text;
  m.body_file = body_file;
  m.attribute = msg_attr::private_mail | msg_attr::kill_sent | msg_attr::local;
  // Without a node entry the flags are not looked at, and only Private, KillSent and Local are
  // set.
  if (to.node) {
    if (to.flags & flag::hold) m.attribute |= msg_attr::hold_for_pickup;
    if (to.flags & flag::direct) m.flags = netmail_flags::dir;
  }
  return create_netmail(run, m);
}

}  // namespace krov
