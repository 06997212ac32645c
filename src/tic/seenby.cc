#include "tic/seenby.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/address_fields.h"

namespace krov {
namespace {

constexpr std::size_t slots = SeenByTables::slots;

std::uint64_t key(const Address& a) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(a.zone)) << 48 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(a.net)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(a.node)) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(a.point));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

template <typename Take>
void for_each_word(std::string_view text, Take take) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start && !take(text.substr(start, i - start))) return;
  }
}

// A SEEN-BY word, its missing parts taken from `current` (the zone, net
// and node of the words before), which it then updates. The point is 0
// unless the word gives one. Nothing for a word that is skipped: a colon
// without a slash, or a number that does not fit (which would otherwise
// wrap into another system's address).
std::optional<Address> read_seen_by_word(std::string_view word, Address& current) {
  const bool colon = contains(word, ':');
  const bool slash = contains(word, '/');
  const bool dot = contains(word, '.');
  if (colon && !slash) return std::nullopt;

  Address a = current;
  a.point = 0;
  bool fits;
  if (colon && dot) {
    fits = scan_address_fields(word, ":/.", {&a.zone, &a.net, &a.node, &a.point});
  } else if (slash && dot) {
    fits = scan_address_fields(word, "/.", {&a.net, &a.node, &a.point});
  } else if (dot) {
    fits = scan_address_fields(word, ".", {&a.node, &a.point});
  } else if (colon) {
    fits = scan_address_fields(word, ":/", {&a.zone, &a.net, &a.node});
  } else if (slash) {
    fits = scan_address_fields(word, "/", {&a.net, &a.node});
  } else {
    fits = scan_address_fields(word, "", {&a.node});
  }
  if (!fits) return std::nullopt;
  current = a;
  return a;
}

// The SEEN-BY table while it is filled, with a hash of its entries so that
// the repeat test stays constant-time however long the old SEEN-BY is.
class SeenByFill {
 public:
  explicit SeenByFill(std::vector<Address>& table) : table_(table) {}

  bool holds(const Address& a) const { return present_.count(key(a)) != 0; }
  bool full() const { return table_.size() >= slots; }
  void add(const Address& a) {
    table_.push_back(a);
    present_.insert(key(a));
  }
  void clear() {
    table_.clear();
    present_.clear();
  }

 private:
  std::vector<Address>& table_;
  std::unordered_set<std::uint64_t> present_;
};

// One reading of the old SEEN-BY; true when the table filled up.
bool read_old_seen_by(std::string_view text, bool zone_only, bool four_d,
                      const Address& area_address, const Address& main_address,
                      SeenByFill& fill) {
  Address current{main_address.zone, main_address.net, 0, 0};
  bool filled = false;
  for_each_word(text, [&](std::string_view word) {
    const std::optional<Address> a = read_seen_by_word(word, current);
    if (!a || fill.holds(*a)) return true;
    if (zone_only && a->zone != area_address.zone) return true;
    Address stored = *a;
    if (!four_d) stored.point = 0;
    fill.add(stored);
    filled = fill.full();
    return !filled;
  });
  return filled;
}

void read_downlinks(std::string_view text, const Address& area_address,
                    std::vector<Address>& downlinks) {
  for_each_word(text, [&](std::string_view word) {
    if (const std::optional<Address> a = parse_address(word, area_address)) {
      downlinks.push_back(*a);
    }
    return downlinks.size() < slots;
  });
}

// Where each address stands in the downlink slots, for emptying every slot
// of one system at once.
using SlotIndex = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;

SlotIndex index_slots(const std::vector<Address>& downlinks) {
  SlotIndex index;
  for (std::size_t i = 0; i < downlinks.size(); ++i) {
    if (downlinks[i].zone != 0) index[key(downlinks[i])].push_back(i);
  }
  return index;
}

void exclude(const Address& a, SlotIndex& index, std::vector<Address>& downlinks,
             const char* debug_format, Log& log) {
  const auto found = index.find(key(a));
  if (found == index.end()) return;
  for (std::size_t i : found->second) {
    const Address& d = downlinks[i];
    log.debug(debug_format, d.zone, d.net, d.node, d.point);
    downlinks[i] = Address{};
  }
  index.erase(found);
}

void add_this_node(std::vector<Address>& table, const Address& area_address, bool four_d) {
  const bool present = std::any_of(table.begin(), table.end(), [&](const Address& e) {
    return e.zone == area_address.zone && e.net == area_address.net &&
           e.node == area_address.node && (!four_d || e.point == area_address.point);
  });
  if (present) return;
  Address own = area_address;
  if (!four_d) own.point = 0;
  // A full table gives up its last entry: this node must stay listed, or
  // the downlinks would offer the file back to it.
  if (table.size() >= slots) table.pop_back();
  table.push_back(own);
}

void sort_and_drop_repeats(std::vector<Address>& table) {
  std::sort(table.begin(), table.end(),
            [](const Address& a, const Address& b) { return compare_addresses(a, b) < 0; });
  const Address* last = nullptr;
  for (Address& e : table) {
    if (e.zone == 0) continue;
    if (last && e == *last) {
      e.zone = 0;
    } else {
      last = &e;
    }
  }
}

// Steps after the downlink slots, for a file that has a SEEN-BY text.
void fill_seen_by(SeenByTables& tables, const std::string& seen_by_text,
                  std::optional<std::string_view> origin, bool four_d,
                  const Address& area_address, const Address& main_address, Log& log) {
  log.debug_stdout("--- Old seenby:\n%s\n", seen_by_text.c_str());
  SeenByFill fill(tables.seen_by);
  if (read_old_seen_by(seen_by_text, false, four_d, area_address, main_address, fill)) {
    // Too many for the table: keep only the area's own zone.
    fill.clear();
    read_old_seen_by(seen_by_text, true, four_d, area_address, main_address, fill);
  }

  SlotIndex index = index_slots(tables.downlinks);
  // Every entry counts, also those after a zone-0 word: stopping there
  // would send the file again to systems listed after it.
  for (const Address& seen : tables.seen_by) {
    if (seen.zone != 0) {
      exclude(seen, index, tables.downlinks, "excluding %d:%d/%d.%d from addrlist\n", log);
    }
  }
  if (origin) {
    if (const std::optional<Address> from = parse_address(*origin, main_address)) {
      exclude(*from, index, tables.downlinks, "excluding origin %d:%d/%d.%d from addrlist\n",
              log);
    }
  }

  for (const Address& d : tables.downlinks) {
    if (tables.seen_by.size() >= slots) break;
    if (d.zone != 0 && (d.point == 0 || !four_d)) tables.seen_by.push_back(d);
  }
  add_this_node(tables.seen_by, area_address, four_d);
  sort_and_drop_repeats(tables.seen_by);
}

}  // namespace

void build_seenby(SeenByTables& tables, std::string* seen_by_text,
                  std::optional<std::string_view> downlinks,
                  std::optional<std::string_view> origin, bool four_d,
                  const Address& area_address, const Address& main_address, Log& log) {
  tables.clear();
  if (downlinks) read_downlinks(*downlinks, area_address, tables.downlinks);
  if (!seen_by_text) return;
  if (downlinks) {
    fill_seen_by(tables, *seen_by_text, origin, four_d, area_address, main_address, log);
  }
  seen_by_text->clear();
}

}  // namespace krov
