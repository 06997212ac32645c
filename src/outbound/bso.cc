#include "outbound/bso.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "core/crc32.h"
#include "core/dir_utils.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "platform/process.h"

namespace krov {
namespace {

// A 16-bit field printed as a C int would be: a negative one (which no
// valid address has) takes eight digits.
std::string hex(long value, int width, bool lower = false) {
  char text[24];
  std::snprintf(text, sizeof text, lower ? "%0*x" : "%0*X", width, static_cast<unsigned>(value));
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

// Whether a directory of the entry that K-Rov makes itself (another
// zone's outbound, a point's directory) is a link.
bool made_dir_is_link(platform::Disk& disk, const Address& address, const std::string& base_dir,
                      int home_zone) {
  if (address.zone != home_zone && is_linked_dir(disk, zone_dir(address, base_dir, home_zone)))
    return true;
  return address.point != 0 && is_linked_dir(disk, entry_dir(address, base_dir, home_zone));
}

// What K-Rov writes into a busy flag it holds.
std::string flag_text(long process_id) { return std::to_string(process_id) + " K-Rov\r\n"; }

// The process id in a flag K-Rov wrote; nothing for another program's flag.
std::optional<long> krov_flag_owner(platform::Disk& disk, const std::string& path) {
  platform::File file;
  if (!file.open(disk, path, platform::OpenMode::read, platform::Share::deny_none)) return std::nullopt;
  std::string text;
  if (!file.read_all(text) || text.size() > 32) return std::nullopt;
  const std::size_t blank = text.find(' ');
  if (blank == 0 || blank == std::string::npos) return std::nullopt;
  long id = 0;
  for (std::size_t i = 0; i < blank; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    id = id * 10 + (text[i] - '0');
  }
  if (text != flag_text(id)) return std::nullopt;
  return id;
}

// A flag K-Rov made in a run that is gone. Ids are reused, so a flag whose
// id runs again is left alone: kept busy rather than taken from its owner.
bool left_over_flag(platform::Disk& disk, const std::string& path) {
  const std::optional<long> owner = krov_flag_owner(disk, path);
  return owner && !platform::process_exists(*owner);
}

// Clears the left-overs of dead runs in one directory of the outbound.
// The flag texts (KRBSY<id>.$$$) in `dir` of runs that are gone.
std::vector<std::string> dead_flag_texts(platform::Disk& disk, const std::string& dir) {
  std::vector<std::string> dead;
  for (const platform::DirEntry& entry : disk.list_dir(dir, "KRBSY*.$$$")) {
    const std::string digits = entry.name.substr(5, entry.name.size() - 9);
    const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") ==
                                                   std::string::npos;
    if (all_digits && digits.size() < 12 && !platform::process_exists(std::stol(digits)))
      dead.push_back(dir + entry.name);
  }
  return dead;
}

// A flag that is a second name of a dead run's flag text is that run's,
// even when a power cut took the text it was written with.
bool linked_to_dead_text(platform::Disk& disk, const std::vector<std::string>& dead_texts,
                         const std::string& flag) {
  for (const std::string& text : dead_texts)
    if (disk.same_file(text, flag)) return true;
  return false;
}

void clear_leftovers_in(RunState& run, const std::string& dir) {
  bool live_flag = false;
  const std::vector<std::string> dead_texts = dead_flag_texts(run.disk, dir);
  for (const platform::DirEntry& entry : run.disk.list_dir(dir, "*.bsy")) {
    const std::string path = dir + entry.name;
    if (left_over_flag(run.disk, path) || linked_to_dead_text(run.disk, dead_texts, path)) {
      if (run.disk.remove_file(path)) {
        run.log.message(" ? K-Rov Warning: Removed busy flag %s left by a run that died\n",
                        path.c_str());
      }
    } else if (krov_flag_owner(run.disk, path)) {
      live_flag = true;
    }
  }
  for (const std::string& text : dead_flag_texts(run.disk, dir)) {
    // One left stays for the next run to try again.
    static_cast<void>(run.disk.remove_file(text));
  }
  const std::string guard = dir + kGuardDirName;
  if (!live_flag && run.disk.is_dir(guard)) {
    static_cast<void>(remove_guard_dir(run.disk, dir));  // the next run tries again
  }
}

void log_busy(RunState& run, const Address& a) {
  run.log.message(" ? K-Rov Warning: detected busy flag for %d:%d/%d.%d \n", a.zone, a.net,
                  a.node, a.point);
}

}  // namespace

ListAppend append_list_line(RunState& run, const std::string& path, const std::string& line) {
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::append, platform::Share::deny_none))
    return ListAppend::cannot_open;
  // A line that went in only in part is cut back out by the write itself.
  if (file.write(line)) return ListAppend::appended;
  run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
  return ListAppend::cut_short;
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

std::string list_line(bool delete_mark, const std::string& path) {
  return (delete_mark ? "^" : "") + path + "\r\n";
}

FlowWrite append_flow_line(RunState& run, const Address& address, bool hold, bool delete_mark,
                           bool direct, const std::string& path) {
  return append_flow_lines(run, address, hold, direct, list_line(delete_mark, path));
}

FlowWrite append_flow_lines(RunState& run, const Address& address, bool hold, bool direct,
                            const std::string& lines) {
  const std::string& base = run.settings.BinkOutBOUND;
  const int home_zone = run.own.main.zone;
  if (made_dir_is_link(run.disk, address, base, home_zone)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n",
                    outbound_name(run.disk, address, base, home_zone, flow_extension(hold, direct), false)
                        .c_str());
    return FlowWrite::failed;
  }
  // A guard the toss holds over one file's deliveries stands for them all;
  // otherwise this write makes and removes its own.
  const std::string dir = entry_dir(address, base, home_zone);
  const bool held = run.flow_guards.held() && run.flow_guards.stand(run.disk, dir);
  const std::string flow =
      outbound_name(run.disk, address, base, home_zone, flow_extension(hold, direct), !held);
  const ListAppend written = append_list_line(run, flow, lines);
  // Also when the flow file would not open: a guard left standing would
  // keep the mailer out of this directory for good.
  // Nothing more to try: the next run clears a guard left behind.
  if (!held) static_cast<void>(remove_guard_dir(run.disk, dir));
  return written == ListAppend::appended ? FlowWrite::written : FlowWrite::failed;
}

