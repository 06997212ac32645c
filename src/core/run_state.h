#pragma once
// Everything a run shares between its modes. The driver builds one RunState
// and passes it by reference; there are no mutable globals.

#include "areas/area_table.h"
#include "core/command_line.h"
#include "core/log.h"
#include "core/program_files.h"
#include "core/temp_name.h"

namespace krov {

struct RunState {
  Log log;
  CommandLine command_line;
  ProgramFiles files;
  AreaTable areas;  // K-ROV.TBL, read at start-up, written at the end
  TempNames temp_names;
  // Later pieces add their run-wide tables here: settings, own addresses,
  // node table, area table, file index, template values, message count.
};

}  // namespace krov
