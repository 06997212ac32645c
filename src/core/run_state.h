#pragma once
// Everything a run shares between its modes. The driver builds one RunState
// and passes it by reference; there are no mutable globals.

#include "areas/area_table.h"
#include "core/address.h"
#include "core/command_line.h"
#include "core/log.h"
#include "core/node_table.h"
#include "core/program_files.h"
#include "core/settings.h"

namespace krov {

struct RunState {
  Log log;
  CommandLine command_line;
  ProgramFiles files;
  // Read from K-ROV.CTL by read_config; read-only afterwards, except that
  // group names mode may only be switched on.
  Settings settings;
  OwnAddresses own;
  NodeTable nodes;
  bool group_names_mode = false;  // node groups are comma-separated names
  AreaTable areas;  // K-ROV.TBL, read at start-up, written at the end
  // Later pieces add their run-wide tables here: file index, template
  // values, message count.
};

}  // namespace krov
