#pragma once
// File-system operations on native paths, with Windows-style case-blind
// name lookup: an exact match first, otherwise the entry whose name
// differs only in ASCII letter case.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The path with every component that does not exist as written replaced by
// an existing entry of the same name in another letter case. Components
// that exist in no case are kept as written (so a name to be created keeps
// its case, or lands on its case twin when one exists).
std::string resolve_path(const std::string& path);

struct FileInfo {
  bool is_dir = false;
  bool is_regular = false;
  bool read_only = false;     // no write permission bit
  std::uint64_t size = 0;
  std::int64_t mtime = 0;     // seconds since the epoch
  bool is_link = false;       // a symbolic link; the rest is its target's
  std::uint64_t links = 1;    // hard links of the file
  std::uint64_t device = 0;   // with inode: the same file under any name
  std::uint64_t inode = 0;
};

// All of these resolve their path arguments case-blind.
std::optional<FileInfo> stat_path(const std::string& path);
bool exists(const std::string& path);
// Whether the path exists exactly as written, without case-blind lookup.
bool exists_as_written(const std::string& path);
bool is_dir(const std::string& path);
// Whether the two paths name one file (two names of it, or one name twice).
bool same_file(const std::string& a, const std::string& b);
bool is_regular_file(const std::string& path);
// Whether the last step of the path is a symbolic link (dangling or not).
bool is_symlink(const std::string& path);

struct DirEntry {
  std::string name;           // bare name as stored on disk
  FileInfo info;
};

// Win32-style wildcard match of a bare name: case-blind, '*' any run, '?'
// one character, "*.*" matches every name with or without a dot, and a
// pattern ending in ".*" also matches names without a dot.
bool wildcard_match(const std::string& name, const std::string& pattern);

// Entries of directory `dir` matching `pattern` (wildcard_match), sorted
// case-blind by name. Regular files only unless include_dirs; "." and ".."
// never. A missing directory gives an empty list.
std::vector<DirEntry> list_dir(const std::string& dir, const std::string& pattern,
                               bool include_dirs = false);

// A directory held open for looking at many of its entries by name, as
// stat_path would look at dir + name, without walking the path each time.
class OpenDirectory {
 public:
  explicit OpenDirectory(const std::string& dir);  // "" or ending in '/'
  ~OpenDirectory();
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  // The entry of that name, or else its lowest twin in another letter case.
  std::optional<FileInfo> stat_name(const std::string& name) const;

 private:
  std::string dir_;  // resolved
  int fd_ = -1;
};

bool make_dir(const std::string& path);      // one level, mode 0777 less umask
bool remove_dir(const std::string& path);    // one empty directory
bool remove_file(const std::string& path);

enum class RenameResult { ok, cross_device, failed };
// Replaces an existing destination (its case twin when it has one).
RenameResult rename_path(const std::string& from, const std::string& to);

// Gives the file `from` the second name `to`, which must not exist yet (in
// any letter case). False when it exists or the file system makes no such
// names. The new name appears with the whole file at once.
bool link_new(const std::string& from, const std::string& to);

// Both change the entry itself, never the target of a link.
bool set_read_only(const std::string& path, bool read_only);
bool set_mtime(const std::string& path, std::int64_t mtime);

// Free bytes for unprivileged users (statvfs f_bavail * f_frsize), or
// nothing when the file system cannot tell.
std::optional<std::uint64_t> free_bytes(const std::string& path);

// Writes everything written so far to the file system that holds `path`
// (a directory; "" for the current one) through to the disk: one call for
// the many files of a batch. False when that failed.
bool sync_file_system(const std::string& path);

std::string current_dir();  // absolute, without a trailing '/'
bool change_dir(const std::string& path);

}  // namespace platform
