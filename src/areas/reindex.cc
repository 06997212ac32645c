#include "areas/reindex.h"

#include <string>
#include <string_view>
#include <vector>

#include "areas/area_paths.h"
#include "areas/directory_listing.h"
#include "core/crc32.h"
#include "core/file_mask.h"
#include "core/option_flags.h"
#include "filelist/filelist.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {
namespace {

// A path split at its last '/': the directory with its '/' (empty when
// there is none) and the rest.
struct SplitPath {
  std::string dir;
  std::string name;
};

SplitPath split_at_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

class Rebuild {
 public:
  explicit Rebuild(RunState& run) : run_(run) {}

  void walk(const AreaEntry& area);
  // Replaces K-ROV.BIN by the records gathered, then drops the marker.
  // False when the index could not be written.
  bool finish();
  int files() const { return static_cast<int>(records_.size()); }

 private:
  void refresh_file_list(const AreaEntry& area, DirectoryListings& listings);
  void index_mask(const AreaEntry& area, const std::string& mask, std::uint32_t flags,
                  DirectoryListings& listings);
  bool excluded(const AreaEntry& area, const std::string& name) const {
    return is_excluded(name, run_.settings.DefaultExclude) ||
           is_excluded(name, area.Exclude.value_or(""));
  }

  RunState& run_;
  std::vector<IndexRecord> records_;
};

void Rebuild::walk(const AreaEntry& area) {
  if (const std::string tag = area_tag(area); !tag.empty())
    run_.log.console("\r   Indexing area %-60.60s\r", tag.c_str());
  DirectoryListings listings(run_.disk);
  if (filelists_in_use(run_.settings)) refresh_file_list(area, listings);
  if (!has_words(area.Downlinks)) return;

  const std::uint32_t flags =
      evaluate_flags(area.Flags.value_or(""), flag::default_set, Address{}, area.AKA);
  for (const std::string& mask : area_masks(run_, area))
    index_mask(area, mask, flags, listings);
}

// The sizes and dates come from the listing the indexing uses too; the
// rewrite changes the list (and its backup name) in that directory, which
// the listing then takes in.
void Rebuild::refresh_file_list(const AreaEntry& area, DirectoryListings& listings) {
  const Settings& settings = run_.settings;
  const std::string list_path = area_directory(run_, area) + settings.FileList;
  const SplitPath list = split_at_last_slash(list_path);
  const auto listed = [&](const std::string& name) {
    const platform::DirEntry* file = listings.of(list.dir).find(name);
    if (!file) return ListedFileFacts{};
    return ListedFileFacts{static_cast<std::int64_t>(file->info.size),
                           platform::to_dos_time(file->info.mtime).date};
  };
  // A list that could not be rewritten has been logged; the index goes on.
  static_cast<void>(filelist_refresh(filelist_context(run_.disk, run_.log, settings),
                                     settings.FileListFormat, list_path, listed));
  listings.changed(list.dir, list.name);
  listings.changed(list.dir, split_at_last_slash(filelist_backup_path(list_path)).name);
}

void Rebuild::index_mask(const AreaEntry& area, const std::string& mask, std::uint32_t flags,
                         DirectoryListings& listings) {
  const SplitPath split = split_at_last_slash(mask);
  for (const platform::DirEntry* file : listings.of(split.dir).matching(split.name)) {
    if (excluded(area, file->name)) continue;
    const std::string full_path = split.dir + file->name;
    const platform::DosDateTime stamp = platform::to_dos_time(file->info.mtime);
    IndexRecord record;
    record.name_key = index_name_key(full_path);
    record.file_time = stamp.time;
    record.file_date = stamp.date;
    record.content_crc = (flags & flag::content_crc) ? crc32_file(run_.disk, full_path) : 0;
    records_.push_back(record);
  }
}

bool Rebuild::finish() {
  const std::string& marker = run_.files.bl;
  if (rewrite_index(run_.file_index, run_.log, records_) != IndexWrite::written) {
    // Nothing partial may pass for an index: empty it and keep it marked
    // (a truncate that fails too is logged; the marker still asks again).
    static_cast<void>(truncate_index(run_.file_index, run_.log));
    platform::File make_marker;
    // The marker is best effort: the failure that led here is logged.
    static_cast<void>(
        make_marker.open(run_.disk, marker, platform::OpenMode::write, platform::Share::deny_none));
    return false;
  }
  if (run_.disk.exists(marker) && !run_.disk.remove_file(marker))
    run_.log.message(" ? K-Rov Error: Cannot delete file %s\n", marker.c_str());
  return true;
}

}  // namespace

ModeResult reindex_areas(RunState& run) {
  Rebuild rebuild(run);
  int areas = 0;
  for (const AreaEntry& area : run.areas.in_use()) {
    rebuild.walk(area);
    ++areas;
  }
  if (!rebuild.finish()) return ModeResult::failed;
  run.log.message(" \x04 K-Rov Index: %d file(s) indexed in %d area(s).\n", rebuild.files(),
                  areas);
  return ModeResult::done;
}

}  // namespace krov
