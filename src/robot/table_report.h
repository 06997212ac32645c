#pragma once
// The area table report for moderators: K-ROV.TBL copied into AREAS.TMP to
// be sent as a message body. The table is a template, but the lines that
// hold text from other systems (tags, the directories named after them,
// the comments K-Rov wrote for created areas) are marked so that each '~'
// in them comes out as itself.

#include <string>

#include "areas/run_state.h"

namespace krov {

inline constexpr const char* table_report_file_name = "AREAS.TMP";

// Writes `path` anew from the table file. False when the table cannot be
// read or `path` not written whole (logged); nothing is then to be sent.
bool write_table_report(RunState& run, const std::string& path = table_report_file_name);

}  // namespace krov
