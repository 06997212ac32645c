#pragma once
// Sending one reply of the file manager robot: Private, KillSent and Local,
// held for pickup and sent direct as the addressee's node entry asks.

#include <cstdint>
#include <optional>
#include <string>

#include "areas/run_state.h"
#include "core/address.h"
#include "core/node_table.h"
#include "netmail/netmail_writer.h"

namespace krov {

// A system a reply goes to, with the option flags of its node entry.
struct Addressee {
  Address address;
  const NodeEntry* node = nullptr;  // none: plain attributes
  std::uint32_t flags = 0;
};

// The node's option flags, from 0, with its own address as context.
std::uint32_t node_option_flags(const NodeEntry& node);

Addressee addressee_of(const NodeEntry& node);

// A reply not stored is logged by the writer.
NetmailWrite send_reply(RunState& run, const Address& from, const Addressee& to,
                        const std::string& to_name, const std::string& subject,
                        const std::optional<std::string>& text, const std::string& body_file);

}  // namespace krov
