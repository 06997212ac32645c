#include "outbound/bso.h"

#include <cstdio>

#include "core/crc32.h"
#include "core/dir_utils.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {
namespace {

// A 16-bit field printed as a C int would be: a negative one (which no
// valid address has) takes eight digits.
std::string hex(long value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
  return text;
}

std::string zone_dir(const Address& address, const std::string& base_dir, int home_zone) {
  if (address.zone == home_zone) return base_dir;
  std::string dir = base_dir;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + '.' + hex(address.zone, 3) + '/';
}

std::string net_node(const Address& address) {
  return hex(address.net, 4) + hex(address.node, 4);
}

// The directory that holds the address's entries.
std::string entry_dir(const Address& address, const std::string& base_dir, int home_zone) {
  std::string dir = zone_dir(address, base_dir, home_zone);
  if (address.point != 0) dir += net_node(address) + ".PNT/";
  return dir;
}

void log_busy(RunState& run, const Address& a) {
  run.log.message(" ? K-Rov Warning: detected busy flag for %d:%d/%d.%d \n", a.zone, a.net,
                  a.node, a.point);
}

}  // namespace

int append_list_line(RunState& run, const std::string& path, const std::string& line) {
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::append, platform::Share::deny_none)) return -1;
  const std::int64_t before = file.size();
  if (file.write(line)) return 0;
  // Best effort: the failed write is what gets logged.
  if (before >= 0) static_cast<void>(file.truncate(before));
  run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
  return -2;
}

const char* flow_extension(bool hold, bool direct) {
  if (hold) return ".HLO";
  if (direct) return ".DLO";
  return ".FLO";
}

std::string outbound_name(platform::Disk& disk, const Address& address, const std::string& base_dir,
                          int home_zone, std::string_view suffix, bool create) {
  const std::string dir = entry_dir(address, base_dir, home_zone);
  if (create) static_cast<void>(make_dir_tree(disk, dir, true));  // shows when opened
  if (address.point == 0) return dir + net_node(address) + std::string(suffix);
  return dir + hex(address.point, 8) + std::string(suffix);
}

int append_flow_line(RunState& run, const Address& address, bool hold, bool delete_mark,
                     bool direct, const std::string& path) {
  const std::string& base = run.settings.BinkOutBOUND;
  const int home_zone = run.own.main.zone;
  const std::string flow =
      outbound_name(run.disk, address, base, home_zone, flow_extension(hold, direct), true);
  const int written = append_list_line(run, flow, (delete_mark ? "^" : "") + path + "\r\n");
  // Also when the flow file would not open: a guard left standing would
  // keep the mailer out of this directory for good.
  // Nothing more to try: the next run clears a guard left behind.
  static_cast<void>(remove_guard_dir(run.disk, entry_dir(address, base, home_zone)));
  return written == 0 ? 0 : -1;
}

int bso_busy(RunState& run, const Address& address) {
  const std::string flag =
      outbound_name(run.disk, address, run.settings.BinkOutBOUND, run.own.main.zone, ".BSY", false);
  if (!run.disk.exists(flag)) return 0;
  log_busy(run, address);
  return 1;
}

std::string flagsdir_flag_base(const Address& a) {
  char text[32];
  if (a.point != 0)
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  else
    std::snprintf(text, sizeof text, "%d:%d/%d", a.zone, a.net, a.node);
  return hex(static_cast<long>(~crc32_string(text) & 0xFFFFFFFFu), 8);
}

int flagsdir_busy(RunState& run, const Address& address) {
  const std::string& dir = run.settings.FlagsDir;
  if (dir.empty()) return 0;
  // The extension is '`' and at most two more characters, as the Windows
  // pattern ".`??" takes it.
  const std::string base = flagsdir_flag_base(address);
  bool busy = false;
  for (const platform::DirEntry& entry : run.disk.list_dir(dir, base + ".`*"))
    if (entry.name.size() <= base.size() + 4) busy = true;
  if (!busy) return 0;
  log_busy(run, address);
  return 1;
}

}  // namespace krov
