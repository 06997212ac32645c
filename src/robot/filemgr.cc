#include "robot/filemgr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/address.h"
#include "areas/node_password.h"
#include "netmail/stored_message.h"
#include "robot/table_report.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "robot/area_report.h"
#include "robot/control_lines.h"
#include "robot/link_command.h"
#include "robot/message_lines.h"
#include "robot/report_file.h"
#include "robot/robot_reply.h"
#include "robot/robot_text.h"
#include "tic/statistics.h"

namespace krov {

namespace {

constexpr std::uint16_t attr_recd = 0x0004;
constexpr std::uint16_t attr_sent = 0x0008;
constexpr std::size_t attribute_offset = 186;  // of the attribute word in the header
constexpr std::int64_t empty_report_size = 5;  // the empty first line and no more

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string_view first_word(std::string_view s) { return s.substr(0, s.find(' ')); }

// The text after the first word and the blanks that follow it.
std::string_view after_first_word(std::string_view s) {
  std::size_t blank = s.find(' ');
  return blank == std::string_view::npos ? std::string_view() : skip_blanks(s.substr(blank));
}

std::string unknown_system_text(const Address& a) {
  return format_text("System %d:%d/%d.%d unknown. Processing cancelled.\n", a.zone, a.net, a.node,
                     a.point);
}

// Whether the header asks the robot at all: not yet received or sent, to
// one of the node's nets and nodes, from no ignored sender, to the robot.
// With TakeSentMsg a request marked Sent is taken too: tossers such as
// crashmail mark so the netmail they toss in.
bool meant_for_robot(const RunState& run, const MessageHeader& h) {
  const std::uint16_t done = run.settings.TakeSentMsg ? attr_recd : attr_recd | attr_sent;
  if (h.attribute & done) return false;
  if (!is_own_address({-1, h.dest.net, h.dest.node, -1}, run.own)) return false;
  for (const std::string& ignored : run.settings.IgnoreMsgFrom) {
    if (starts_with_ignoring_case(h.from_user_name, ignored)) return false;
  }
  if (equals_ignoring_case(h.to_user_name, "K-Rov")) return true;
  for (const std::string& alias : run.settings.Alias) {
    if (starts_with_ignoring_case(h.to_user_name, alias)) return true;
  }
  return false;
}

// The hexadecimal number at the start of `word` ("%lx"); 0 when none.
std::uint32_t hex_value(std::string_view word) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'X' || word[1] == 'x'))
    word.remove_prefix(2);
  std::uint32_t value = 0;
  for (char c : word) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// One request from its header to its end-of-request replies.
class Request {
 public:
  Request(RunState& run, platform::File& file, const MessageHeader& header)
      : run_(run), header_(header), lines_(file, MessageHeader::size) {}

  // False when the message turns out not to be for the robot: it is then
  // left as it is. True when it was handled and is to be disposed of.
  bool handle();
  // Whether every reply the request asked for was written. One that was
  // not keeps the request for the next run, which answers it again.
  bool answered() const { return answered_; }

 private:
  void log_address(const char* format, const Address& a) {
    run_.log.message(format, a.zone, a.net, a.node, a.point);
  }
  std::string address_text(const char* format, const Address& a) {
    return format_text(format, a.zone, a.net, a.node, a.point);
  }

  // True when written; a reply not written is logged by the writer.
  bool send(const Addressee& to, const std::string& to_name, const std::string& subject,
            const std::optional<std::string>& text, const std::string& body) {
    if (send_reply(run_, addresses_.destination, to, to_name, subject, text, body) ==
        NetmailWrite::stored) {
      return true;
    }
    answered_ = false;
    return false;
  }
  // The addressee and to-name of replies to the system being served.
  const Addressee& served() const { return switched_ ? switched_to_ : requester_; }
  std::string served_name() const { return switched_ ? "SysOp" : name_; }

  void send_help(const Addressee& to, const std::string& to_name) {
    if (send(to, to_name, "K-Rov Help", std::nullopt, run_.files.hlp)) {
      log_address(" \x10 K-Rov Mgr: created HELP message to %d:%d/%d.%d.\n", to.address);
    }
  }
  void send_area_report(AreaReport kind, const Addressee& about, const Addressee& to,
                        const std::string& to_name) {
    // A report not written would send what an earlier one left, or nothing.
    if (write_area_report(run_, *about.node, kind) != ReportWrite::written) {
      answered_ = false;
      return;
    }
    bool list = kind == AreaReport::list;
    if (!send(to, to_name, list ? "K-Rov List report" : "K-Rov Query report", std::nullopt,
              query_file_name)) {
      return;
    }
    log_address(list ? " \x10 K-Rov Mgr: created LIST message to %d:%d/%d.%d.\n"
                     : " \x10 K-Rov Mgr: created QUERY message to %d:%d/%d.%d.\n",
                to.address);
  }

