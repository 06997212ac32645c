#include "tic/replace.h"

#include <algorithm>
#include <initializer_list>

#include "core/dir_utils.h"
#include "core/option_flags.h"
#include "filelist/filelist.h"
#include "filelist/filelist_updates.h"
#include "platform/disk.h"

namespace krov {
namespace {

bool same_path(platform::Disk& disk, const std::string& a, const std::string& b) {
  return disk.resolve_path(a) == disk.resolve_path(b);
}

// The matching files of the directory, as delete_files_by_mask deletes
// them, except those in `keep`: the file that replaces them, and the file
// list (a mask such as FILES.* must not take the list of every other file
// with it).
void delete_replaced_files(platform::Disk& disk, const std::string& area_dir,
                           const std::string& mask,
                           std::initializer_list<const std::string*> keep) {
  for (const platform::DirEntry& entry : disk.list_dir(area_dir, mask)) {
    if (entry.info.read_only) continue;
    const std::string path = join_path(area_dir, entry.name);
    if (std::any_of(keep.begin(), keep.end(), [&](const std::string* kept) {
          return !kept->empty() && same_path(disk, path, *kept);
        }))
      continue;
    static_cast<void>(disk.remove_file(path));  // as delete_files_by_mask: failures are ignored
  }
}

}  // namespace

bool replace_mask_too_dangerous(std::string_view mask) {
  if (mask.empty()) return false;
  if (mask[0] == '*' || mask[0] == '?') return true;
  if (mask.substr(1, 3) == "*.*") return true;
  return mask.find_first_of("/\\") != std::string_view::npos;
}

void apply_replaces(RunState& run, FilelistUpdates& lists, std::string_view mask,
                    const AreaEntry& area, const std::string& area_dir, std::uint32_t flags,
                    const Address& sender, const std::string& new_file) {
  if (mask.empty()) return;
  const std::string text(mask);
  if (replace_mask_too_dangerous(mask)) {
    run.log.message(" ? K-Rov Warning: Replace mask too dangerous: %s, ignored.\n", text.c_str());
    return;
  }
  if (!(flags & flag::replace)) {
    run.log.message(" ? K-Rov Warning: Replacing files in area %s not allowed for %d:%d/%d.%d\n",
                    area.Area.value_or("").c_str(), sender.zone, sender.net, sender.node,
                    sender.point);
    return;
  }
  const Settings& settings = run.settings;
  const std::string file_list =
      settings.FileList.empty() ? std::string() : filelist_path(area_dir, settings.FileList);
  delete_replaced_files(run.disk, area_dir, text, {&new_file, &file_list});
  if (filelists_in_use(settings)) lists.remove(text, file_list);
}

}  // namespace krov
