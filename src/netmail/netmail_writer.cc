#include "netmail/netmail_writer.h"

#include <cstdio>
#include <limits>

#include "core/fts_date.h"
#include "core/version.h"
#include "netmail/stored_message.h"
#include "netmail/template.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {

namespace {

constexpr int largest_message_number = std::numeric_limits<std::int16_t>::max();

// The number a message file name begins with, up to its first '.';
// nothing when it begins with none or the number does not fit 16 bits.
std::optional<int> leading_number(const std::string& name) {
  std::size_t i = 0;
  bool negative = false;
  if (i < name.size() && (name[i] == '-' || name[i] == '+')) negative = name[i++] == '-';
  std::size_t digits_at = i;
  long value = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
    value = value * 10 + (name[i++] - '0');
    if (value > largest_message_number + 1L) return std::nullopt;
  }
  if (i == digits_at) return std::nullopt;
  if (negative) value = -value;
  if (value > largest_message_number) return std::nullopt;
  return static_cast<int>(value);
}

// The calendar time exclusive-or the process clock, held to 32 bits so that
// it always prints as eight digits; stepped past serials this run gave, as
// two messages written within one clock tick would get the same one.
std::uint32_t msgid_serial(RunState& run) {
  auto serial = static_cast<std::uint32_t>(run.clock.now_seconds() ^ run.clock.process_clock());
  while (!run.msgid_serials.insert(serial).second) ++serial;
  return serial;
}

std::string control_lines(RunState& run, const Netmail& m) {
  const Address& to = m.destination;
  const Address& from = m.origin;
  std::string lines;
  char line[160];
  std::snprintf(line, sizeof line, "\x01INTL %d:%d/%d %d:%d/%d\r", to.zone, to.net, to.node,
                from.zone, from.net, from.node);
  lines += line;
  const std::uint32_t serial = msgid_serial(run);
  std::snprintf(line, sizeof line, "\x01MSGID: %d:%d/%d.%d %08lx\r", from.zone, from.net,
                from.node, from.point, static_cast<unsigned long>(serial));
  lines += line;
  if (m.flags != 0) {
    std::snprintf(line, sizeof line, "\x01" "FLAGS%s%s%s\r",
                  m.flags & netmail_flags::dir ? " DIR" : "",
                  m.flags & netmail_flags::kfs ? " KFS" : "",
                  m.flags & netmail_flags::tfs ? " TFS" : "");
    lines += line;
  }
  std::snprintf(line, sizeof line, "\x01PID: K-Rov.%s %s\r", krov_platform, krov_version);
  lines += line;
  if (from.point != 0) {
    std::snprintf(line, sizeof line, "\x01" "FMPT %d\r", from.point);
    lines += line;
  }
  if (to.point != 0) {
    std::snprintf(line, sizeof line, "\x01TOPT %d\r", to.point);
    lines += line;
  }
  return lines;
}

// The expanded body file and the tear line; nothing when the file cannot
// be opened.
std::string body(const RunState& run, const Netmail& m) {
  platform::File file;
  if (m.body_file.empty() ||
      !file.open(run.disk, m.body_file, platform::OpenMode::read, platform::Share::deny_none)) {
    return {};
  }
  std::string text;
  static_cast<void>(file.read_all(text));  // a read error ends the body where it stopped
  std::string out = expand_template_text(
      text, m.origin, template_context_now(run.disk, run.clock, run.template_values, run.own.main));
  char tear[48];
  std::snprintf(tear, sizeof tear, "\r--- K-Rov.%s %s\r", krov_platform, krov_version);
  return out + tear;
}

std::string message_bytes(RunState& run, const Netmail& m) {
  MessageHeader header;
  header.from_user_name = "K-Rov";
  header.to_user_name = m.to_name;
  header.subject = m.subject;
  header.date_time = fts_date_string(run.clock);
  header.dest = m.destination;
  header.orig = m.origin;
  header.attribute = m.attribute;
  std::string bytes = format_message_header(header) + control_lines(run, m);
  if (m.text) bytes += *m.text + "\r\n";
  bytes += body(run, m);
  bytes += '\0';
  return bytes;
}

NetmailWrite unable_to_create(RunState& run) {
  run.log.message(" ? K-Rov Error: unable to create new message\n");
  return NetmailWrite::not_stored;
}

}  // namespace