  // A report that cannot be written leaves the request for the next run,
  // to be answered whole.
  void open_report() {
    if (!report_.create(run_.disk, report_file_name)) report_failed();
    report_.write("\n");
  }
  void report_failed() {
    run_.log.message(" ? K-Rov Error: Cannot write file %s\n", report_file_name);
    answered_ = false;
  }
  // Closes REPORT.TMP and sends it when a command wrote into it.
  void send_report() {
    if (!report_.is_open()) return;
    std::int64_t size = report_.size();
    report_.close();
    if (!report_.whole()) return report_failed();
    if (size <= empty_report_size) return;
    if (switched_) send(switched_to_, "SysOp", "K-Rov report", std::nullopt, report_file_name);
    send(requester_, served_name(), "K-Rov report", std::nullopt, report_file_name);
  }
  void refuse_moderator_mode() {
    std::string text =
        address_text("Moderator mode is not allowed for %d:%d/%d.%d.\n", requester_.address);
    run_.log.message(" \x10 K-Rov Mgr: %s", text.c_str());
    report_.write(text);
  }

  bool unknown_requester();
  bool receipt();
  void subject_switches();
  void read_body();
  // False when the body ends with this line.
  bool command(std::string_view line);
  bool switch_address(std::string_view line);
  void end_of_request();

  RunState& run_;
  MessageHeader header_;
  MessageLines lines_;
  RequestAddresses addresses_;
  std::string name_;
  Addressee requester_;
  std::string password_;
  std::string switches_;
  bool pending_list_ = false;
  bool pending_query_ = false;
  bool moderator_ = false;
  bool table_report_ = false;
  bool switched_ = false;
  bool first_switch_done_ = false;
  Addressee switched_to_;
  ReportFile report_;
  bool answered_ = true;
};

bool Request::handle() {
  addresses_ = read_control_lines(lines_, header_, run_.own.main);
  if (!is_own_address(addresses_.destination, run_.own)) return false;
  name_ = header_.from_user_name;
  const Address& from = addresses_.origin;
  run_.log.debug_stdout("Message from %d:%d/%d.%d\n", from.zone, from.net, from.node, from.point);

  std::string subject = upper_case(header_.subject);
  std::string_view words = skip_blanks(subject);
  password_ = first_word(words);
  switches_ = after_first_word(words);

  const NodeEntry* node = run_.nodes.find_node(from);
  if (!node) return unknown_requester();
  requester_ = addressee_of(*node);

  if (receipt()) return true;
  if (password_unresolved(run_, *node) || !equals_ignoring_case(node->password, password_)) {
    if (send(requester_, name_, "Illegal Password", std::nullopt, run_.files.hlp)) {
      log_address(" ? K-Rov Mgr warning: Wrong password, created HELP message to %d:%d/%d.%d.\n",
                  from);
    } else {
      log_address(" ? K-Rov Mgr warning: Wrong password from %d:%d/%d.%d.\n", from);
    }
    return true;
  }
  subject_switches();
  read_body();
  end_of_request();
  return true;
}

bool Request::unknown_requester() {
  std::string text = unknown_system_text(addresses_.origin);
  run_.log.message(" ? K-Rov Mgr error: %s", text.c_str() + 6);
  send(Addressee{addresses_.origin}, name_, "Node not found", text, "");
  end_of_request();
  return true;
}

bool Request::receipt() {
  if (!starts_with_ignoring_case(header_.from_user_name, "K-Rov") || switches_.empty() ||
      !(header_.attribute & msg_attr::is_return_receipt)) {
    return false;
  }
  std::string_view area = first_word(switches_);
  std::uint32_t crc = hex_value(first_word(after_first_word(switches_)));
  // Statistics decide nothing; a write that failed has been logged.
  static_cast<void>(
      record_loop(run_, LoopDirection::incoming, requester_.address, password_, area, crc));
  return true;
}

void Request::subject_switches() {
  auto has = [this](const char* s) { return switches_.find(s) != std::string::npos; };
  if (has("?") || has("-H")) send_help(requester_, name_);
  if (has("-L")) pending_list_ = true;
  if (has("-Q")) pending_query_ = true;
  if (match_address_list(run_.settings.Moderator, requester_.address, run_.own.main)) {
    moderator_ = true;
    run_.log.debug_stdout("Moderator mode ON\n");
    if (has("-T")) table_report_ = true;
  }
}

void Request::read_body() {
  lines_.restart(addresses_.body_start);
  open_report();
  run_.log.debug_stdout("Processing message body\n");
  std::string raw;
  while (lines_.next(raw)) {
    if (!raw.empty() && raw[0] == '\x01') continue;
    std::string line = upper_case(raw);
    if (line.starts_with("---") || line.starts_with(" * ORIGIN")) return;
    std::string_view text = skip_blanks(line);
    if (text.empty()) continue;
    if (!command(text)) return;
  }
}

