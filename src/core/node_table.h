#pragma once
// The linked systems of the Node and Passive lines of K-ROV.CTL: kept in
// file order for walks, found by their full 4D address through a hash.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "core/address.h"

namespace krov {

struct NodeEntry {
  Address address;       // no wildcards
  std::string password;  // "*": supplied by the Security file
  std::string groups;    // letters, or comma-separated names
  std::string flags;     // option flag string, "+P" added for Passive
};

class NodeTable {
 public:
  NodeTable() = default;
  // A copy indexes its own entries.
  NodeTable(const NodeTable& other);
  NodeTable& operator=(const NodeTable& other);
  NodeTable(NodeTable&&) = default;
  NodeTable& operator=(NodeTable&&) = default;

  // Appends the entry unless one with the same address exists (the first
  // definition stays). The stored entry, or nullptr for a repeat. Entries
  // never move, so returned pointers stay valid for the table's life.
  NodeEntry* add(NodeEntry entry);

  // The entry whose address equals `address` in all four fields.
  NodeEntry* find_node(const Address& address);
  const NodeEntry* find_node(const Address& address) const;

  void clear();
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // File order.
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  static std::uint64_t key(const Address& address);

  std::deque<NodeEntry> entries_;
  std::unordered_map<std::uint64_t, NodeEntry*> by_address_;
};

}  // namespace krov
