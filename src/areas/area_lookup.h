#pragma once
// Finding a file area by its tag.

#include <string_view>

#include "areas/area_table.h"

namespace krov {

// The first entry in use (table order) whose Area equals `tag` without
// regard to ASCII letter case; nullptr when there is none. An entry
// without an Area line has no tag and is never found. The table holds at
// most 2048 areas, so a walk is cheap.
AreaEntry* find_area(AreaTable& table, std::string_view tag);
const AreaEntry* find_area(const AreaTable& table, std::string_view tag);

}  // namespace krov
