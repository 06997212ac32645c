/*
 * Walks the files of the in-use areas that have downlinks and offers each file that is not
 * excluded to a callback. walk_area_files takes the areas in order and filters them through
 * in_scope. For each of an area's masks it calls walk_mask, which lists the mask's directory and
 * drops names outside the scope's name mask, K-Rov's own file list and its backup, and excluded
 * names. Escape ends the whole walk, and the walk then returns false.
 */
#include "outbound/area_walk.h"

#include "core/ascii_case.h"
#include "core/file_mask.h"
#include "core/option_flags.h"
#include "filelist/filelist.h"

namespace krov {
namespace {

bool in_scope(const AreaEntry& area, const WalkScope& scope) {
  // An area whose Downlinks holds no word is skipped even when its tag is the one asked for.
  if (!has_words(area.Downlinks)) return false;
  if (!scope.area_tag) return true;
  const std::string tag = area_tag(area);
  // An area without a tag never matches a requested tag.
  return !tag.empty() && equals_ignoring_case(tag, *scope.area_tag);
}

// The file list K-Rov keeps in every area directory, and its backup, are
// no files of the area: hatched, the list would go out with every change.
std::vector<std::string> own_list_names(const Settings& settings) {
  if (!filelists_in_use(settings)) return {};
  const std::string& list = settings.FileList;
  return {list, filelist_backup_path(list)};
}

bool is_one_of(std::string_view name, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (equals_ignoring_case(name, n)) return true;
  }
  return false;
}

// Returns false when Escape ended the walk.
bool walk_mask(RunState& run, TossKeyboard& keyboard, const AreaEntry& area,
               const std::string& mask, const WalkScope& scope,
               const std::function<void(const AreaFile&)>& handle) {
  const std::size_t slash = mask.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
  const std::string pattern = mask.substr(dir.size());
  // A mask ending in '/' names no files.
  if (pattern.empty()) return true;
  const std::string& default_exclude = run.settings.DefaultExclude;
  const std::string exclude = area.Exclude.value_or("");
  const std::vector<std::string> lists = own_list_names(run.settings);
  for (platform::DirEntry& entry : run.disk.list_dir(dir, pattern)) {
    if (!scope.name_mask.empty() && !match_mask(entry.name, scope.name_mask)) continue;
    if (is_one_of(entry.name, lists)) continue;
    // Excluded names still come past this check, so Escape is seen before they are skipped.
    if (keyboard.escape_pressed()) {
      run.log.message(" \x10 K-Rov: Operation has been terminated by user.\n");
      return false;
    }
    if (is_excluded(entry.name, default_exclude) || is_excluded(entry.name, exclude)) {
      run.log.debug("Excluding file %s\n", entry.name.c_str());
      continue;
    }
    handle(AreaFile{area, dir, entry.name, dir + entry.name, entry.info});
  }
  return true;
}

}  // namespace

std::uint32_t area_flag_set(const AreaEntry& area) {
  return evaluate_flags(area.Flags.value_or(""), flag::default_set, Address{}, area.AKA);
}

bool walk_area_files(RunState& run, TossKeyboard& keyboard, const WalkScope& scope,
                     const std::function<void(const AreaFile&)>& handle) {
  for (const AreaEntry& area : run.areas.in_use()) {
    if (!in_scope(area, scope)) continue;
    for (const std::string& mask : area_masks(run, area)) {
      // One Escape skips every remaining mask and area.
      if (!walk_mask(run, keyboard, area, mask, scope, handle)) return false;
    }
  }
  return true;
}

}  // namespace krov
