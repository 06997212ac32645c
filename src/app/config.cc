/*
 * Reads a keyword file into the run state: each line is split into a keyword and a value, %NAME%
 * references in the value are expanded, and the first matching row of the keyword table decides
 * how the value is stored. Most rows store through a member pointer into Settings; ADDRESS, AKA,
 * Node and Passive lines are parsed into the own addresses and the node table. group_names_mode is
 * shared between DefaultGroups and node lines, and a '*' in a node's groups uses DefaultGroups as
 * read so far, so line order matters. read_config resets the state, opens the file (waiting while
 * another holder has it), reads every line, then makes the working directories, tests the file
 * boxes root and reads the Security file.
 */
#include "app/config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <new>
#include <vector>

#include "app/security_file.h"
#include "core/ascii_case.h"
#include "core/config_line.h"
#include "core/dir_utils.h"
#include "core/disk_info.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"

namespace krov {

namespace {

// How a keyword's value is stored.
enum class Kind {
  name,          // one more entry of a list of at most 16 names
  address,       // the main address
  directory,     // text ending with '/'
  yes_no,        // true exactly for "Yes" in any letter case
  number,        // decimal
  text,          // as written
  arc_text,      // as written, at most 79 characters
  program_file,  // a file name; without '/' it is in the program directory
  log_file,      // program_file that also starts the log file
  comment_chars, // as written, with ';' appended
  groups,        // text; a ',' switches group names mode on
  aka,           // further own addresses
  node,          // one linked system
  passive,       // one linked system that receives nothing
};

// One row of the keyword table: the stored kinds use the one member pointer that matches their
// kind; address, aka, node and passive use none and are handled in store_value itself.
struct Keyword {
  const char* name;
  Kind kind;
  bool prefix = false;  // the keyword only has to begin with `name`
  std::string Settings::*text = nullptr;
  bool Settings::*yes_no = nullptr;
  long Settings::*number = nullptr;
  std::vector<std::string> Settings::*names = nullptr;
};

constexpr Keyword text_keyword(const char* name, Kind kind, std::string Settings::*member) {
  return Keyword{name, kind, false, member, nullptr, nullptr, nullptr};
}
constexpr Keyword yes_no_keyword(const char* name, bool Settings::*member) {
  return Keyword{name, Kind::yes_no, false, nullptr, member, nullptr, nullptr};
}
constexpr Keyword number_keyword(const char* name, long Settings::*member) {
  return Keyword{name, Kind::number, false, nullptr, nullptr, member, nullptr};
}
constexpr Keyword names_keyword(const char* name, std::vector<std::string> Settings::*member) {
  return Keyword{name, Kind::name, false, nullptr, nullptr, nullptr, member};
}
constexpr Keyword special_keyword(const char* name, Kind kind) {
  return Keyword{name, kind, false, nullptr, nullptr, nullptr, nullptr};
}

// In the order a line is tested against them: the first match takes it.
const Keyword keywords[] = {
    names_keyword("Alias", &Settings::Alias),
    names_keyword("IgnoreMsgFrom", &Settings::IgnoreMsgFrom),
    special_keyword("ADDRESS", Kind::address),
    text_keyword("INBOUND", Kind::directory, &Settings::INBOUND),
    text_keyword("OutBOUND", Kind::directory, &Settings::OutBOUND),
    text_keyword("BinkOutBOUND", Kind::directory, &Settings::BinkOutBOUND),
    text_keyword("FlagsDir", Kind::directory, &Settings::FlagsDir),
    yes_no_keyword("KillDupFiles", &Settings::KillDupFiles),
    yes_no_keyword("KillMsg", &Settings::KillMsg),
    yes_no_keyword("KillDupTics", &Settings::KillDupTics),
    number_keyword("WaitPrompt", &Settings::WaitPrompt),
    yes_no_keyword("TakeSentMsg", &Settings::TakeSentMsg),
    yes_no_keyword("CheckCrc", &Settings::CheckCrc),
    text_keyword("CreatPath", Kind::directory, &Settings::CreatPath),
    text_keyword("CreatePath", Kind::directory, &Settings::CreatPath),
    text_keyword("CreatGroup", Kind::text, &Settings::CreatGroup),
    text_keyword("CreateGroup", Kind::text, &Settings::CreatGroup),
    text_keyword("LogName", Kind::log_file, &Settings::LogName),
    text_keyword("Security", Kind::program_file, &Settings::Security),
    text_keyword("TossArc", Kind::arc_text, &Settings::TossArc),
    text_keyword("ScanArc", Kind::arc_text, &Settings::ScanArc),
    text_keyword("FileBoxes", Kind::directory, &Settings::FileBoxes),
    text_keyword("MAIL_IN", Kind::directory, &Settings::MAIL_IN),
    text_keyword("MAIL_OUT", Kind::directory, &Settings::MAIL_OUT),
    text_keyword("SwapPath", Kind::directory, &Settings::SwapPath),
    text_keyword("NewAreaNotify", Kind::text, &Settings::NewAreaNotify),
    Keyword{"DefaultDownlink", Kind::text, true, &Settings::DefaultDownlink},
    text_keyword("FilelistComments", Kind::comment_chars, &Settings::FilelistComments),
    text_keyword("TICExtension", Kind::text, &Settings::TICExtension),
    text_keyword("FileListFormat", Kind::text, &Settings::FileListFormat),
    text_keyword("FlagRescanNetmail", Kind::text, &Settings::FlagRescanNetmail),
    text_keyword("FileList", Kind::text, &Settings::FileList),
    text_keyword("DefaultFlags", Kind::text, &Settings::DefaultFlags),
    text_keyword("DefaultGroups", Kind::groups, &Settings::DefaultGroups),
    text_keyword("DefaultExclude", Kind::text, &Settings::DefaultExclude),
    text_keyword("DefaultNotifyFile", Kind::text, &Settings::DefaultNotifyFile),
    text_keyword("Moderator", Kind::text, &Settings::Moderator),
    text_keyword("Moderators", Kind::text, &Settings::Moderator),
    special_keyword("AKA", Kind::aka),
    special_keyword("Node", Kind::node),
    special_keyword("Passive", Kind::passive),
};

// A prefix row such as DefaultDownlink also takes "DefaultDownlinks"; every other row needs the
// whole word, in any letter case.
bool matches(const Keyword& keyword, std::string_view word) {
  const std::string_view name = keyword.name;
  if (keyword.prefix)
    return starts_with_ignoring_case(word, name);
  return equals_ignoring_case(word, name);
}

// A decimal number as atol reads one: optional sign, digits, the rest
// ignored; held within the range of a 32-bit number.
long read_decimal(std::string_view text) {
  // Worked cases: "-42x" gives -42, "abc" or "" gives 0, and "99999999999" gives 2147483647; a
  // negative overflow gives -2147483647.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at every digit keeps value * 10 far from the long long limit however many digits
    // follow.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<long>(negative ? -value : value);
}

// A node line whose address has any -1 field is refused by read_node_line.
bool has_wildcard(const Address& a) {
  return a.zone == -1 || a.net == -1 || a.node == -1 || a.point == -1;
}

// An all-blank input gives an empty view, which ends the callers' loops.
std::string_view skip_blanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

void read_aka_line(RunState& state, std::string_view value) {
  std::vector<Address>& akas = state.own.akas;
  // Each blank-separated word is one address; once OwnAddresses::max_akas are held, further AKAs
  // on this and later lines are dropped without a message.
  for (std::string_view rest = skip_blanks(value); !rest.empty();) {
    if (akas.size() >= OwnAddresses::max_akas) return;
    const std::size_t end = rest.find(' ');
    const auto address = parse_address(rest.substr(0, end), state.own.main);
    // For "2:5020/1 bad 2:5020/2" only 2:5020/1 is kept.
    if (!address) return;  // a refused word ends the line
    akas.push_back(*address);
    rest = end == std::string_view::npos ? std::string_view{} : skip_blanks(rest.substr(end));
  }
}

// The groups word of a node line after the '*' step.
std::string node_groups(RunState& state, std::string groups) {
  // With DefaultGroups "A,B" and the mode on, "*" becomes ",A,B", then " A,B", then "A,B"; with
  // DefaultGroups "AB" and the mode off, "*C" becomes "CAB".
  const std::size_t star = groups.find('*');
  if (star != std::string::npos) {
    groups.erase(star, 1);
    if (state.group_names_mode) groups += ',';
    groups += state.settings.DefaultGroups;
  }
  // The mode never turns off again while lines are read: one comma switches every later '*'
  // expansion to comma joining.
  if (groups.find(',') != std::string::npos) state.group_names_mode = true;
  if (!groups.empty() && groups[0] == ',') groups[0] = ' ';
  return std::string(skip_blanks(groups));
}

// A line has the form address, password, groups and optional flags; without a blank after the
// address or after the password it is dropped without a message.
void read_node_line(RunState& state, std::string_view value, bool passive) {
  const std::size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return;
  const std::string address_text(value.substr(0, blank));
  const auto address = parse_address(address_text, state.own.main);
  if (!address || has_wildcard(*address)) {
    state.log.console(" ? K-Rov warning: Invalid address definition: %s in k-rov.ctl\n",
                      address_text.c_str());
    return;
  }
  // The first line for an address is kept and later ones only warn.
  if (state.nodes.find_node(*address)) {
    state.log.console(" ? K-Rov warning: Node %d:%d/%d.%d defined more than once in k-rov.ctl\n",
                      address->zone, address->net, address->node, address->point);
    return;
  }
  std::string_view rest = skip_blanks(value.substr(blank));
  const std::size_t password_end = rest.find(' ');
  if (password_end == std::string_view::npos) return;  // no groups field
  NodeEntry entry;
  entry.address = *address;
  entry.password = std::string(rest.substr(0, password_end));
  rest = skip_blanks(rest.substr(password_end));
  const std::size_t groups_end = rest.find(' ');
  entry.groups = node_groups(state, std::string(rest.substr(0, groups_end)));
  // The flags are everything after the blank that ends the groups word, inner blanks kept.
  if (groups_end != std::string_view::npos) entry.flags = std::string(rest.substr(groups_end + 1));
  // Passive nodes get "+P" as their flags or appended to them.
  if (passive) entry.flags = entry.flags.empty() ? "+P" : entry.flags + " +P";
  state.nodes.add(std::move(entry));
}

// A name with any '/' is kept as written, relative or absolute.
std::string in_program_dir(const RunState& state, const std::string& name) {
  return name.find('/') == std::string::npos ? state.files.program_dir + name : name;
}

// Stores one value; false when the keyword does not take it (a full list
// of names), which the caller reports as an unknown variable.
bool store_value(RunState& state, const Keyword& keyword, const std::string& value) {
  Settings& settings = state.settings;
  switch (keyword.kind) {
    // The name list is appended to, so repeated Alias lines build the list in file order.
    case Kind::name: {
      std::vector<std::string>& list = settings.*keyword.names;
      if (list.size() >= Settings::max_names) return false;
      list.push_back(value);
      return true;
    }
    case Kind::address:
      // An address that does not parse is ignored without a message and the earlier main address
      // stays.
      if (const auto address = parse_address(value, state.own.main)) state.own.main = *address;
      return true;
    case Kind::directory:
      // The value is never empty here, because read_line returns on an empty value before calling
      // this.
      settings.*keyword.text = value.back() == '/' ? value : value + '/';
      return true;
    case Kind::yes_no:
      // "yes" and "YES" give true; "Y", "1" or "On" give false.
      settings.*keyword.yes_no = equals_ignoring_case(value, "Yes");
      return true;
    case Kind::number:
      settings.*keyword.number = read_decimal(value);
      return true;
    case Kind::text:
      settings.*keyword.text = value;
      return true;
    case Kind::arc_text:
      settings.*keyword.text = value.substr(0, Settings::max_arc_text);
      return true;
    case Kind::program_file:
      settings.*keyword.text = in_program_dir(state, value);
      return true;
    case Kind::log_file:
      settings.*keyword.text = in_program_dir(state, value);
      // The log file changes the moment this line is read, and a second LogName line changes it
      // again.
      state.log.set_file(settings.*keyword.text, state.disk);
      return true;
    case Kind::comment_chars:
      // A ';' cannot be written in a value, so it is always one of them.
      settings.*keyword.text = value + ';';
      return true;
    case Kind::groups:
      settings.*keyword.text = value;
      // Sets the same one-way mode node_groups uses, so DefaultGroups should come before the node
      // lines it affects.
      if (value.find(',') != std::string::npos) state.group_names_mode = true;
      return true;
    case Kind::aka:
      read_aka_line(state, value);
      return true;
    case Kind::node:
    case Kind::passive:
      read_node_line(state, value, keyword.kind == Kind::passive);
      return true;
  }
  // Reached only for a kind missing from the switch; each listed kind returns above.
  return false;
}

void read_line(RunState& state, const std::string& line) {
  // The keyword ends at the first blank or '=', and the value starts at the first non-blank after
  // that one character: "INBOUND=/in/" and "INBOUND /in/" both give "/in/".
  const std::size_t keyword_end = line.find_first_of(" =");
  if (keyword_end == std::string::npos) return;
  const std::size_t value_start = line.find_first_not_of(' ', keyword_end + 1);
  if (value_start == std::string::npos) return;
  const std::string keyword = line.substr(0, keyword_end);
  // The expanded value stays within the room of the line buffer.
  const std::size_t room = config_line_length - 1 - std::min(value_start, config_line_length - 1);
  const std::string value = expand_env_references(
      std::string_view(line).substr(value_start), platform::get_env, room);
  // A value that expands to nothing is skipped without a warning.
  if (value.empty()) return;
  // Only the first matching row is tried: when it refuses the value, later rows are not tried and
  // the line is reported as unknown, as is a keyword no row matches.
  for (const Keyword& candidate : keywords) {
    if (!matches(candidate, keyword)) continue;
    if (store_value(state, candidate, value)) return;
    break;
  }
  state.log.console(" ? K-Rov warning: Unknown variable %s\n", keyword.c_str());
}

// Another K-Rov started at the same moment holds the file deny-all for
// the few milliseconds it reads it. Waiting that out lets the run reach
// the index, where the run lock gives the loser its proper answer.
constexpr int config_wait_steps = 50;
// 50 steps of 20 ms allow about one second of waiting.
constexpr int config_wait_step_ms = 20;

// Up to 51 deny-all attempts are made; a file that cannot be opened even deny-none, missing or
// unreadable, fails at once without waiting.
bool open_config(RunState& state, platform::File& file, const std::string& path) {
  for (int step = 0;; ++step) {
    if (file.open(state.disk, path, platform::OpenMode::read, platform::Share::deny_all))
      return true;
    platform::File probe;  // readable, so it is held, not missing
    if (step == config_wait_steps ||
        !probe.open(state.disk, path, platform::OpenMode::read, platform::Share::deny_none))
      return false;
    probe.close();
    state.clock.sleep_ms(config_wait_step_ms);
  }
}

// Also called when the file cannot be opened, so a failed read leaves start-up defaults rather
// than the values of an earlier read.
void reset_config(RunState& state) {
  state.settings = Settings::defaults(state.files.program_dir);
  state.own = OwnAddresses{};
  state.nodes.clear();
  state.group_names_mode = false;
}

// The working directories, the file boxes and the passwords.
ConfigRead finish_config(RunState& state) {
  // DELAYED, TICS and BADTICS have no row in the keyword table, so they keep what
  // Settings::defaults gave them; the first directory that cannot be made ends the loop and later
  // ones are not tried.
  const Settings& settings = state.settings;
  for (const std::string* dir : {&settings.DELAYED, &settings.TICS, &settings.BADTICS,
                                 &settings.OutBOUND, &settings.BinkOutBOUND}) {
    if (dir->empty() || ensure_dir(state.disk, *dir) == DirResult::done) continue;
    state.log.message(" ? K-Rov Error: Unable to create %s\n", dir->c_str());
    return ConfigRead::dir_failed;
  }
  // A root that cannot be made shows when a box is made in it.
  if (!dir_exists(state.disk, settings.FileBoxes))
    static_cast<void>(make_dir_tree(state.disk, settings.FileBoxes, false));
  // Tested after the attempt to make the root.
  state.settings.file_boxes_long_names = long_names_supported(state.disk, settings.FileBoxes);
  // Read last, so every node line has been seen and a password of "*" can be filled in.
  if (!settings.Security.empty()) read_security_file(state, settings.Security);
  return ConfigRead::read;
}

}  // namespace

std::string expand_env_references(std::string_view value, const EnvLookup& lookup,
                                  std::size_t max_length) {
  std::string result(value);
  std::size_t pos = 0;
  while (pos < result.size()) {
    const std::size_t open = result.find('%', pos);
    if (open == std::string::npos) break;
    const std::size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    // A name with a blank moves the search just past the opening '%', so "%a b%PATH%" can still
    // expand PATH.
    const std::string name = result.substr(open + 1, close - open - 1);
    if (name.find(' ') != std::string::npos) {
      pos = open + 1;
      continue;
    }
    const std::string upper_name = upper_case(name);
    std::optional<std::string> replacement =
        upper_name == "PLATFORM" ? std::optional<std::string>("NT") : lookup(upper_name);
    if (replacement) {
      result.replace(open, close - open + 1, *replacement);
      // Searching on after the inserted text keeps a '%' in a variable's value from being expanded
      // again.
      pos = open + replacement->size();
    } else {
      result.replace(open + 1, name.size(), upper_name);
      // With only BAR set, "%FOO%BAR%" becomes "%FOO" followed by BAR's value.
      pos = close;
    }
    if (result.size() > max_length) {
      result.resize(max_length);
      break;
    }
  }
  // Covers a value already longer than max_length that has no reference to expand.
  if (result.size() > max_length) result.resize(max_length);
  return result;
}

ConfigRead read_config_lines(RunState& state, platform::File& file) {
  reset_config(state);
  try {
    // Empty lines are skipped; on running out of memory the state keeps whatever lines were read
    // before.
    while (auto line = read_config_line(file, config_line_length)) {
      if (!line->empty()) read_line(state, *line);
    }
  } catch (const std::bad_alloc&) {
    return ConfigRead::no_memory;
  }
  return ConfigRead::read;
}

ConfigRead read_config(RunState& state, const std::string& path) {
  platform::File file;
  if (!open_config(state, file, path)) {
    reset_config(state);
    return ConfigRead::cannot_open;
  }
  // The file is closed before finish_config, which runs only after every line was read.
  const ConfigRead result = read_config_lines(state, file);
  file.close();
  return result == ConfigRead::read ? finish_config(state) : result;
}

}  // namespace krov
