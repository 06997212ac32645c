#pragma once
// The file lists of the area directories (FILES.BBS or the FileList name),
// kept in step with every file K-Rov files, hatches, replaces or deletes.
// Each operation reads the whole list, changes it in memory and writes it
// anew in the FileListFormat layout (filelist/filelist_format.h); the
// reading rules are in filelist/filelist_text.h. A scan gathers its changes
// and writes each list once (filelist/filelist_updates.h).
//
// A list is never lost to a failed rewrite: the new list is written and
// flushed under the backup name (the list's name with its last character
// replaced by '~', FILES.BBS gives FILES.BB~) and then renamed over the
// list in one step. When anything fails on the way the backup name is
// removed and the old list stays as it was.
//
// File lists are in use only when both FileList and FileListFormat are set;
// the callers test that (filelists_in_use).
//
// Results: 0 success, negative failure (logged here).
//   " ? K-Rov Error: Cannot process %s\n"                                list unreadable
//   " ? K-Rov Error: Insufficient disk space for filelist %s updating\n" free space < 2 x list
//   " ? K-Rov Error: Not enough memory\n"
//   " ? K-Rov Error: Cannot write filelist %s, old list kept\n"          new list not written

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/filelist_text.h"
#include "platform/disk.h"

namespace krov {

class Log;
struct Settings;

// What every list operation needs of the run.
struct FilelistContext {
  platform::Disk& disk;
  Log& log;
  std::string_view comment_chars;  // the FilelistComments setting
};

FilelistContext filelist_context(platform::Disk& disk, Log& log, const Settings& settings);

// Both FileList and FileListFormat set.
bool filelists_in_use(const Settings& settings);

// The list of an area: its Path mask up to and including the last '/',
// followed by the FileList name (the name alone when the mask has no '/').
std::string filelist_path(std::string_view path_mask, std::string_view filelist_name);

// The backup name of a list.
std::string filelist_backup_path(const std::string& list_path);

// What filelist_read did.
enum class [[nodiscard]] FilelistRead {
  read,
  cannot_read,    // the list exists but cannot be read; not logged
  out_of_memory,  // logged
};

// Whether a list was read, or changed and written, as asked. A failure has
// been logged, but where a comment below says otherwise.
enum class [[nodiscard]] FilelistResult { done, failed };

// Reads the list into `list`; the sizes and dates of its entries are the
// files' in the list's directory. A missing list reads as an empty one.
FilelistRead filelist_read(const FilelistContext& context, const std::string& list_path,
                          FilelistEntries& list);

// The description listed for `file_name` (letter case ignored, at most 248
// characters), empty when it is not listed. failed when the list cannot be
// read.
FilelistResult filelist_lookup(const FilelistContext& context, const std::string& list_path,
                               std::string_view file_name, std::string& description);

// Drops the entries whose names match `name_mask` (match_mask). An empty
// format, mask or path, or a missing list: nothing to do, done.
FilelistResult filelist_remove(const FilelistContext& context, std::string_view format,
                               std::string_view name_mask, const std::string& list_path);

// Adds an entry for the file (its name cut to 19 characters and upper-cased)
// and drops duplicates: of the entries of one name the first with a
// description stays, or the last when none has one. Creates a missing list.
// An empty path fails without a log line.
FilelistResult filelist_add(const FilelistContext& context, std::string_view format,
                            std::string_view description, std::string_view file_name,
                            std::int64_t size, std::uint16_t date, const std::string& list_path);

// One change to a list: drop the file entries whose names match
// `drop_mask` (match_mask), or, with an empty mask, add `entry` and drop
// the duplicates that makes.
struct FilelistChange {
  std::string drop_mask;
  FilelistEntry entry;
};

// The entry filelist_add lists for a file.
FilelistEntry new_filelist_entry(std::string_view description, std::string_view file_name,
                                 std::int64_t size, std::uint16_t date);

// Reads the list once, makes the changes in their order and writes it once:
// the result of filelist_remove and filelist_add called one after another.
// Removals alone leave a missing list missing. `own_tail` is text the
// caller appended to the list and whose entries are among the changes: it
// is not read when the list still ends with it. An empty path fails
// without a log line.
FilelistResult filelist_change(const FilelistContext& context, std::string_view format,
                               const std::string& list_path,
                               const std::vector<FilelistChange>& changes,
                               std::string_view own_tail = {});

// Rewrites the list with the present sizes and dates of its files. A list
// without entries (missing, empty, or nothing in it understood) is left as
// it is.
FilelistResult filelist_refresh(const FilelistContext& context, std::string_view format,
                                const std::string& list_path);

// The same with the sizes and dates that `facts` gives for the names in the
// list's directory: for a caller that has listed that directory already.
FilelistResult filelist_refresh(const FilelistContext& context, std::string_view format,
                                const std::string& list_path, const ListedFileLookup& facts);

}  // namespace krov
