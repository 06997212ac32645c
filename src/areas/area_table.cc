/*
 * in_use() measures the leading run of entries with a Path. free_entry() reuses the first gap or
 * appends.
 */
#include "areas/area_table.h"

#include <algorithm>

namespace krov {

namespace {

template <typename Entries>
std::size_t leading_in_use(Entries& entries) {
  auto first_free = std::find_if(entries.begin(), entries.end(),
                                 [](const AreaEntry& e) { return !e.in_use(); });
  return static_cast<std::size_t>(first_free - entries.begin());
}

}  // namespace

std::span<AreaEntry> AreaTable::in_use() {
  return std::span<AreaEntry>(entries.data(), leading_in_use(entries));
}

std::span<const AreaEntry> AreaTable::in_use() const {
  return std::span<const AreaEntry>(entries.data(), leading_in_use(entries));
}

AreaEntry* AreaTable::free_entry() {
  for (AreaEntry& entry : entries) {
    if (!entry.in_use()) {
      // A reused slot is reset so that no field of the old area carries into the new one.
      entry = AreaEntry{};
      return &entry;
    }
  }
  // The cap keeps the vector within its reservation, so earlier entry pointers stay valid.
  if (entries.size() >= capacity) return nullptr;
  return &entries.emplace_back();
}

}  // namespace krov