std::string busy_flag_path(const Address& address, const std::string& base_dir, int home_zone) {
  const std::string dir = entry_dir(address, base_dir, home_zone);
  if (address.point == 0) {
    return dir + hex(address.net, 4, true) + hex(address.node, 4, true) + ".bsy";
  }
  return dir + hex(address.point, 8, true) + ".bsy";
}

namespace {

// The flag's text in `dir`, written once per run under a name of its own
// and linked to each flag, so that a flag appears whole or not at all (a
// flag left empty by a run that died could not be told from another
// program's) and costs no file of its own. Empty when it cannot be
// written.
std::string flag_text_file(RunState& run, const std::string& dir) {
  const auto known = run.busy_flag_texts.find(dir);
  if (known != run.busy_flag_texts.end()) return known->second;
  const long id = platform::current_process_id();
  const std::string path = dir + "KRBSY" + std::to_string(id) + ".$$$";
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::write, platform::Share::deny_none)) return {};
  if (!file.write(flag_text(id))) {
    file.close();
    static_cast<void>(run.disk.remove_file(path));  // cleanup; the failure is the result
    return {};
  }
  run.busy_flag_texts[dir] = path;
  return path;
}

// Creates the flag exclusively: true when it is ours.
bool create_flag(RunState& run, const std::string& dir, const std::string& path) {
  std::string text = flag_text_file(run, dir);
  if (text.empty()) return false;
  if (run.disk.link_new(text, path)) return true;
  if (run.disk.exists(path)) return false;
  // Only a link that failed asks whether the text is still there (someone
  // may have cleared it); written again, it is tried once more.
  if (!run.disk.exists(text)) {
    run.busy_flag_texts.erase(dir);
    text = flag_text_file(run, dir);
    if (text.empty()) return false;
    if (run.disk.link_new(text, path)) return true;
    if (run.disk.exists(path)) return false;
  }
  // A file system without second names: created empty, then written.
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::create_new, platform::Share::deny_none)) {
    return false;
  }
  if (file.write(flag_text(platform::current_process_id()))) return true;
  file.close();
  static_cast<void>(run.disk.remove_file(path));  // cleanup; the failure is the result
  return false;
}