namespace {

// The number the search for a free one starts after: `last_taken`, or
// without one the largest number of the directory's messages.
int number_to_search_after(platform::Disk& disk, const std::string& dir,
                           const std::string& extension, int last_taken) {
  int largest = last_taken;
  if (last_taken <= 0) {
    for (const platform::DirEntry& entry : disk.list_dir(dir, "*" + extension)) {
      std::optional<int> number = leading_number(entry.name.substr(0, entry.name.find('.')));
      if (number && *number > largest) largest = *number;
    }
  }
  return largest;
}

}  // namespace

std::optional<int> next_message_number(platform::Disk& disk, const std::string& dir,
                                       const std::string& extension, int last_taken) {
  const int largest = number_to_search_after(disk, dir, extension, last_taken);
  for (int number = largest + 1; number <= largest_message_number; ++number) {
    std::string path = dir + std::to_string(number) + extension;
    platform::File file;
    if (file.open(disk, path, platform::OpenMode::create_new, platform::Share::deny_none))
      return number;
    if (!disk.exists(path)) return std::nullopt;  // the directory refuses new files
  }
  return std::nullopt;
}

namespace {

// A temporary message of a writer that is gone: no one holds its lock.
bool left_over_temp(platform::Disk& disk, const std::string& path) {
  platform::File file;
  return file.open(disk, path, platform::OpenMode::update, platform::Share::deny_all);
}

// A fresh file for the message's bytes under a name the mail software does
// not take for a message; its path, or empty. `file` stays open, and so
// locked, until the caller is done with the name: a temporary that nobody
// holds was left by a run that died, and goes.
std::string write_temp_message(platform::Disk& disk, const std::string& dir,
                               const std::string& bytes, platform::File& file) {
  for (int n = 0; n < 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "KRMS%04d.$$$", n);
    const std::string path = dir + name;
    if (!file.open(disk, path, platform::OpenMode::create_new, platform::Share::deny_write)) {
      if (!disk.exists(path)) return {};
      if (!left_over_temp(disk, path) || !disk.remove_file(path) ||
          !file.open(disk, path, platform::OpenMode::create_new, platform::Share::deny_write)) {
        continue;
      }
    }
    if (file.write(bytes) && file.sync()) return path;
    file.close();
    static_cast<void>(disk.remove_file(path));  // cleanup; the failure is the result
    return {};
  }
  return {};
}

// Where the file system makes no second names: the number is reserved by
// an empty file, which the whole message then replaces in one rename.
std::optional<int> store_by_rename(platform::Disk& disk, const std::string& dir,
                                   const std::string& extension, const std::string& temp,
                                   int last_taken) {
  const std::optional<int> number = next_message_number(disk, dir, extension, last_taken);
  if (!number) return std::nullopt;
  const std::string path = dir + std::to_string(*number) + extension;
  if (disk.rename_path(temp, path) == platform::RenameResult::ok) return number;
  static_cast<void>(disk.remove_file(path));  // cleanup; the failure is the result
  return std::nullopt;
}

}  // namespace

std::optional<int> store_message(platform::Disk& disk, const std::string& dir,
                                 const std::string& extension, const std::string& bytes,
                                 int last_taken) {
  platform::File held;
  const std::string temp = write_temp_message(disk, dir, bytes, held);
  if (temp.empty()) return std::nullopt;
  // The whole message is linked to its number: a number another writer
  // took meanwhile makes the link fail, and the next is tried.
  int number = number_to_search_after(disk, dir, extension, last_taken) + 1;
  for (; number <= largest_message_number; ++number) {
    const std::string path = dir + std::to_string(number) + extension;
    if (disk.link_new(temp, path)) break;
    if (!disk.exists(path)) {
      const std::optional<int> renamed = store_by_rename(disk, dir, extension, temp, number - 1);
      held.close();
      static_cast<void>(disk.remove_file(temp));  // the temporary name is never a message
      return renamed;
    }
  }
  held.close();
  static_cast<void>(disk.remove_file(temp));  // the temporary name is never a message
  if (number > largest_message_number) return std::nullopt;
  return number;
}

NetmailWrite create_netmail(RunState& run, const Netmail& message) {
  const Address& to = message.destination;
  run.log.debug("Creating msg to %d:%d/%d.%d, %s\n", to.zone, to.net, to.node, to.point,
                message.subject.c_str());
  std::string bytes = message_bytes(run, message);

  // The mail software must never pick up a partial message, also when the
  // run dies while it writes one.
  const std::optional<int> number =
      store_message(run.disk, run.settings.MAIL_OUT, ".msg", bytes, run.last_message_number);
  if (!number) return unable_to_create(run);
  run.last_message_number = *number;
  ++run.message_count;
  return NetmailWrite::stored;
}

}  // namespace krov
