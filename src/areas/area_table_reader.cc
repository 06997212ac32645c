// Reads K-ROV.TBL: line by line, keywords in any letter case and matched
// by their start, values trimmed, ';' starting a comment that is kept.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "areas/area_table.h"
#include "core/ascii_case.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {

namespace {

// Longer lines are read in pieces of this size, each taken as a line.
constexpr std::size_t max_piece = 498;

struct TableLine {
  std::string body;
  std::optional<std::string> comment;
};

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The next piece of the text, as a line reader of max_piece characters
// returns it: up to and including the next LF, or max_piece characters.
std::string_view next_piece(std::string_view text, std::size_t& pos) {
  std::size_t room = std::min(max_piece, text.size() - pos);
  std::string_view piece = text.substr(pos, room);
  std::size_t lf = piece.find('\n');
  if (lf != std::string_view::npos) piece = piece.substr(0, lf + 1);
  pos += piece.size();
  return piece;
}

// Cleans one piece; nothing for a line that is empty once cleaned. A NUL
// ends the line's text as CR and LF do.
std::optional<TableLine> prepare_line(std::string_view piece) {
  std::size_t end = piece.find_first_of(std::string_view("\r\n\0", 3));
  std::string text(piece.substr(0, end));
  for (char& c : text) {
    if (c == '\t' || static_cast<unsigned char>(c) == 0xB3) c = ' ';
  }
  std::string_view line = trim_blanks(text);
  if (line.empty()) return std::nullopt;

  TableLine result;
  std::size_t semicolon = line.find(';');
  if (semicolon != std::string_view::npos) {
    result.comment = std::string(line.substr(semicolon + 1));
    line = line.substr(0, semicolon);
  }
  result.body = std::string(trim_blanks(line));
  return result;
}

std::string value_after(std::string_view body, std::string_view keyword) {
  return std::string(trim_blanks(body.substr(keyword.size())));
}

bool is_start_line(std::string_view body) {
  return starts_with_ignoring_case(body, "Entry") || starts_with_ignoring_case(body, "Path ");
}

std::string start_value(std::string_view body) {
  return value_after(body, starts_with_ignoring_case(body, "Entry") ? "Entry" : "Path ");
}

// A directory named without its masks means every file in it.
std::string complete_path(const std::string& value, const DirectoryTest& is_directory) {
  if (value.front() == '@') return value;
  if (value.back() == '/') return value + "*.*";
  if (value.find_first_of("*?") == std::string::npos && is_directory(value)) {
    return value + "/*.*";
  }
  return value;
}

void append_comment_line(const std::string& comment, std::string& text) {
  text += "\r\n;";
  text += comment;
}

// Link lists run over as many lines as they like. Each line is completed
// from the AKA in force when it is read, and the list held so far is
// normalised with it, so that a list over several lines holds no repeats.
void add_links(const std::string& value, const Address& aka, AreaText& list) {
  if (value.empty()) return;
  list = normalise_address_list(list ? *list + ' ' + value : value, aka);
}

// Held lists are relative to the AKA in force; when a later AKA line
// changes it, they are rewritten relative to the new one so that they
// still name the same systems.
void reexpress_links(AreaText& list, const Address& from, const Address& to) {
  if (!list || from == to) return;
  std::string full;
  std::size_t pos = 0;
  while (pos < list->size()) {
    std::size_t end = list->find(' ', pos);
    if (end == std::string::npos) end = list->size();
    if (auto address = parse_address(std::string_view(*list).substr(pos, end - pos), from)) {
      full += ' ';
      full += format_address_4d(*address);
    }
    pos = end + 1;
  }
  list = normalise_address_list(full, to);
}

void set_aka(AreaEntry& entry, const Address& aka) {
  reexpress_links(entry.Uplinks, entry.AKA, aka);
  reexpress_links(entry.Downlinks, entry.AKA, aka);
  entry.AKA = aka;
}

enum class Kind { text, aka, links, semaphore };

struct Keyword {
  std::string_view name;
  Kind kind;
  AreaText AreaEntry::*value;
  AreaText AreaEntry::*comment;
};

// In the order they are tried; the first match takes the line.
constexpr Keyword keywords[] = {
    {"Exclude", Kind::text, &AreaEntry::Exclude, &AreaEntry::Exclude_comment},
    {"AKA", Kind::aka, nullptr, &AreaEntry::AKA_comment},
    {"Template", Kind::text, &AreaEntry::Template, &AreaEntry::Template_comment},
    {"Exec", Kind::text, &AreaEntry::Exec, &AreaEntry::Exec_comment},
    {"Notify", Kind::text, &AreaEntry::Notify, &AreaEntry::Notify_comment},
    {"Downlinks", Kind::links, &AreaEntry::Downlinks, &AreaEntry::Downlinks_comment},
    {"Uplinks", Kind::links, &AreaEntry::Uplinks, &AreaEntry::Uplinks_comment},
    {"Semaphore", Kind::semaphore, &AreaEntry::Semaphore, &AreaEntry::Semaphore_comment},
    {"Flags", Kind::text, &AreaEntry::Flags, &AreaEntry::Flags_comment},
    {"Group", Kind::text, &AreaEntry::Group, &AreaEntry::Group_comment},
    {"Comment", Kind::text, &AreaEntry::Comment, &AreaEntry::Comment_comment},
    {"Desc", Kind::text, &AreaEntry::Comment, &AreaEntry::Comment_comment},
    {"EchoTag", Kind::text, &AreaEntry::Area, &AreaEntry::Area_comment},
    {"Tag", Kind::text, &AreaEntry::Area, &AreaEntry::Area_comment},
    {"Area", Kind::text, &AreaEntry::Area, &AreaEntry::Area_comment},
};

// Applies one line of a started entry. False when the line matches no
// keyword.
bool apply_line(const TableLine& line, AreaEntry& entry, const Address& main_address) {
  for (const Keyword& k : keywords) {
    if (!starts_with_ignoring_case(line.body, k.name)) continue;
    std::string value = value_after(line.body, k.name);
    switch (k.kind) {
      case Kind::aka:
        set_aka(entry, parse_address(value, main_address).value_or(main_address));
        break;
      case Kind::links:
        add_links(value, entry.AKA, entry.*k.value);
        break;
      case Kind::semaphore:
        // An empty Semaphore names no file; the line's comment still counts.
        if (!value.empty()) entry.*k.value = std::move(value);
        break;
      case Kind::text:
        entry.*k.value = std::move(value);
        break;
    }
    if (line.comment) entry.*k.comment = line.comment;
    return true;
  }
  return false;
}

class TableReader {
 public:
  TableReader(AreaTable& table, const Address& main_address,
              const DirectoryTest& is_directory)
      : table_(table), main_address_(main_address), is_directory_(is_directory) {}

