#include "core/dir_utils.h"

#include "platform/disk.h"

namespace krov {
namespace {

// The root "/" keeps its slash: it is not a trailing one.
std::string without_trailing_slash(std::string path) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string without_trailing_blanks(std::string path) {
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  return path;
}

std::string guard_dir_of(const std::string& directory) {
  return join_path(without_trailing_slash(without_trailing_blanks(directory)), kGuardDirName);
}

}  // namespace

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + '/' + name;
}

bool is_linked_dir(platform::Disk& disk, const std::string& directory) {
  return !directory.empty() && disk.is_symlink(without_trailing_slash(directory));
}

bool sync_directory(platform::Disk& disk, Log& log, const std::string& dir) {
  if (dir.empty() || !dir_exists(disk, dir) || disk.sync_file_system(dir)) return true;
  log.message(" ? K-Rov Error: Cannot write files through to the disk in %s\n", dir.c_str());
  return false;
}

bool dir_exists(platform::Disk& disk, const std::string& path) {
  if (path.empty()) return true;
  return disk.is_dir(without_trailing_slash(path));
}

DirResult make_dir_tree(platform::Disk& disk, const std::string& path, bool guard) {
  std::string target = without_trailing_slash(path);
  if (guard) target = join_path(target, kGuardDirName);
  // Mostly the directory is there already, and one look settles it.
  if (dir_exists(disk, path)) {
    // A guard that could not be made does not count.
    if (guard) static_cast<void>(disk.make_dir(target));
    return DirResult::done;
  }
  // Every level in turn; a failure mostly means the level exists already,
  // and the final test below tells the truth either way. The root's own
  // slash (position 0) names nothing to create.
  for (std::size_t slash = target.find('/', 1); slash != std::string::npos;
       slash = target.find('/', slash + 1))
    static_cast<void>(disk.make_dir(target.substr(0, slash)));  // the test at the end tells
  static_cast<void>(disk.make_dir(target));                     // the test at the end tells
  return dir_exists(disk, path) ? DirResult::done : DirResult::failed;
}

DirResult ensure_dir(platform::Disk& disk, const std::string& path) {
  std::string target = without_trailing_slash(without_trailing_blanks(path));
  if (dir_exists(disk, target)) return DirResult::done;
  return make_dir_tree(disk, target, false);
}

// A POSIX process may remove the directory it stands in, so there is no
// need to step out of it first.
DirResult remove_dir(platform::Disk& disk, const std::string& path) {
  return disk.remove_dir(without_trailing_slash(path)) ? DirResult::done : DirResult::failed;
}

DirResult remove_guard_dir(platform::Disk& disk, const std::string& directory) {
  return remove_dir(disk, guard_dir_of(directory));
}

void delete_files_by_mask(platform::Disk& disk, const std::string& directory,
                          const std::string& mask) {
  for (const platform::DirEntry& entry : disk.list_dir(directory, mask.empty() ? "*.*" : mask))
    // Failures are ignored, as documented.
    if (!entry.info.read_only)
      static_cast<void>(disk.remove_file(join_path(directory, entry.name)));
}

}  // namespace krov
