#include "areas/area_lookup.h"

#include <algorithm>

namespace krov {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_tag(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

template <typename Areas>
auto first_with_tag(Areas areas, std::string_view tag) -> decltype(areas.data()) {
  for (auto& entry : areas) {
    if (entry.Area && same_tag(*entry.Area, tag)) return &entry;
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
