#pragma once
// The command an area runs when a file arrives: its Exec text, then the
// area tag, the received file's path and the TIC's path.

#include <string>
#include <string_view>

namespace krov {

// "%s %s %s %s" of the four. The Exec text is the sysop's and goes in as it
// stands; the other three come from what was received and each is quoted
// for the command processor when it holds anything beyond letters, digits
// and . _ - / + @ % , = : so that a name sent in a TIC is never run as
// part of the command.
std::string area_exec_command(std::string_view exec, std::string_view area_tag,
                              std::string_view file_path, std::string_view tic_path);

// Runs the command through the command processor and waits; the exit
// status is not looked at.
void run_area_exec(std::string_view exec, std::string_view area_tag, std::string_view file_path,
                   std::string_view tic_path);

}  // namespace krov
