/*
 * Both find_area overloads share one template walk over the table's leading in-use run.
 */
#include "areas/area_lookup.h"

#include "core/ascii_case.h"

namespace krov {

namespace {

template <typename Areas>
auto first_with_tag(Areas areas, std::string_view tag) -> decltype(areas.data()) {
  for (auto& entry : areas) {
    if (entry.Area && equals_ignoring_case(*entry.Area, tag)) return &entry;
  }
  return nullptr;
}

}  // namespace

AreaEntry* find_area(AreaTable& table, std::string_view tag) {
  return first_with_tag(table.in_use(), tag);
}

const AreaEntry* find_area(const AreaTable& table, std::string_view tag) {
  return first_with_tag(table.in_use(), tag);
}

}  // namespace krov
