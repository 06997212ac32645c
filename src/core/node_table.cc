/*
 * Keeps entries in a deque and indexes them by a 64-bit key packing all four address fields. add
 * refuses a repeated key, find_node looks the key up, and clear empties both containers. A copy
 * re-adds every entry, so its map points into its own deque rather than the source's.
 */
#include "core/node_table.h"

#include <utility>

namespace krov {

std::uint64_t NodeTable::key(const Address& address) {
  // Casting through uint16 keeps a negative field from sign-extending into the fields above it;
  // zone 2, net 5020 gives 0x0002139C in the top 32 bits.
  auto field = [](std::int16_t v) { return std::uint64_t(std::uint16_t(v)); };
  return field(address.zone) << 48 | field(address.net) << 32 |
         field(address.node) << 16 | field(address.point);
}

NodeTable::NodeTable(const NodeTable& other) {
  for (const NodeEntry& entry : other.entries_) add(entry);
}

NodeTable& NodeTable::operator=(const NodeTable& other) {
  if (this != &other) {
    clear();
    for (const NodeEntry& entry : other.entries_) add(entry);
  }
  return *this;
}

NodeEntry* NodeTable::add(NodeEntry entry) {
  const std::uint64_t k = key(entry.address);
  if (by_address_.count(k)) return nullptr;
  NodeEntry& stored = entries_.emplace_back(std::move(entry));
  by_address_.emplace(k, &stored);
  return &stored;
}

NodeEntry* NodeTable::find_node(const Address& address) {
  auto it = by_address_.find(key(address));
  return it == by_address_.end() ? nullptr : it->second;
}

const NodeEntry* NodeTable::find_node(const Address& address) const {
  auto it = by_address_.find(key(address));
  return it == by_address_.end() ? nullptr : it->second;
}

void NodeTable::clear() {
  by_address_.clear();
  entries_.clear();
}

}  // namespace krov
