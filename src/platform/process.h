#pragma once
// Processes and the environment.

#include <optional>
#include <string>

namespace platform {

// Runs a command line through /bin/sh -c and waits; the exit status, 255
// when it cannot be run or did not exit normally.
int run_command(const std::string& command_line);

std::optional<std::string> get_env(const std::string& name);

// This process's id.
long current_process_id();

// Whether a process of that id runs now (also one we may not signal).
bool process_exists(long id);

}  // namespace platform
