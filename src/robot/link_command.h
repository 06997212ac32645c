#pragma once
// Linking a node to file areas and unlinking it, and the group rule that
// decides which areas a node may see and link.

#include <string_view>

#include "areas/run_state.h"
#include "core/node_table.h"
#include "robot/report_file.h"

namespace krov {

// Whether a node with the groups string `node_groups` may use an area of
// group `area_group` (empty: the area has none). Single letters, or, in
// group names mode, comma-separated names compared without letter case.
bool group_allowed(std::string_view area_group, std::string_view node_groups,
                   bool group_names_mode);

// What a command did. The callers let the result lines speak for it.
enum class [[nodiscard]] LinkResult {
  refused,  // nothing changed, or refused
  linked,
  unlinked,
  area_not_found,
};

// Links (link true) or unlinks `node` to the area named `tag` (up to its
// first blank; "All" or "*" for every area). A moderator's own group limits
// are not enforced, except for "All" and "*". Every result line goes to the
// log and, when `report` is given, into it.
LinkResult link_command(RunState& run, const NodeEntry& node, std::string_view tag, bool link,
                        ReportFile* report, bool moderator);

}  // namespace krov
