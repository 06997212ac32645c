#include "core/guard_dirs.h"

#include <algorithm>

#include "core/dir_utils.h"

namespace krov {

bool GuardDirs::stand(platform::Disk& disk, const std::string& directory) {
  if (std::find(standing_.begin(), standing_.end(), directory) != standing_.end()) return true;
  // A directory not made shows when the flow file is opened.
  static_cast<void>(make_dir_tree(disk, directory, false));
  if (!disk.make_dir(join_path(directory, kGuardDirName))) return false;
  standing_.push_back(directory);
  return true;
}

void GuardDirs::release(platform::Disk& disk) {
  // The next run clears a guard left behind.
  for (const std::string& directory : standing_)
    static_cast<void>(remove_guard_dir(disk, directory));
  standing_.clear();
  held_ = false;
}

}  // namespace krov
