#pragma once
// -Sort: the areas in the alphabetical order of their tags.

#include "areas/area_table.h"
#include "areas/run_state.h"

namespace krov {

// Orders the leading run of entries in use: entries without a tag first,
// in their old order; then by tag, ASCII letters compared as lower case.
// Each entry moves with its comments and kept text.
void sort_area_entries(AreaTable& table);

// Logs the sort and sorts run.areas; it cannot fail.
void sort_areas(RunState& run);

}  // namespace krov
