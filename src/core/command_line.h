#pragma once
// The command line: run switches, put options and the manual request.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krov {

struct CommandLine {
  std::optional<std::string> manual_request;  // -Man ...
  bool index = false;
  bool pass = false;
  bool put = false;
  bool mgr = false;
  bool scan = false;
  bool toss = false;  // -Fix or -Toss
  bool sort = false;
  bool debug = false;

  // Put mode: the file mask, and the put options in command-line order as
  // (upper-cased option letter, text), so that a later option overrides an
  // earlier one and a -T description file in between.
  std::string put_mask;
  std::vector<std::pair<char, std::string>> put_options;
};

struct CommandLineResult {
  // Set when the run ends right after parsing (usage text, wrong switch):
  // what to write to standard error, and the exit status.
  std::optional<std::string> stop_text;
  int exit_status = 0;
  CommandLine line;
};

// args: the arguments after argv[0].
CommandLineResult parse_command_line(const std::vector<std::string>& args);

extern const char* const usage_text;

}  // namespace krov
