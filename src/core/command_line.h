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

  // Put mode: the file mask (at most 39 characters), and the put options in
  // command-line order as (upper-cased option letter, text), so that a later
  // option overrides an earlier one and a -T description file in between.
  // Only the letters T, D, A, R and E are kept.
  //
  // The parser already turns an empty -D, -A or -R text into a single blank
  // (an empty -E and -T stay empty). The '_' -> blank rule of the
  // description is left to the put mode: it applies to the final preset
  // description, after every option and description file has been read.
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
//
// When -Put comes before -Man, the put options are read and the manual
// request is still every argument after -Man (possibly empty, without the
// usage text), so the manual mode runs with what was typed.
CommandLineResult parse_command_line(const std::vector<std::string>& args);

extern const char* const usage_text;

}  // namespace krov
