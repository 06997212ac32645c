/*
 * Splits an area's Path, or the path list file it names, into blank-separated masks and takes the
 * area's directory from the first mask. area_directory builds on area_masks, which builds on
 * mask_list.
 */
#include "areas/area_paths.h"

#include "core/file_mask.h"

namespace krov {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string mask_list(const RunState& run, const AreaEntry& area) {
  const std::string& path = area.Path.value_or("");
  if (!path.empty() && path[0] == '@') {
    // With a '/' in the Path no directory is passed and the name is used as written; without one
    // the program directory is passed.
    const std::string dir = path.find('/') == std::string::npos ? run.files.program_dir : "";
    return read_list_file(run.disk, dir, path.substr(1));
  }
  if (path.size() <= kListFileWidth) return path;
  // The whole of a mask or nothing of it.
  std::string list = path.substr(0, kListFileWidth);
  // A blank just past the cut means it fell between masks. Otherwise the list is shortened to its
  // last blank, or emptied when there is none.
  if (!is_blank(path[kListFileWidth])) {
    const std::size_t blank = list.find_last_of(" \t");
    list.resize(blank == std::string::npos ? 0 : blank);
  }
  return list;
}

}  // namespace

bool has_words(const AreaText& text) {
  return text && text->find_first_not_of(" \t") != std::string::npos;
}

std::string area_tag(const AreaEntry& area) { return area.Area.value_or(""); }

std::vector<std::string> area_masks(const RunState& run, const AreaEntry& area) {
  const std::string list = mask_list(run, area);
  std::vector<std::string> masks;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_blank(list[i])) ++i;
    const std::size_t start = i;
    while (i < list.size() && !is_blank(list[i])) ++i;
    if (i > start) masks.push_back(list.substr(start, i - start));
  }
  return masks;
}

std::string mask_directory(std::string_view mask) {
  const std::size_t slash = mask.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(mask.substr(0, slash + 1));
}

std::string area_directory(const RunState& run, const AreaEntry& area) {
  const std::vector<std::string> masks = area_masks(run, area);
  return masks.empty() ? std::string() : mask_directory(masks.front());
}

}  // namespace krov
