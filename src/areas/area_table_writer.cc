// Writes K-ROV.TBL in its standard layout: a banner before each entry, all
// thirteen keyword lines in a fixed order, comments after ';', the kept
// comment lines, and an end banner. Every line ends with CR LF.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_table.h"
#include "core/ascii_case.h"
#include "platform/file.h"

namespace krov {

namespace {

constexpr std::string_view entry_banner =
    "\r\n============================== K-Rov Entry "
    "==================================\r\n\r\n";
constexpr std::string_view end_banner =
    "\r\n============================== EOF K-Rov.tbl "
    "==================================\r\n\r\n";

// Lists shorter than this stay on one line; longer ones are split near
// their middle.
constexpr std::size_t min_split_width = 60;

// The reader takes lines of at most 498 characters; an entry line has a
// 14-character keyword column.
constexpr std::size_t max_reader_line = 498;
constexpr std::size_t max_list_part = max_reader_line - 14;

void remove_trailing_blanks(std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
}

// " Keyword      " : the keyword column of every entry line.
std::string label(std::string_view keyword) {
  std::string text = " ";
  text += keyword;
  text.resize(14, ' ');
  return text;
}

// A value too long for the aligned layout goes without the padding, as
// the line it was read from had to; the reader would otherwise take the
// rest of the line as a line of its own, losing the end of the value or
// reading it as a keyword. What is still too long is cut where the reader
// would cut it.
std::string compact_line(std::string_view keyword, std::string_view value,
                         const AreaText& comment) {
  std::string line(keyword);
  line += ' ';
  line += value;
  if (comment) {
    line += ';';
    line += *comment;
  }
  if (line.size() > max_reader_line) line.resize(max_reader_line);
  remove_trailing_blanks(line);
  return line;
}

// The "%-30s  %s%s" line of a field: value, then ';' and the comment when
// there is one.
std::string value_line(std::string_view keyword, std::string_view value,
                       const AreaText& comment) {
  std::string line = label(keyword);
  line += value;
  if (value.size() < 30) line.append(30 - value.size(), ' ');
  line += "  ";
  if (comment) {
    line += ';';
    line += *comment;
  }
  remove_trailing_blanks(line);
  if (line.size() > max_reader_line) line = compact_line(keyword, value, comment);
  line += "\r\n";
  return line;
}

std::string field_line(std::string_view keyword, const AreaText& value,
                       const AreaText& comment) {
  return value_line(keyword, value ? std::string_view(*value) : std::string_view(),
                    comment);
}

std::string continuation_line(std::string_view keyword, std::string_view rest) {
  std::string line = label(keyword);
  line += rest;
  remove_trailing_blanks(line);
  line += "\r\n";
  return line;
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The split of a list: one part, or two split near its middle.
std::vector<std::string_view> split_links(std::string_view links) {
  std::size_t width = links.size() / 2 > min_split_width ? links.size() / 2 : min_split_width;
  if (links.size() < width) return {links};
  std::size_t blank = links.find(' ', width - 2);
  if (blank == std::string_view::npos) return {links};
  std::vector<std::string_view> parts{links.substr(0, blank)};
  std::string_view rest = links.substr(blank + 1);
  if (!rest.empty()) parts.push_back(skip_blanks(rest));
  return parts;
}

// Lists are never cut, so a part too long for the reader to take in one
// line is broken at blanks over further lines, which it appends again.
std::vector<std::string_view> fit_for_reader(const std::vector<std::string_view>& parts) {
  std::vector<std::string_view> lines;
  for (std::string_view part : parts) {
    while (part.size() > max_list_part) {
      std::size_t blank = part.rfind(' ', max_list_part);
      if (blank == std::string_view::npos) break;
      lines.push_back(part.substr(0, blank));
      part = skip_blanks(part.substr(blank + 1));
    }
    if (!part.empty()) lines.push_back(part);
  }
  return lines;
}

// A list is written on one line, or on two split near its middle (more
// only when it is too long for two); only the first line carries the
// comment.
std::string link_lines(std::string_view keyword, const AreaText& list,
                       const AreaText& comment) {
  std::string_view links = list ? skip_blanks(*list) : std::string_view();
  std::vector<std::string_view> parts = fit_for_reader(split_links(links));
  if (parts.empty()) return value_line(keyword, links, comment);
  std::string lines = value_line(keyword, parts.front(), comment);
  for (std::size_t i = 1; i < parts.size(); ++i) lines += continuation_line(keyword, parts[i]);
  return lines;
}

// The whole list is normalised: cutting it would unlink systems silently.
void normalise_links(AreaText& list, const Address& aka) {
  if (!list || list->find_first_not_of(' ') == std::string::npos) return;
  list = normalise_address_list(*list, aka);
}

// Header and trailing texts: the kept comment lines, when there are any.
bool write_kept_text(const std::string& text, const TableSink& write) {
  if (text.empty()) return true;
  std::string bytes = text;
  remove_trailing_blanks(bytes);
  bytes += "\r\n";
  return write(bytes);
}

bool write_entry(AreaEntry& entry, const TableSink& write) {
  normalise_links(entry.Uplinks, entry.AKA);
  normalise_links(entry.Downlinks, entry.AKA);
  if (entry.Flags) *entry.Flags = upper_case(*entry.Flags);

  if (!write(entry_banner)) return false;
  const std::string lines[] = {
      field_line("Path", entry.Path, entry.Path_comment),
      field_line("Exclude", entry.Exclude, entry.Exclude_comment),
      field_line("Area", entry.Area, entry.Area_comment),
      value_line("AKA", format_address_4d(entry.AKA), entry.AKA_comment),
      link_lines("Uplinks", entry.Uplinks, entry.Uplinks_comment),
      link_lines("Downlinks", entry.Downlinks, entry.Downlinks_comment),
      field_line("Group", entry.Group, entry.Group_comment),
      field_line("Comment", entry.Comment, entry.Comment_comment),
      field_line("Template", entry.Template, entry.Template_comment),
      field_line("Semaphore", entry.Semaphore, entry.Semaphore_comment),
      field_line("Exec", entry.Exec, entry.Exec_comment),
      field_line("Notify", entry.Notify, entry.Notify_comment),
      field_line("Flags", entry.Flags, entry.Flags_comment),
  };
  for (const std::string& line : lines) {
    if (!write(line)) return false;
  }
  return write_kept_text(entry.trailing_text, write);
}

}  // namespace

bool write_area_table(AreaTable& table, const TableSink& write) {
  if (!write_kept_text(table.header_text, write)) return false;
  for (AreaEntry& entry : table.entries) {
    if (entry.in_use() && !write_entry(entry, write)) return false;
  }
  return write(end_banner);
}

bool write_area_table(AreaTable& table, platform::File& out) {
  return write_area_table(table, [&out](std::string_view bytes) { return out.write(bytes); });
}

std::string write_area_table(AreaTable& table) {
  std::string bytes;
  write_area_table(table, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  });
  return bytes;
}

}  // namespace krov
