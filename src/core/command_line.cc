/*
 * Turns the argument list into a CommandLine, matching each switch by its upper-cased name after a
 * '/' or '-'. A switch starting with MAN ends the scan, and the arguments after it become the
 * manual request. Once -Put is seen, non-switch arguments and unknown switches are accepted,
 * because they are the mask and the put options read afterwards. Help, wrong switches and a
 * missing argument return a stop text with exit status 0 instead of a line.
 */
#include "core/command_line.h"

#include <cstddef>

#include "core/ascii_case.h"

namespace krov {

const char* const usage_text =
    "Syntax: K-Rov -Mgr  for only FileMgr processing,\n"
    "        K-Rov -Fix or -Toss for only fixing files,\n"
    "        K-Rov -Put <filemask> to put file(s) in filearea,\n"
    "        K-Rov -Scan for scanning inbound TICs,\n"
    "        K-Rov -Index to reindex files in areas,\n"
    "        K-Rov -Sort to sort fileareas configuration file,\n"
    "        K-Rov -Pass to clear passthrough file areas,\n"
    "        K-Rov -Man <address> [Q] [L] [H] [[-]<areatag> [-]<areatag1> ..]\n"
    "                                                 - manual managing mode,\n"
    "        K-Rov -?  to get this text again\n";

namespace {

// Only the first 79 characters of a switch are folded and compared.
constexpr std::size_t max_switch_chars = 79;
constexpr std::size_t max_put_mask_chars = 39;

std::string upper_copy(const std::string& text) {
  return upper_case(std::string_view(text).substr(0, max_switch_chars));
}

bool is_switch(const std::string& arg) {
  return !arg.empty() && (arg[0] == '/' || arg[0] == '-');
}

CommandLineResult stop(std::string text) {
  CommandLineResult result;
  result.stop_text = std::move(text);
  result.exit_status = 0;
  return result;
}

CommandLineResult usage() { return stop(usage_text); }

// Sets the switch named by `name` (the upper-cased text after the prefix);
// false when no switch has that name.
bool set_switch(const std::string& name, CommandLine& line) {
  if (name == "MGR") line.mgr = true;
  else if (name == "SORT") line.sort = true;
  else if (name == "FIX" || name == "TOSS") line.toss = true;
  else if (name == "PASS") line.pass = true;
  else if (name == "INDEX") line.index = true;
  else if (name == "PUT") line.put = true;
  else if (name == "SCAN") line.scan = true;
  else if (name == "DEBUG") line.debug = true;
  else return false;
  return true;
}

void read_put_options(const std::vector<std::string>& args, std::size_t mask_at,
                      CommandLine& line) {
  line.put_mask = args[mask_at].substr(0, max_put_mask_chars);
  for (std::size_t i = mask_at + 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options are switch arguments of two or more characters after the mask, for example "-Dfoo"
    // becomes ('D', "foo").
    if (!is_switch(arg) || arg.size() < 2) continue;
    char letter = ascii_upper(arg[1]);
    std::string text = arg.substr(2);
    switch (letter) {
      case 'D':
      case 'A':
      case 'R':
        if (text.empty()) text.assign(1, ' ');
        // D, A and R join the shared store once their blank is set; any other letter is dropped.
        [[fallthrough]];
      case 'T':
      case 'E':
        line.put_options.emplace_back(letter, std::move(text));
        break;
      default:
        break;
    }
  }
}

// Each argument gets one trailing blank and the trailing blanks are then trimmed: {"2:5020/1",
// "Q", "AREA"} gives "2:5020/1 Q AREA".
std::string join_request(const std::vector<std::string>& args, std::size_t from) {
  std::string request;
  for (std::size_t i = from; i < args.size(); ++i) {
    request += args[i];
    request += ' ';
  }
  while (!request.empty() && request.back() == ' ') request.pop_back();
  return request;
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
  CommandLineResult result;
  CommandLine& line = result.line;
  std::optional<std::size_t> put_at;  // position of the last -Put
  std::optional<std::size_t> man_at;

  // The loop stops at -Man, so nothing after it is checked as a switch.
  for (std::size_t i = 0; i < args.size() && !man_at; ++i) {
    const std::string& arg = args[i];
    if (!is_switch(arg)) {
      // After -Put a non-switch word is the mask or option text; before it, one is an error.
      if (put_at) continue;
      return stop("\n ? Wrong switch: " + arg + "\n\n" + usage_text);
    }
    const std::string name = upper_copy(arg).substr(1);
    // Only the first character is tested, so "-Help" also shows the usage.
    if (!name.empty() && (name[0] == '?' || name[0] == 'H')) return usage();
    if (name.compare(0, 3, "MAN") == 0) {
      man_at = i;
    } else if (set_switch(name, line)) {
      if (name == "PUT") put_at = i;
    } else if (!put_at) {
      return stop("\nWrong switch: " + arg + "\n" + usage_text);
    }
  }

  if (put_at) {
    // -Put with nothing after it shows the usage text.
    if (*put_at + 1 >= args.size()) return usage();
    read_put_options(args, *put_at + 1, line);
    if (man_at) line.manual_request = join_request(args, *man_at + 1);
  } else if (man_at) {
    // -Man with nothing after it shows the usage text, unlike -Man after -Put.
    if (*man_at + 1 >= args.size()) return usage();
    line.manual_request = join_request(args, *man_at + 1);
  }
  return result;
}

}  // namespace krov
