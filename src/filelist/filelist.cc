#include "filelist/filelist.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/ascii_case.h"
#include "core/disk_info.h"
#include "core/file_mask.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {
namespace {


// The list's directory: its path up to and including the last '/'.
std::string list_directory(const std::string& list_path) {
  const std::size_t slash = list_path.rfind('/');
  return slash == std::string::npos ? std::string() : list_path.substr(0, slash + 1);
}

ListedFileFacts facts_of(const platform::FileInfo& info) {
  return ListedFileFacts{static_cast<std::int64_t>(info.size),
                         platform::to_dos_time(info.mtime).date};
}

// The files of the list's directory, looked at by name in the directory
// held open, as the file system layer finds them: the exact name first,
// otherwise the lowest twin in another letter case. Shared, as the lookup
// is copied around.
class ListedFiles {
 public:
  ListedFiles(platform::Disk& disk, const std::string& directory)
      : directory_(std::make_shared<const platform::OpenDirectory>(disk, directory)) {}

  ListedFileFacts operator()(const std::string& name) const {
    const auto info = directory_->stat_name(name);
    return info && info->is_regular ? facts_of(*info) : ListedFileFacts{};
  }

 private:
  std::shared_ptr<const platform::OpenDirectory> directory_;
};

void log_cannot_process(const FilelistContext& context, const std::string& list_path) {
  context.log.message(" ? K-Rov Error: Cannot process %s\n", list_path.c_str());
}

void log_out_of_memory(const FilelistContext& context) {
  context.log.message(" ? K-Rov Error: Not enough memory\n");
}

// The rewrite keeps the old list beside the new one for a moment: there must
// be room for twice the list.
bool room_for_rewrite(const FilelistContext& context, const std::string& list_path) {
  const auto info = context.disk.stat_path(list_path);
  if (!info) return true;
  if (static_cast<std::uint64_t>(free_space(context.disk, list_path)) >= 2 * info->size)
    return true;
  context.log.message(" ? K-Rov Error: Insufficient disk space for filelist %s updating\n",
                      list_path.c_str());
  return false;
}

// The entries as text, with one error line for every entry printed in an
// illegal format.
std::string list_text(const FilelistContext& context, const FilelistEntries& entries,
                      std::string_view format, std::string_view drop_mask) {
  int illegal = 0;
  std::string text = format_filelist(entries, format, drop_mask, illegal);
  for (int i = 0; i < illegal; ++i) context.log.message(" ? K-Rov Error: Illegal format string\n");
  return text;
}

// Writes the new list under the backup name, flushes it to the disk and
// only then renames it over the list, so that the list is at every moment
// either the old one whole or the new one whole.
FilelistResult write_list(const FilelistContext& context, const std::string& list_path,
                          const std::string& text) {
  const std::string backup = filelist_backup_path(list_path);
  platform::File out;
  bool written =
      out.open(context.disk, backup, platform::OpenMode::write, platform::Share::deny_all);
  if (written) {
    written = out.write(text) && out.sync();
    out.close();
    written = written && context.disk.rename_path(backup, list_path) == platform::RenameResult::ok;
    // Cleanup; the failure is logged below.
    if (!written) static_cast<void>(context.disk.remove_file(backup));
  }
  if (written) return FilelistResult::done;
  context.log.message(" ? K-Rov Error: Cannot write filelist %s\n", list_path.c_str());
  return FilelistResult::failed;
}

// A name or description that reaches a list holds no line break: one would
// start a line of its own when the list is read again.
std::string single_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// One change, but for the dropping of duplicates an addition makes.
void apply_change(FilelistEntries& list, const FilelistChange& change) {
  if (change.drop_mask.empty()) {
    list.push_back(change.entry);
    return;
  }
  std::erase_if(list, [&](const FilelistEntry& entry) {
    return !entry.comment && match_mask(entry.name, change.drop_mask);
  });
}

// `own_tail`: text this run appended to the list and will list again
// itself; it is left out when the list still ends with it.
FilelistRead read_list(const FilelistContext& context, const std::string& list_path,
                       FilelistEntries& list, const ListedFileLookup& facts,
                       std::string_view own_tail = {}) {
  list.clear();
  try {
    if (!context.disk.exists(list_path)) return FilelistRead::read;
    platform::File in;
    if (!in.open(context.disk, list_path, platform::OpenMode::read, platform::Share::deny_none))
      return FilelistRead::cannot_read;
    context.log.debug_console("\r  Processing filelist %s..  \r", list_path.c_str());
    std::string text;
    if (!in.read_all(text)) return FilelistRead::cannot_read;
    if (!own_tail.empty() && std::string_view(text).ends_with(own_tail))
      text.resize(text.size() - own_tail.size());
    list = parse_filelist(text, context.comment_chars, facts);
    return FilelistRead::read;
  } catch (const std::bad_alloc&) {
    list.clear();
    log_out_of_memory(context);
    return FilelistRead::out_of_memory;
  }
}

FilelistResult read_or_report(const FilelistContext& context, const std::string& list_path,
                              FilelistEntries& list, const ListedFileLookup& facts,
                              std::string_view own_tail = {}) {
  if (read_list(context, list_path, list, facts, own_tail) == FilelistRead::read)
    return FilelistResult::done;
  log_cannot_process(context, list_path);
  return FilelistResult::failed;
}

FilelistResult read_or_report(const FilelistContext& context, const std::string& list_path,
                              FilelistEntries& list) {
  return read_or_report(context, list_path, list,
                        ListedFiles(context.disk, list_directory(list_path)));
}

}  // namespace

