#pragma once
// The LIST report (every area a node may use, its links marked) and the
// QUERY report (the areas it is linked to), written into QUERY.TMP under
// the head of K-ROV.LST or K-ROV.QUE.

#include <string>

#include "areas/run_state.h"
#include "core/node_table.h"

namespace krov {

inline constexpr const char* query_file_name = "QUERY.TMP";

enum class AreaReport { query = 0, list = 1 };

// Writes `path` anew. 0; -1 when it cannot be created or not written
// whole (logged).
int write_area_report(RunState& run, const NodeEntry& node, AreaReport kind,
                      const std::string& path = query_file_name);

}  // namespace krov
