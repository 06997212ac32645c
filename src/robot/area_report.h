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

// Whether write_area_report wrote the report whole; not_written is
// logged, whether `path` could not be created or not written whole.
enum class [[nodiscard]] ReportWrite { written, not_written };

// Writes `path` anew.
ReportWrite write_area_report(RunState& run, const NodeEntry& node, AreaReport kind,
                              const std::string& path = query_file_name);

}  // namespace krov
