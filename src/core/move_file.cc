#include "core/move_file.h"

#include <cstdio>
#include <vector>

#include "core/ascii_case.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {
namespace {

void upper_case_name(std::string& path) {
  const std::size_t slash = path.rfind('/');
  for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i)
    path[i] = ascii_upper(path[i]);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a fresh temporary file beside `destination`; its path, or empty.
std::string create_temp_beside(platform::Disk& disk, const std::string& destination,
                               platform::File& file) {
  const std::string dir = directory_of(destination);
  for (int n = 0; n < 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "KRMV%04d.$$$", n);
    const std::string path = dir + name;
    if (file.open(disk, path, platform::OpenMode::create_new, platform::Share::deny_write))
      return path;
    if (!disk.exists(path)) return {};  // not taken, so the directory is the trouble
  }
  return {};
}

bool copy_contents(platform::File& from, platform::File& to) {
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    const long got = from.read(buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!to.write(buffer.data(), static_cast<std::size_t>(got))) return false;
  }
}

MoveResult copy_across(platform::Disk& disk, const std::string& destination,
                       const std::string& source) {
  platform::File from;
  if (!from.open(disk, source, platform::OpenMode::read, platform::Share::deny_none))
    return MoveResult::not_moved;
  platform::File to;
  const std::string temp = create_temp_beside(disk, destination, to);
  if (temp.empty()) return MoveResult::not_moved;

  bool complete = copy_contents(from, to) && to.sync();
  to.close();
  from.close();
  if (complete) {
    // The time is kept where the disk lets us.
    if (auto info = disk.stat_path(source)) static_cast<void>(disk.set_mtime(temp, info->mtime));
    complete = disk.rename_path(temp, destination) == platform::RenameResult::ok;
  }
  if (!complete) {
    static_cast<void>(disk.remove_file(temp));  // cleanup; the failure is the result
    return MoveResult::not_moved;
  }
  return disk.remove_file(source) ? MoveResult::moved : MoveResult::source_kept;
}

}  // namespace

MoveResult move_file(platform::Disk& disk, std::string& destination, const std::string& source) {
  upper_case_name(destination);
  // Read-only protects a file from being replaced, as on Windows.
  if (auto existing = disk.stat_path(destination); existing && existing->read_only)
    return MoveResult::not_moved;
  // The source as it stands on disk: a case twin of it may stay behind
  // after the move and must not count as the source.
  const std::string source_on_disk = disk.resolve_path(source);
  switch (disk.rename_path(source, destination)) {
    case platform::RenameResult::ok:
      // Renaming a file onto itself (the same name in another case, or a
      // hard link) succeeds without moving anything.
      return disk.exists_as_written(source_on_disk) ? MoveResult::not_moved : MoveResult::moved;
    case platform::RenameResult::cross_device:
      return copy_across(disk, destination, source);
    case platform::RenameResult::failed:
      break;
  }
  return MoveResult::not_moved;
}

}  // namespace krov