  TableRead read(std::string_view text) {
    table_.header_text.clear();
    table_.entries.clear();
    if (!begin_entry()) return TableRead::too_many_entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::optional<TableLine> line = prepare_line(next_piece(text, pos));
      if (line && !take(*line)) return TableRead::too_many_entries;
    }
    finish_entry();
    return TableRead::read;
  }

 private:
  // False when the table has no room for another entry.
  [[nodiscard]] bool begin_entry() {
    if (entries_begun_ >= AreaTable::capacity) return false;
    ++entries_begun_;
    entry_ = AreaEntry{};
    entry_.AKA = main_address_;
    started_ = false;
    return true;
  }

  // A begun entry that never saw a valid start line holds no area.
  void finish_entry() {
    if (started_) table_.entries.push_back(std::move(entry_));
  }

  // Comments before the first entry belong to the table, later ones to the
  // entry being read.
  std::string& comment_text() {
    return entries_begun_ == 1 && !started_ ? table_.header_text : entry_.trailing_text;
  }

  // False when the line starts an entry the table has no room for.
  [[nodiscard]] bool take(const TableLine& line) {
    if (line.body.empty()) {
      append_comment_line(*line.comment, comment_text());
      return true;
    }
    if (!started_) {
      start(line);  // other lines before the start are dropped, comment too
      return true;
    }
    if (is_start_line(line.body)) {
      finish_entry();
      if (!begin_entry()) return false;
      start(line);
      return true;
    }
    if (!apply_line(line, entry_, main_address_) && line.comment) {
      append_comment_line(*line.comment, entry_.trailing_text);
    }
    return true;
  }

  void start(const TableLine& line) {
    if (!is_start_line(line.body)) return;
    std::string value = start_value(line.body);
    if (value.empty()) return;
    entry_.Path = complete_path(value, is_directory_);
    entry_.Path_comment = line.comment;
    started_ = true;
  }

  AreaTable& table_;
  const Address& main_address_;
  const DirectoryTest& is_directory_;
  AreaEntry entry_;
  std::size_t entries_begun_ = 0;
  bool started_ = false;
};

}  // namespace

TableRead read_area_table(std::string_view text, AreaTable& table, const Address& main_address,
                          const DirectoryTest& is_directory) {
  return TableReader(table, main_address, is_directory).read(text);
}

TableRead read_area_table(platform::Disk& disk, platform::File& file, AreaTable& table,
                          const Address& main_address) {
  std::string text;
  if (!file.read_all(text)) return TableRead::cannot_read;
  return read_area_table(text, table, main_address,
                         [&disk](const std::string& path) { return disk.is_dir(path); });
}

}  // namespace krov
