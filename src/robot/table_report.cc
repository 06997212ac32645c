#include "robot/table_report.h"

#include <string_view>

#include "areas/created_comment.h"
#include "core/ascii_case.h"
#include "netmail/template.h"
#include "platform/file.h"

namespace krov {

namespace {

// The keywords of table lines whose values a sender can shape: the tag of
// an area it created and the directory made from that tag.
constexpr std::string_view sender_shaped_keywords[] = {"Path ", "Entry", "EchoTag", "Tag",
                                                       "Area"};
constexpr std::string_view comment_keywords[] = {"Comment", "Desc"};

std::string_view without_leading_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The keyword of `body` from `keywords` (matched by its start, as the
// table reader does); empty when none.
template <std::size_t N>
std::string_view keyword_of(std::string_view body, const std::string_view (&keywords)[N]) {
  for (std::string_view k : keywords) {
    if (starts_with_ignoring_case(body, k)) return k;
  }
  return {};
}

bool holds_sender_text(std::string_view line) {
  std::string_view body = without_leading_blanks(line);
  if (!keyword_of(body, sender_shaped_keywords).empty()) return true;
  std::string_view keyword = keyword_of(body, comment_keywords);
  return !keyword.empty() &&
         looks_like_created_area_comment(without_leading_blanks(body.substr(keyword.size())));
}

std::string report_text(std::string_view table) {
  std::string out;
  out.reserve(table.size());
  while (!table.empty()) {
    std::size_t lf = table.find('\n');
    std::string_view line = table.substr(0, lf == std::string_view::npos ? table.size() : lf + 1);
    table.remove_prefix(line.size());
    if (holds_sender_text(line)) {
      out += literal_text(line);
    } else {
      out += line;
    }
  }
  return out;
}

}  // namespace

bool write_table_report(RunState& run, const std::string& path) {
  platform::File table;
  std::string text;
  if (!table.open(run.disk, run.files.tbl, platform::OpenMode::read, platform::Share::deny_none) ||
      !table.read_all(text)) {
    return false;
  }
  platform::File out;
  if (!out.open(run.disk, path, platform::OpenMode::write, platform::Share::deny_write) ||
      !out.write(report_text(text))) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace krov
