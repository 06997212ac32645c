#include "app/driver.h"

#include <functional>
#include <memory>
#include <new>

#include "app/startup.h"
#include "areas/area_sort.h"
#include "areas/reindex.h"
#include "areas/table_rewrite.h"
#include "core/fts_date.h"
#include "core/run_stop.h"
#include "core/version.h"
#include "outbound/delayed.h"
#include "outbound/put.h"
#include "outbound/toss.h"
#include "platform/clock.h"
#include "robot/filemgr.h"
#include "robot/manual_mode.h"
#include "tic/inbound_scan.h"
#include "tic/passthrough.h"

namespace krov {

namespace {

// Put, scan and toss work from a freshly loaded index. A table that cannot
// be had ends the run (load_index has logged it).
void reload_index(RunState& state) {
  if (load_index(state.file_index, state.log) == IndexLoad::out_of_memory) stop_run(2);
}

// A mode that fails has logged why; the run goes on with the next mode.
void run_manual_mode(RunState& state) {
  static_cast<void>(run_manual(state, *state.command_line.manual_request));
}
void run_index_mode(RunState& state) { static_cast<void>(reindex_areas(state)); }
void run_pass_mode(RunState& state) { static_cast<void>(passthrough_clean(state)); }
void run_put_mode(RunState& state) {
  reload_index(state);
  put_files(state, state.command_line.put_mask, put_presets(state.disk, state.command_line));
}
void run_mgr_mode(RunState& state) { run_filemgr(state); }
void run_scan_mode(RunState& state) {
  reload_index(state);
  static_cast<void>(scan_inbound(state));
}
void run_toss_mode(RunState& state) {
  reload_index(state);
  replay_delayed(state);
  static_cast<void>(toss(state));
}
void run_sort_mode(RunState& state) { sort_areas(state); }

void shut_down(RunState& state) {
  // A failed save is logged; the run ends normally.
  static_cast<void>(close_index(state.file_index, state.log));
  if (rewrite_area_table(state) != TableSave::saved) stop_run(1);
  state.log.message(" \x04 K-Rov finished %s.\n", fts_date_string(state.clock).c_str());
}

int run(RunState& state, const std::vector<std::string>& argv) {
  platform::init_timezone();
  // The program directory and every own file name at once.
  state.files = ProgramFiles::from_argv0(argv.empty() ? std::string() : argv[0]);
  // No log file is named yet, so the banner reaches the console only.
  state.log.message("\nK-Rov utility ver %s.%s\n", krov_version, krov_platform);

  if (argv.size() <= 1) {
    state.log.console("%s", usage_text);
    return 0;
  }
  CommandLineResult parsed =
      parse_command_line(std::vector<std::string>(argv.begin() + 1, argv.end()));
  if (parsed.stop_text) {
    state.log.console("%s", parsed.stop_text->c_str());
    return parsed.exit_status;
  }
  // The '_' -> blank rule of the preset description belongs to the put
  // mode, which applies it after every put option and description file.
  state.command_line = std::move(parsed.line);
  state.log.set_debug(state.command_line.debug);

  start_run(state);
  for (const RunMode& mode : run_modes) {
    if (mode.selected(state.command_line)) mode.run(state);
  }
  shut_down(state);
  return 0;
}

}  // namespace

const std::array<RunMode, 8> run_modes = {{
    {"manual", [](const CommandLine& c) { return c.manual_request.has_value(); }, run_manual_mode},
    {"index", [](const CommandLine& c) { return c.index; }, run_index_mode},
    {"pass", [](const CommandLine& c) { return c.pass; }, run_pass_mode},
    {"put", [](const CommandLine& c) { return c.put; }, run_put_mode},
    {"mgr", [](const CommandLine& c) { return c.mgr; }, run_mgr_mode},
    {"scan", [](const CommandLine& c) { return c.scan; }, run_scan_mode},
    {"toss", [](const CommandLine& c) { return c.toss; }, run_toss_mode},
    {"sort", [](const CommandLine& c) { return c.sort; }, run_sort_mode},
}};

int exit_status_of(Log& log, const std::function<int()>& body) {
  try {
    return body();
  } catch (const RunStop& stop) {
    return stop.status;
  } catch (const std::bad_alloc&) {
    log.message(" ? K-Rov Error: Not enough memory.\n");
    return 2;
  }
}

int run_krov(const std::vector<std::string>& argv, platform::Disk& disk, platform::Clock& clock) {
  std::unique_ptr<RunState> state;
  Log console_only;
  // Reserving the 2048 area entries among the rest.
  const int status = exit_status_of(console_only, [&] {
    state = std::make_unique<RunState>(disk, clock);
    return 0;
  });
  if (!state) return status;
  return exit_status_of(state->log, [&] { return run(*state, argv); });
}

}  // namespace krov
