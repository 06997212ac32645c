#pragma once
// Everything a run shares between its modes. The driver builds one RunState
// and passes it by reference; there are no mutable globals.

#include "areas/file_index.h"
#include "core/command_line.h"
#include "core/log.h"
#include "core/program_files.h"

namespace krov {

struct RunState {
  Log log;
  CommandLine command_line;
  ProgramFiles files;
  FileIndex file_index;  // K-ROV.BIN, held open (the run lock) for the whole run
  // Later pieces add their run-wide tables here: settings, own addresses,
  // node table, area table, file index, template values, message count.
};

}  // namespace krov