// The flag, with its directory made first when it is missing: the
// directory is looked at only when the flag could not be created.
bool create_flag_in_dir(RunState& run, const std::string& dir, const std::string& path) {
  if (create_flag(run, dir, path)) return true;
  if (dir_exists(run.disk, dir)) return false;
  // A directory not made shows as a flag that cannot be created.
  return make_dir_tree(run.disk, dir, false) == DirResult::done && create_flag(run, dir, path);
}

}  // namespace

BusyFlag::Take BusyFlag::take(RunState& run, const Address& address) {
  release();
  const std::string& base = run.settings.BinkOutBOUND;
  const int home_zone = run.own.main.zone;
  const std::string dir = entry_dir(address, base, home_zone);
  // Flags come and go there all through the toss: the names are looked
  // for in the directory's view, and the exclusive create is the check.
  run.disk.keep_view(dir);
  const std::string path = busy_flag_path(address, base, home_zone);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (create_flag_in_dir(run, dir, path)) {
      disk_ = &run.disk;
      path_ = path;
      return Take::held;
    }
    if (!run.disk.exists(path)) break;
    // Held: by the mailer, by another program, or left by a run of ours
    // that died, which is cleared once.
    if (attempt > 0 || !left_over_flag(run.disk, path) || !run.disk.remove_file(path)) {
      log_busy(run, address);
      return Take::busy;
    }
  }
  run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
  return Take::failed;
}

void release_busy_flag_texts(RunState& run) {
  // One left is cleared by the next run.
  for (const auto& [dir, path] : run.busy_flag_texts) static_cast<void>(run.disk.remove_file(path));
  run.busy_flag_texts.clear();
}

void BusyFlag::release() {
  if (path_.empty()) return;
  // A flag that stays holds the node busy until the next run clears it.
  static_cast<void>(disk_->remove_file(path_));
  path_.clear();
}

void clear_outbound_leftovers(RunState& run) {
  std::string base = run.settings.BinkOutBOUND;
  if (base.empty()) return;
  std::vector<std::string> zones = {base};
  base.pop_back();
  const std::size_t slash = base.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : base.substr(0, slash + 1);
  const std::string name = base.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const platform::DirEntry& entry : run.disk.list_dir(parent, name + ".*", true)) {
    if (entry.info.is_dir) zones.push_back(parent + entry.name + '/');
  }
  for (const std::string& zone : zones) {
    clear_leftovers_in(run, zone);
    for (const platform::DirEntry& entry : run.disk.list_dir(zone, "*.PNT", true)) {
      if (entry.info.is_dir) clear_leftovers_in(run, zone + entry.name + '/');
    }
  }
}

bool bso_busy(RunState& run, const Address& address) {
  const std::string flag =
      outbound_name(run.disk, address, run.settings.BinkOutBOUND, run.own.main.zone, ".BSY", false);
  if (!run.disk.exists(flag)) return false;
  log_busy(run, address);
  return true;
}

std::string flagsdir_flag_base(const Address& a) {
  char text[32];
  if (a.point != 0)
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  else
    std::snprintf(text, sizeof text, "%d:%d/%d", a.zone, a.net, a.node);
  return hex(static_cast<long>(~crc32_string(text) & 0xFFFFFFFFu), 8);
}

bool flagsdir_busy(RunState& run, const Address& address) {
  const std::string& dir = run.settings.FlagsDir;
  if (dir.empty()) return false;
  // The extension is '`' and at most two more characters, as the Windows
  // pattern ".`??" takes it.
  const std::string base = flagsdir_flag_base(address);
  bool busy = false;
  for (const platform::DirEntry& entry : run.disk.list_dir(dir, base + ".`*"))
    if (entry.name.size() <= base.size() + 4) busy = true;
  if (!busy) return false;
  log_busy(run, address);
  return true;
}

}  // namespace krov