bool Request::command(std::string_view line) {
  if (line.starts_with("%M")) {
    if (!moderator_) {
      refuse_moderator_mode();
      return false;
    }
    return switch_address(line);
  }
  if (line.starts_with("%H")) {
    send_help(served(), switched_ ? "Sysop" : name_);
    return true;
  }
  if (line.starts_with("%L") || line.starts_with("%Q")) {
    bool list = line[1] == 'L';
    if (switched_) {
      send_area_report(list ? AreaReport::list : AreaReport::query, switched_to_, switched_to_,
                       "SysOp");
    } else {
      (list ? pending_list_ : pending_query_) = true;
    }
    return true;
  }
  if (line.starts_with("%T")) {
    if (!moderator_) {
      refuse_moderator_mode();
      return false;
    }
    table_report_ = true;
    return true;
  }
  bool link = true;
  if (line.starts_with("+")) line.remove_prefix(1);
  if (line.starts_with("-")) {
    line.remove_prefix(1);
    link = false;
  }
  std::string_view tag = first_word(skip_blanks(line));
  // The result lines, in the log and the report, say what was done.
  static_cast<void>(link_command(run_, *served().node, tag, link,
                                 report_.is_open() ? &report_ : nullptr, moderator_));
  return true;
}

bool Request::switch_address(std::string_view line) {
  send_report();
  open_report();

  std::size_t blank = line.find(' ');
  std::string text(blank == std::string_view::npos ? line.substr(2)
                                                   : skip_blanks(line.substr(blank)));
  std::optional<Address> to = parse_address(text, run_.own.main);
  if (!to) {
    run_.log.message(" ? K-Rov Mgr error: Invalid address %s. Processing cancelled.\n",
                     text.c_str());
    report_.write(format_text("Invalid address %s. Processing cancelled.\n", text.c_str()));
    switched_ = false;  // nothing more goes to the system switched to
    pending_list_ = pending_query_ = false;
    return false;
  }
  if (!first_switch_done_) {
    first_switch_done_ = true;
    if (pending_query_) send_area_report(AreaReport::query, requester_, requester_, name_);
    if (pending_list_) send_area_report(AreaReport::list, requester_, requester_, name_);
    pending_list_ = pending_query_ = false;
  }
  const NodeEntry* node = run_.nodes.find_node(*to);
  if (!node) {
    std::string unknown = unknown_system_text(*to);
    run_.log.message(" ? K-Rov Mgr error: %s", unknown.c_str() + 6);
    send(requester_, name_, "Node not found", unknown, "");
    return false;
  }
  switched_ = true;
  switched_to_ = addressee_of(*node);
  log_address(" \x10 K-Rov Mgr: Moderator switched address to %d:%d/%d.%d\n", *to);
  report_.write(address_text("Moderator switched address to %d:%d/%d.%d\n", *to));
  return true;
}

void Request::end_of_request() {
  send_report();
  if (table_report_) {
    const bool written = write_table_report(run_);
    if (send(requester_, name_, "K-Rov Entry table report", std::nullopt,
             written ? table_report_file_name : "")) {
      log_address(" \x10 K-Rov Mgr: created AREAS report to %d:%d/%d.%d.\n",
                  requester_.address);
    }
  }
  if (pending_query_) send_area_report(AreaReport::query, served(), served(), served_name());
  if (pending_list_) send_area_report(AreaReport::list, served(), served(), served_name());
}

// Reads, handles and disposes of one message file; leaves alone what is
// not a request to the robot.
void handle_message(RunState& run, const std::string& path) {
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::update, platform::Share::deny_write)) return;
  std::string raw(MessageHeader::size, '\0');
  if (file.read(raw.data(), raw.size()) != static_cast<long>(raw.size())) return;
  std::optional<MessageHeader> header = parse_message_header(raw);
  if (!header || !meant_for_robot(run, *header)) return;

  Request request(run, file, *header);
  if (!request.handle()) return;
  if (!request.answered()) {
    run.log.message(" ? K-Rov Mgr error: Not every reply to %s was written; it stays for the next run.\n",
                    path.c_str());
    return;
  }

  if (run.settings.KillMsg) {
    file.close();
    if (run.disk.remove_file(path)) return;
    // Marked received instead, so that it is not answered again.
    run.log.message(" ? K-Rov Error: Cannot delete file %s\n", path.c_str());
    if (!file.open(run.disk, path, platform::OpenMode::update, platform::Share::deny_write)) {
      run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
      return;
    }
  }
  std::uint16_t attribute = header->attribute | attr_recd;
  raw[attribute_offset] = static_cast<char>(attribute & 0xFF);
  raw[attribute_offset + 1] = static_cast<char>(attribute >> 8);
  if (!file.seek(0) || !file.write(raw)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
  }
}

}  // namespace

void run_filemgr(RunState& run) {
  const std::string& dir = run.settings.MAIL_IN;
  for (const platform::DirEntry& entry : run.disk.list_dir(dir, "*.MSG")) {
    run.log.console(" \x10 K-Rov Mgr: scanning  %s..    \r", entry.name.c_str());
    handle_message(run, dir + entry.name);
  }
  run.log.console("\r                                \r");
  // Working files; a missing one is no fault.
  static_cast<void>(run.disk.remove_file(query_file_name));
  static_cast<void>(run.disk.remove_file(report_file_name));
  static_cast<void>(run.disk.remove_file(table_report_file_name));
}

}  // namespace krov
