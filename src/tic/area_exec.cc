#include "tic/area_exec.h"

#include <algorithm>

#include "platform/process.h"

namespace krov {
namespace {

bool is_plain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("._-/+@%,=:").find(c) != std::string_view::npos;
}

// The word as the command processor should read it: unchanged when plain,
// otherwise in single quotes, where nothing is special but the quote itself.
std::string shell_word(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), is_plain)) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

}  // namespace

std::string area_exec_command(std::string_view exec, std::string_view area_tag,
                              std::string_view file_path, std::string_view tic_path) {
  std::string command(exec);
  for (std::string_view argument : {area_tag, file_path, tic_path}) {
    command += ' ';
    command += shell_word(argument);
  }
  return command;
}

void run_area_exec(std::string_view exec, std::string_view area_tag, std::string_view file_path,
                   std::string_view tic_path) {
  platform::run_command(area_exec_command(exec, area_tag, file_path, tic_path));
}

}  // namespace krov
