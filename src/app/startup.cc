#include "app/startup.h"

#include <new>

#include "app/config.h"
#include "core/disk_info.h"
#include "core/fts_date.h"
#include "core/run_stop.h"
#include "core/version.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "platform/process.h"

namespace krov {

namespace {

std::uint64_t size_or_zero(platform::Disk& disk, const std::string& path) {
  const auto info = disk.stat_path(path);
  return info ? info->size : 0;
}

void check_disk_space(RunState& state) {
  const std::string& dir = state.files.program_dir;
  const std::uint64_t needed = size_or_zero(state.disk, state.files.tbl) + kStartupSpareBytes;
  if (free_space(state.disk, dir.empty() ? std::string(".") : dir) >= needed) return;
  state.log.message(" ? K-Rov Error: Not enough disk space.\n");
  stop_run(2);
}

void read_configuration(RunState& state) {
  switch (read_config(state, state.files.ctl)) {
    case ConfigRead::read:
      return;
    case ConfigRead::no_memory:
      throw std::bad_alloc();
    case ConfigRead::dir_failed:
      stop_run(5);  // "Unable to create" is logged already
    case ConfigRead::cannot_open:
      state.log.message(" ? K-Rov Error: Cannot read file %s\n", state.files.ctl.c_str());
      stop_run(1);
  }
}

// Held open from before the index is opened until the table is read, as
// other programs may go on reading and writing it meanwhile.
void open_area_table(RunState& state, platform::File& table) {
  if (table.open(state.disk, state.files.tbl, platform::OpenMode::read,
                 platform::Share::deny_none) &&
      table.size() > 0)
    return;
  state.log.message(" ? K-Rov Error: File K-rov.tbl not found or empty.\n");
  stop_run(1);
}

void open_file_index(RunState& state) {
  const SavedTicNaming tics{state.settings.TICS, state.settings.TICExtension};
  switch (open_index(state.file_index, state.disk, state.files, state.command_line.index, tics)) {
    case IndexOpen::ok:
      return;
    case IndexOpen::needs_rebuild:
      state.log.message(
          " ? K-Rov Warning: Indexing areas is needed. Please run first: k-rov -index\n");
      break;
    case IndexOpen::in_use:
      state.log.message(" ? K-Rov Error: K-rov.bin is in use by another K-Rov run.\n");
      break;
    case IndexOpen::cannot_open:
      state.log.message(" ? K-Rov Error: Cannot open file %s\n", state.files.bin.c_str());
      break;
  }
  stop_run(1);
}

void log_start_line(RunState& state) {
  const Address& main = state.own.main;
  state.log.message("\n \x04 K-Rov ver %s.%s started %s at %d:%d/%d.%d\n", krov_version,
                    krov_platform, fts_date_string(state.clock).c_str(), main.zone, main.net,
                    main.node, main.point);
}

void read_areas(RunState& state, platform::File& table) {
  const TableRead result = read_area_table(state.disk, table, state.areas, state.own.main);
  if (result == TableRead::too_many_entries) {
    state.log.message(" ? K-Rov Error: Too many entries in K-Rov.tbl\n");
    stop_run(2);
  }
  if (result == TableRead::cannot_read) {
    // It opened and had a length, yet could not be read through: the
    // areas would be lost by the rewrite at the end of the run.
    state.log.message(" ? K-Rov Error: Cannot read file %s\n", state.files.tbl.c_str());
    stop_run(1);
  }
}

}  // namespace

void start_run(RunState& state) {
  state.temp_names.seed_offset = platform::current_process_id();
  check_disk_space(state);
  // The 2048 area entries are reserved with the run state; a lack of
  // memory there or anywhere later reaches the driver as std::bad_alloc.
  read_configuration(state);
  platform::File table;
  open_area_table(state, table);
  open_file_index(state);
  log_start_line(state);
  read_areas(state, table);
}

}  // namespace krov
