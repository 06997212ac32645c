/*
 * Runs one manual file manager request. The address is looked up in the node table, and each word
 * after it is either a link or unlink command or one of the Q, H and L report flags. Replies then
 * go to that node. Link results collect in REPORT.TMP through one ReportFile shared by every
 * command, and that report is mailed only when more than its opening line was written. The query
 * and report working files are removed at the end in every case that gets past the node lookup.
 */
#include "robot/manual_mode.h"

#include <optional>
#include <string>

#include "core/address.h"
#include "platform/disk.h"
#include "robot/area_report.h"
#include "robot/link_command.h"
#include "robot/report_file.h"
#include "robot/robot_reply.h"
#include "robot/robot_text.h"

namespace krov {

namespace {

// A report of this size or less holds nothing beyond the line that create() wrote.
constexpr std::int64_t empty_report_size = 5;  // the empty first line and no more

void log_address(RunState& run, const char* format, const Address& a) {
  run.log.message(format, a.zone, a.net, a.node, a.point);
}

// LIST and QUERY both go out with query_file_name as the body, so each is sent straight after it
// is written and before the next report can replace it.
void send_area_report(RunState& run, const Addressee& to, AreaReport kind) {
  // A report not written would send what an earlier one left, or nothing.
  if (write_area_report(run, *to.node, kind) != ReportWrite::written) return;
  bool list = kind == AreaReport::list;
  // A reply not written is logged by the writer.
  if (send_reply(run, run.own.main, to, "SysOp", list ? "K-Rov List report" : "K-Rov Query report",
                 std::nullopt, query_file_name) != NetmailWrite::stored)
    return;
  log_address(run,
              list ? " \x10 K-Rov Man: created LIST message to %d:%d/%d.%d.\n"
                   : " \x10 K-Rov Man: created QUERY message to %d:%d/%d.%d.\n",
              to.address);
}

}  // namespace

ModeResult run_manual(RunState& run, std::string_view request) {
  run.log.message(" \x10 K-Rov Man request: \x22%.*s\x22\n", static_cast<int>(request.size()),
                  request.data());
  while (!request.empty() && request.front() == ' ') request.remove_prefix(1);
  std::size_t blank = request.find(' ');
  // An address with nothing after it is refused.
  if (blank == std::string_view::npos) return ModeResult::failed;
  std::string word(request.substr(0, blank));
  std::string_view rest = request.substr(blank + 1);

  // The address is read relative to the system's main address.
  std::optional<Address> address = parse_address(word, run.own.main);
  if (!address) {
    run.log.message(" ? K-Rov Man Error: invalid address %s\n", word.c_str());
    return ModeResult::failed;
  }
  const NodeEntry* node = run.nodes.find_node(*address);
  if (!node) {
    const Address& a = *address;
    std::string text = format_text("Sorry, system %d:%d/%d.%d is unknown for K-Rov.\n", a.zone,
                                   a.net, a.node, a.point);
    // The offset of 6 skips "Sorry," so the log line starts at " system".
    run.log.message(" ? K-Rov Man warning: %s", text.c_str() + 6);
    return ModeResult::failed;
  }
  const Addressee to = addressee_of(*node);
  ReportFile report;
  // A report that cannot be created costs only the report; the commands still run, and none is
  // passed to them.
  if (report.create(run.disk, report_file_name))
    report.write("\n");
  else
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", report_file_name);

  bool query = false, help = false, list = false;
  // Words are split at single blanks. Two blanks in a row give an empty word, which ends the loop
  // and drops the rest.
  while (true) {
    std::size_t end = rest.find(' ');
    std::string_view area = rest.substr(0, end);
    if (area.empty()) break;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (equals_ignoring_case(area, "Q")) {
      query = true;
    } else if (equals_ignoring_case(area, "H")) {
      help = true;
    } else if (equals_ignoring_case(area, "L")) {
      list = true;
    } else {
      // A leading '-' unlinks, and a '+' or no sign links; the sign is stripped before the tag is
      // matched. Manual commands run as a moderator, so group limits apply only to All and *.
      bool link = area.front() != '-';
      if (area.front() == '-' || area.front() == '+') area.remove_prefix(1);
      // The result lines, in the log and the report, say what was done.
      static_cast<void>(
          link_command(run, *node, area, link, report.is_open() ? &report : nullptr, true));
    }
  }

  // Replies go out in this order: query, help, list, then the link report.
  if (query) send_area_report(run, to, AreaReport::query);
  if (help && send_reply(run, run.own.main, to, "Sysop", "K-Rov Help", std::nullopt,
                         run.files.hlp) == NetmailWrite::stored)
    log_address(run, " \x10 K-Rov Man: created HELP message to %d:%d/%d.%d.\n", to.address);
  if (list) send_area_report(run, to, AreaReport::list);
  if (report.is_open()) {
    // The size is taken before closing, because size() gives -1 once the file is closed.
    std::int64_t size = report.size();
    report.close();
    // A report not stored has been logged by the writer.
    if (size > empty_report_size) {
      static_cast<void>(send_reply(run, run.own.main, to, "SysOp", "K-Rov report", std::nullopt,
                                   report_file_name));
    }
  }
  // Working files; a missing one is no fault.
  static_cast<void>(run.disk.remove_file(query_file_name));
  // Working files; a missing one is no fault.
  static_cast<void>(run.disk.remove_file(report_file_name));
  // Done even when every command was refused; those outcomes are in the log and the report.
  return ModeResult::done;
}

}  // namespace krov
