#include "robot/area_report.h"

#include <string_view>
#include <vector>

#include "areas/area_paths.h"
#include "areas/created_comment.h"
#include "core/address.h"
#include "netmail/template.h"
#include "platform/file.h"
#include "robot/link_command.h"
#include "robot/robot_text.h"

namespace krov {

namespace {

constexpr std::size_t widest_line = 78;
constexpr std::size_t last_break = 79;    // searched from this character ...
constexpr std::size_t first_break = 42;   // ... back to this one (1-based)
constexpr std::size_t continuation_indent = 32;

bool in_list(LinkListCache& lists, const AreaText& list, const Address& address,
             const Address& aka) {
  return list && lists.matches(*list, address, aka);
}

char link_mark(LinkListCache& lists, const AreaEntry& area, const Address& node) {
  bool down = in_list(lists, area.Downlinks, node, area.AKA);
  bool up = in_list(lists, area.Uplinks, node, area.AKA);
  if (down && up) return '&';
  if (up) return '*';
  if (down) return '+';
  return ' ';
}

// A span of an area line that came from another system: the tag, and
// the comment K-Rov wrote for an area a sender created.
struct LiteralSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// line[from, to) with each '~' inside a literal span written to come out
// of the expander as itself; the rest stays a template.
std::string report_text(const std::string& line, std::size_t from, std::size_t to,
                        const std::vector<LiteralSpan>& spans) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    bool literal = false;
    for (const LiteralSpan& span : spans) literal = literal || (i >= span.begin && i < span.end);
    out += line[i];
    if (literal && line[i] == '~') out += literal_tilde_mark;
  }
  return out;
}

// One area line, continued on a second line when it is too wide and has
// a blank or '_' to break at; each line ends with CR LF. Widths and the
// break are those of the text as it will read, before any '~' is marked.
std::string area_lines(const AreaEntry& area, char mark) {
  const std::string& tag = *area.Area;
  const std::string comment = area.Comment.value_or("");
  std::string line = format_text(" %c%-20s  %-7.7s ", mark, tag.c_str(),
                                 area.Group.value_or("").c_str());
  std::vector<LiteralSpan> spans{{2, 2 + tag.size()}};
  if (is_created_area_comment(comment, tag)) {
    spans.push_back({line.size(), line.size() + comment.size()});
  }
  line += comment;
  line.erase(line.find_last_not_of(' ') + 1);
  if (line.size() > widest_line) {
    for (std::size_t at = last_break; at >= first_break; --at) {
      char c = line[at - 1];
      if (c == ' ' || c == '_') {
        return report_text(line, 0, at - 1, spans) + "\r\n" +
               std::string(continuation_indent, ' ') +
               report_text(line, at, line.size(), spans) + "\r\n";
      }
    }
  }
  return report_text(line, 0, line.size(), spans) + "\r\n";
}

// The head template, byte for byte; nothing when it cannot be read.
std::string head_text(platform::Disk& disk, const std::string& path) {
  platform::File file;
  std::string text;
  if (file.open(disk, path, platform::OpenMode::read, platform::Share::deny_none))
    static_cast<void>(file.read_all(text));  // a read error keeps what was read
  return text;
}

}  // namespace

ReportWrite write_area_report(RunState& run, const NodeEntry& node, AreaReport kind,
                              const std::string& path) {
  const bool list = kind == AreaReport::list;
  platform::File out;
  if (!out.open(run.disk, path, platform::OpenMode::write, platform::Share::deny_write)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return ReportWrite::not_written;
  }

  std::string text = head_text(run.disk, list ? run.files.lst : run.files.que);
  int shown = 0;
  for (const AreaEntry& area : run.areas.in_use()) {
    if (area_tag(area).empty()) continue;
    char mark = link_mark(run.link_lists, area, node.address);
    bool show = list ? group_allowed(area.Group.value_or(""), node.groups, run.group_names_mode)
                     : mark != ' ';
    if (!show) continue;
    text += area_lines(area, mark);
    ++shown;
  }
  if (list) {
    std::string_view groups = node.groups;
    while (!groups.empty() && groups.front() == ',') groups.remove_prefix(1);
    text += format_text("\r\n Total areas available: %d\r\n", shown);
    text += " Groups available:      ";
    text += groups;
    text += "\r\n";
  } else {
    text += format_text("\r\n Total areas linked: %d\r\n", shown);
  }
  if (!out.write(text)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return ReportWrite::not_written;
  }
  return ReportWrite::written;
}

}  // namespace krov
