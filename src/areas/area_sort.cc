/*
 * Sorts the in-use areas by tag with a stable sort and a comparison that ignores ASCII case.
 */
#include "areas/area_sort.h"

#include <algorithm>
#include <string_view>

#include "core/ascii_case.h"

namespace krov {

namespace {

unsigned char lower(char c) { return static_cast<unsigned char>(ascii_lower(c)); }

// A shorter tag that is a prefix of a longer one comes first.
bool tag_less(std::string_view a, std::string_view b) {
  // Lowered bytes are compared as unsigned, so "abc" comes before "ABCD", and "ABC" before "abd".
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return lower(x) < lower(y); });
}

bool area_less(const AreaEntry& a, const AreaEntry& b) {
  // Untagged entries compare equal to each other and below any tagged entry, so the stable sort
  // keeps their order.
  if (!b.Area) return false;
  if (!a.Area) return true;
  return tag_less(*a.Area, *b.Area);
}

}  // namespace

void sort_area_entries(AreaTable& table) {
  std::span<AreaEntry> areas = table.in_use();
  std::stable_sort(areas.begin(), areas.end(), area_less);
}

void sort_areas(RunState& run) {
  run.log.message(" \x04 K-Rov Sort: sorting fileareas by tags.\n");
  sort_area_entries(run.areas);
}

}  // namespace krov
