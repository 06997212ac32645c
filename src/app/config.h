#pragma once
// Reading K-ROV.CTL into the run state: settings, own addresses, node table
// and group names mode; then the working directories and the Security file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "areas/run_state.h"
#include "platform/file.h"

namespace krov {

// Results of read_config. The driver turns them into exit statuses:
// config_cannot_open -> 1, config_no_memory -> 2, config_dir_failed -> 5
// (the reader has logged "Unable to create" already in that case).
constexpr int config_ok = 0;
constexpr int config_cannot_open = -1;
constexpr int config_no_memory = -2;
constexpr int config_dir_failed = -5;

// Resets state.settings, state.own, state.nodes and state.group_names_mode
// to their start-up values, reads the file at `path` (held deny-all while
// read), makes sure the working directories exist, tests the file boxes
// directory and reads the Security file. Sets the log file as soon as the
// LogName line is read.
int read_config(RunState& state, const std::string& path);

// The first half of read_config: resets the same values and reads the
// lines of the open file, nothing more; no directory is made or tested.
// config_ok or config_no_memory.
int read_config_lines(RunState& state, platform::File& file);

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// Replaces each %NAME% of `value` by the variable NAME (looked up in upper
// case; PLATFORM is always "NT"). A '%' with a blank before the next '%'
// stays; an unset variable stays, upper-cased, and its closing '%' may open
// the next reference. The result is cut at `max_length` characters.
std::string expand_env_references(std::string_view value, const EnvLookup& lookup,
                                  std::size_t max_length);

}  // namespace krov
