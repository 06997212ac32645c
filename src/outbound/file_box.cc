#include "outbound/file_box.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <vector>

#include "core/dir_utils.h"
#include "core/temp_name.h"
#include "outbound/bso.h"
#include "tic/tic_writer.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {
namespace {

constexpr const char* kTobesentName = "TOBESENT.$$$";
// A dot first: binkd sends every other file of a box, and would send a
// copy half made.
constexpr const char* kBoxTempPattern = ".KRBX????.$$$";

char base32_digit(unsigned value) { return "0123456789ABCDEFGHIJKLMNOPQRSTUV"[value % 32]; }

std::string short_box_name(const Address& a, bool hold) {
  const unsigned zone = static_cast<std::uint16_t>(a.zone);
  const unsigned net = static_cast<std::uint16_t>(a.net);
  const unsigned node = static_cast<std::uint16_t>(a.node);
  const unsigned point = static_cast<std::uint16_t>(a.point);
  std::string name = {
      base32_digit(zone / 32),          base32_digit(zone),
      base32_digit(net / 1024),         base32_digit(net / 32),
      base32_digit(net),                base32_digit(node / 1024),
      base32_digit(node / 32),          base32_digit(node),
      '.',                              base32_digit(point / 32),
      base32_digit(point)};
  if (hold) name += 'H';
  return name;
}

// The normal box keeps no trailing dot: Windows drops it from "2.5020.1.0."
// when it makes the directory, and the mailer looks for "2.5020.1.0".
std::string long_box_name(const Address& a, bool hold) {
  char name[40];
  std::snprintf(name, sizeof name, "%d.%d.%d.%d%s", a.zone, a.net, a.node, a.point,
                hold ? ".H" : "");
  return name;
}

bool wildcard_match_any(const std::string& name, std::initializer_list<const char*> patterns) {
  for (const char* pattern : patterns)
    if (platform::wildcard_match(name, pattern)) return true;
  return false;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh file beside the target; its path, or empty when the directory
// takes no new file. Every copy renames or removes its own, so one found
// was left by a run that died during its copy; the mailer would send it,
// so it goes, as does a link planted under such a name.
std::string create_temp_in(platform::Disk& disk, const std::string& directory,
                           platform::File& file) {
  for (int n = 0; n < 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, ".KRBX%04d.$$$", n);  // kBoxTempPattern
    const std::string path = directory + name;
    if (file.open(disk, path, platform::OpenMode::create_new, platform::Share::deny_write))
      return path;
    if (!disk.exists(path) && !disk.is_symlink(path)) return {};
    if (disk.remove_file(path) &&
        file.open(disk, path, platform::OpenMode::create_new, platform::Share::deny_write))
      return path;
  }
  return {};
}

// With `durable` the copy reaches the disk before the caller deletes its
// source; a copy whose source stays needs no such wait.
bool copy_contents(platform::File& from, platform::File& to, bool durable) {
  std::vector<unsigned char> block(64 * 1024);
  for (;;) {
    const long got = from.read(block.data(), block.size());
    if (got < 0) return false;
    if (got == 0) return !durable || to.sync();
    if (!to.write(block.data(), static_cast<std::size_t>(got))) return false;
  }
}

}  // namespace

std::string box_dir_name(const std::string& file_boxes, const Address& address, bool hold,
                         bool long_form) {
  return file_boxes + (long_form ? long_box_name(address, hold) : short_box_name(address, hold)) +
         '/';
}

BoxDir box_dir(RunState& run, const Address& address, bool hold, bool long_names,
               std::string& box) {
  if (long_names && !run.settings.file_boxes_long_names) {
    if (!run.box_long_names_warned) {
      run.log.message(" ! K-Rov Warning: Filebox directory does not support long file names.\n");
      run.box_long_names_warned = true;
    }
    long_names = false;
  }
  box = box_dir_name(run.settings.FileBoxes, address, hold, long_names);
  // A box that is a link would carry the copies (and TOBESENT.$$$) to
  // wherever whoever can write FileBoxes pointed it: it cannot be used.
  if (!is_linked_dir(run.disk, box) && make_dir_tree(run.disk, box, false) == DirResult::done)
    return BoxDir::ready;
  run.log.message(" ! K-Rov Error: Unable to create directory %s\n", box.c_str());
  return BoxDir::failed;
}