FilelistContext filelist_context(platform::Disk& disk, Log& log, const Settings& settings) {
  return FilelistContext{disk, log, settings.FilelistComments};
}

bool filelists_in_use(const Settings& settings) {
  return !settings.FileList.empty() && !settings.FileListFormat.empty();
}

std::string filelist_path(std::string_view path_mask, std::string_view filelist_name) {
  const std::size_t slash = path_mask.rfind('/');
  std::string path(slash == std::string_view::npos ? std::string_view()
                                                   : path_mask.substr(0, slash + 1));
  path.append(filelist_name);
  return path;
}

std::string filelist_backup_path(const std::string& list_path) {
  if (list_path.empty()) return "~";
  std::string backup = list_path;
  backup.back() = '~';
  // A list whose name ends in '~' must not be its own backup.
  if (equals_ignoring_case(backup, list_path)) backup = list_path + "~";
  return backup;
}

FilelistRead filelist_read(const FilelistContext& context, const std::string& list_path,
                          FilelistEntries& list) {
  return read_list(context, list_path, list, ListedFiles(context.disk, list_directory(list_path)));
}

FilelistResult filelist_lookup(const FilelistContext& context, const std::string& list_path,
                               std::string_view file_name, std::string& description) {
  description.clear();
  if (file_name.empty()) return FilelistResult::done;
  FilelistEntries list;
  if (read_or_report(context, list_path, list) != FilelistResult::done)
    return FilelistResult::failed;
  description = listed_description(list, file_name);
  return FilelistResult::done;
}

FilelistEntry new_filelist_entry(std::string_view description, std::string_view file_name,
                                 std::int64_t size, std::uint16_t date) {
  FilelistEntry entry;
  entry.name = single_line(file_name.substr(0, kListNameWidth));
  for (char& c : entry.name) c = ascii_upper(c);
  entry.size = size;
  entry.date = date;
  entry.description = single_line(description);
  return entry;
}

FilelistResult filelist_change(const FilelistContext& context, std::string_view format,
                               const std::string& list_path,
                               const std::vector<FilelistChange>& changes,
                               std::string_view own_tail) {
  if (list_path.empty()) return FilelistResult::failed;
  const bool adds = std::any_of(changes.begin(), changes.end(), [](const FilelistChange& c) {
    return c.drop_mask.empty();
  });
  // Removals alone never create a list.
  if (!adds && !context.disk.exists(list_path)) return FilelistResult::done;
  if (!room_for_rewrite(context, list_path)) return FilelistResult::failed;
  try {
    FilelistEntries list;
    if (read_or_report(context, list_path, list,
                       ListedFiles(context.disk, list_directory(list_path)),
                       own_tail) != FilelistResult::done)
      return FilelistResult::failed;
    for (const FilelistChange& change : changes) {
      context.log.debug_stdout(change.drop_mask.empty() ? "Removing dupes..\n"
                                                        : "Removing old entries in files.bbs..\n");
      apply_change(list, change);
    }
    // Once at the end: the survivor of a name, the first entry with a
    // description or else the last, is the same as when every addition
    // dropped its duplicates at once, and a removal takes every entry of a
    // name alike.
    if (adds) {
      drop_duplicate_entries(list);
      context.log.debug_stdout("Creating new filelist file..\n");
    }
    return write_list(context, list_path, list_text(context, list, format, {}));
  } catch (const std::bad_alloc&) {
    log_out_of_memory(context);
    return FilelistResult::failed;
  }
}

FilelistResult filelist_remove(const FilelistContext& context, std::string_view format,
                               std::string_view name_mask, const std::string& list_path) {
  if (format.empty() || name_mask.empty() || list_path.empty()) return FilelistResult::done;
  return filelist_change(context, format, list_path,
                         {FilelistChange{std::string(name_mask), {}}});
}

FilelistResult filelist_add(const FilelistContext& context, std::string_view format,
                            std::string_view description, std::string_view file_name,
                            std::int64_t size, std::uint16_t date, const std::string& list_path) {
  if (list_path.empty()) return FilelistResult::failed;
  try {
    FilelistChange add{{}, new_filelist_entry(description, file_name, size, date)};
    context.log.debug_stdout("Form %s\n%s\n%s\n", std::string(file_name).c_str(),
                             add.entry.description.c_str(), list_path.c_str());
    return filelist_change(context, format, list_path, {std::move(add)});
  } catch (const std::bad_alloc&) {
    log_out_of_memory(context);
    return FilelistResult::failed;
  }
}

FilelistResult filelist_refresh(const FilelistContext& context, std::string_view format,
                                const std::string& list_path) {
  return filelist_refresh(context, format, list_path,
                          ListedFiles(context.disk, list_directory(list_path)));
}

FilelistResult filelist_refresh(const FilelistContext& context, std::string_view format,
                                const std::string& list_path, const ListedFileLookup& facts) {
  try {
    FilelistEntries list;
    if (read_or_report(context, list_path, list, facts) != FilelistResult::done)
      return FilelistResult::failed;
    // Nothing to write: a list that holds nothing understood stays as it is.
    if (list.empty()) return FilelistResult::done;
    return write_list(context, list_path, list_text(context, list, format, {}));
  } catch (const std::bad_alloc&) {
    log_out_of_memory(context);
    return FilelistResult::failed;
  }
}

}  // namespace krov
