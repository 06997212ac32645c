#include "core/driver.h"

#include "platform/clock.h"

namespace krov {

namespace {

// Not built yet: every mode below is a placeholder that only says so on
// the console when -Debug is on. Each is replaced by the call into its own
// module (and, for put, scan and toss, the index reload before it).
void not_built(RunState& state, const char* mode) {
  state.log.debug_console("Mode %s is not built yet\n", mode);
}

void run_manual_mode(RunState& state) { not_built(state, "manual"); }
void run_index_mode(RunState& state) { not_built(state, "index"); }
void run_pass_mode(RunState& state) { not_built(state, "pass"); }
void run_put_mode(RunState& state) { not_built(state, "put"); }
void run_mgr_mode(RunState& state) { not_built(state, "mgr"); }
void run_scan_mode(RunState& state) { not_built(state, "scan"); }
void run_toss_mode(RunState& state) { not_built(state, "toss"); }
void run_sort_mode(RunState& state) { not_built(state, "sort"); }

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

int run_krov(const std::vector<std::string>& argv) {
  RunState state;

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

  // START-UP STILL TO WIRE: disk space check, reserving the area entries,
  // K-ROV.CTL (which also names the log file), opening K-ROV.TBL, opening
  // the file index, the start line, reading the area table.

  for (const RunMode& mode : run_modes) {
    if (mode.selected(state.command_line)) mode.run(state);
  }

  // SHUT-DOWN STILL TO WIRE: saving the file index, rewriting K-ROV.TBL
  // (with the FlagRescanNetmail file), the finish line.

  return 0;
}

}  // namespace krov