BoxCopy box_copy(RunState& run, const std::string& directory, const std::string& source,
                 bool move) {
  const std::string target = directory + base_name(source);
  // A file already in the box is its own copy; a move would delete it.
  if (run.disk.resolve_path(target) == run.disk.resolve_path(source)) return BoxCopy::copied;
  platform::File from;
  if (!from.open(run.disk, source, platform::OpenMode::read, platform::Share::deny_none))
    return BoxCopy::cannot_open_source;
  // A read-only file is not replaced, as Windows would refuse to create it.
  if (auto existing = run.disk.stat_path(target); existing && existing->read_only)
    return BoxCopy::cannot_create_target;
  // Within one file system a move is a rename. What it moves may not be
  // on the disk yet: it takes its name after the batch sync.
  const std::string unfinished = directory + unfinished_name(base_name(source));
  if (move) {
    const platform::RenameResult renamed = run.disk.rename_path(source, unfinished);
    if (renamed == platform::RenameResult::ok) {
      run.box_tics_to_name.emplace_back(unfinished, target);
      return BoxCopy::copied;
    }
    // Another file system is what a copy is for; any other failure is told.
    if (renamed == platform::RenameResult::failed)
      run.log.message(" ? K-Rov Warning: Cannot rename file %s, copied instead\n", source.c_str());
  }
  platform::File to;
  const std::string temp = create_temp_in(run.disk, directory, to);
  if (temp.empty()) return BoxCopy::cannot_create_target;
  const auto source_info = run.disk.stat_path(source);

  const bool complete = copy_contents(from, to, move);
  to.close();
  from.close();
  if (!complete) {
    static_cast<void>(run.disk.remove_file(temp));  // cleanup; the failure is the result
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", target.c_str());
    return BoxCopy::cut_short;
  }
  // The time is kept where the disk lets us.
  if (source_info) static_cast<void>(run.disk.set_mtime(temp, source_info->mtime));
  if (run.disk.rename_path(temp, target) != platform::RenameResult::ok) {
    static_cast<void>(run.disk.remove_file(temp));  // cleanup; the failure is the result
    return BoxCopy::cannot_create_target;
  }
  // The box has the whole copy; a source left is only a spare.
  if (move) static_cast<void>(run.disk.remove_file(source));
  return BoxCopy::copied;
}

void clear_box_leftovers(RunState& run) {
  const std::string& root = run.settings.FileBoxes;
  // Box names: "024SS001.00", "024SS001.00H", "2.5020.1.0", "2.5020.1.0.H".
  for (const platform::DirEntry& box : run.disk.list_dir(root, "*.*", true)) {
    if (!box.info.is_dir) continue;
    const bool short_name = wildcard_match_any(box.name, {"????????.??", "????????.??H"});
    if (!short_name && std::count(box.name.begin(), box.name.end(), '.') < 3) continue;
    const std::string dir = root + box.name + '/';
    for (const char* pattern : {kBoxTempPattern, kUnfinishedPattern})
      for (const platform::DirEntry& temp : run.disk.list_dir(dir, pattern)) {
        static_cast<void>(run.disk.remove_file(dir + temp.name));  // the next run tries again
      }
    if (run.disk.is_dir(dir + kGuardDirName)) {
      static_cast<void>(remove_guard_dir(run.disk, dir));  // the next run tries again
    }
  }
}

namespace {

// The TIC's name in the box, or a fresh one when a TIC there has it: TIC
// names are drawn free in OutBOUND, which the box's TICs have left, so a
// name can come again while a TIC of an earlier run still waits in the
// box, and taking it would put that TIC out of the mailer's reach.
std::string free_box_name(RunState& run, const std::string& target) {
  if (!run.disk.exists(target) && !run.disk.is_symlink(target)) return target;
  const std::size_t slash = target.rfind('/');
  const std::size_t dot = target.rfind('.');
  const std::string extension =
      dot == std::string::npos || dot < slash ? std::string() : target.substr(dot);
  const std::string fresh = free_temp_path(run.disk, run.clock, run.temp_names,
                                           target.substr(0, slash + 1), extension);
  return fresh.empty() ? target : fresh;
}

}  // namespace

void name_box_tics(RunState& run) {
  if (run.box_tics_to_name.empty()) return;
  for (const auto& [unfinished, wanted] : run.box_tics_to_name) {
    const std::string target = free_box_name(run, wanted);
    if (run.disk.rename_path(unfinished, target) != platform::RenameResult::ok) {
      // The next run clears it; the downlink has the file without its TIC.
      run.log.message(" ? K-Rov Error: Unable to move file to %s\n", target.c_str());
    }
  }
  run.box_tics_to_name.clear();
  // A failed sync is logged; the names stand all the same.
  static_cast<void>(sync_directory(run.disk, run.log, run.settings.FileBoxes));
}

TobesentWrite tobesent_add(RunState& run, const Address& address, bool hold, bool delete_mark,
                           const std::string& path) {
  return tobesent_add_lines(run, address, hold, list_line(delete_mark, path));
}

TobesentWrite tobesent_add_lines(RunState& run, const Address& address, bool hold,
                                 const std::string& line) {
  for (const bool flavour : {hold, !hold}) {
    std::string box;
    if (box_dir(run, address, flavour, false, box) != BoxDir::ready) return TobesentWrite::no_box;
    switch (append_list_line(run, box + kTobesentName, line)) {
      case ListAppend::appended: return TobesentWrite::written;
      case ListAppend::cut_short: return TobesentWrite::failed;  // opened, but it did not go in
      case ListAppend::cannot_open: break;
    }
    run.log.message(" ? K-Rov Error: Cannot open file %s\n", (box + kTobesentName).c_str());
  }
  return TobesentWrite::failed;
}

}  // namespace krov
