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

// What read_config did. The driver turns a failure into an exit status and
// logs it, but for dir_failed, which the reader has logged already.
enum class [[nodiscard]] ConfigRead {
  read,
  cannot_open,  // exit status 1
  no_memory,    // exit status 2
  dir_failed,   // a working directory cannot be made: exit status 5
};

// Resets state.settings, state.own, state.nodes and state.group_names_mode
// to their start-up values, reads the file at `path` (held deny-all while
// read), makes sure the working directories exist, tests the file boxes
// directory and reads the Security file. Sets the log file as soon as the
// LogName line is read.
ConfigRead read_config(RunState& state, const std::string& path);

// The first half of read_config: resets the same values and reads the
// lines of the open file, nothing more; no directory is made or tested.
// read or no_memory.
ConfigRead read_config_lines(RunState& state, platform::File& file);

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// Replaces each %NAME% of `value` by the variable NAME (looked up in upper
// case; PLATFORM is always "NT"). A '%' with a blank before the next '%'
// stays; an unset variable stays, upper-cased, and its closing '%' may open
// the next reference. The result is cut at `max_length` characters.
std::string expand_env_references(std::string_view value, const EnvLookup& lookup,
                                  std::size_t max_length);

}  // namespace krov
