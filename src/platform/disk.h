#pragma once
// Everything K-Rov asks of the file system, as one interface: the run holds
// a Disk and hands it to the code that reads or writes files. PosixDisk is
// the real one; tests wrap it to make chosen calls fail or to cut the power.
//
// Paths are native. Every lookup of an existing entry is case-blind, as on
// Windows file systems: an exact match first, otherwise the entry whose name
// differs only in ASCII letter case.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileInfo {
  bool is_dir = false;
  bool is_regular = false;
  bool read_only = false;  // no write permission bit
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
  bool is_link = false;       // a symbolic link; the rest is its target's
  std::uint64_t links = 1;    // hard links of the file
  std::uint64_t device = 0;   // with inode: the same file under any name
  std::uint64_t inode = 0;
};

struct DirEntry {
  std::string name;  // bare name as stored on disk
  FileInfo info;
};

// What other processes may do while we hold the file open. "Deny all" and
// "deny writers" take a non-blocking exclusive flock; when another process
// holds one, the open fails as a Windows sharing violation would.
enum class Share { deny_all, deny_write, deny_none };

enum class OpenMode {
  read,              // must exist
  write,             // create or truncate
  create_new,        // create; fails when the name exists (any letter case)
  append,            // create when missing, every write goes to the end
  update,            // read and write, must exist
  update_or_create,  // read and write, created empty when missing
};

enum class RenameResult { ok, cross_device, failed };

// An open file as a Disk gives it out; platform::File (file.h) is the value
// the rest of K-Rov holds. Closed when destroyed.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Bytes read, 0 at end of file, -1 on error.
  [[nodiscard]] virtual long read(void* buffer, std::size_t size) = 0;
  // True only when every byte was written. Opened for appending, a write
  // that goes in only in part is cut back out (as far as the disk lets).
  [[nodiscard]] virtual bool write(const void* data, std::size_t size) = 0;
  [[nodiscard]] virtual bool seek(std::int64_t offset) = 0;  // from the start
  [[nodiscard]] virtual std::int64_t tell() = 0;             // -1 on error
  [[nodiscard]] virtual std::int64_t size() = 0;             // -1 on error
  [[nodiscard]] virtual bool truncate(std::int64_t length) = 0;
  [[nodiscard]] virtual bool sync() = 0;
};

// A directory held open for looking at many of its entries by name.
class DirectoryHandle {
 public:
  virtual ~DirectoryHandle() = default;
  // The entry of that name, or else its lowest twin in another letter case.
  virtual std::optional<FileInfo> stat_name(const std::string& name) = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Resolves the name case-blind before opening; a created file takes the
  // name of an existing case twin. New files get mode 0666 less the umask.
  // Nothing when the open fails (missing, refused, a sharing violation).
  [[nodiscard]] virtual std::unique_ptr<FileHandle> open(const std::string& path, OpenMode mode,
                                                         Share share) = 0;

  // The path with every component that does not exist as written replaced
  // by an existing entry of the same name in another letter case.
  // Components that exist in no case are kept as written (so a name to be
  // created keeps its case, or lands on its case twin when one exists).
  [[nodiscard]] virtual std::string resolve_path(const std::string& path) = 0;

  // These resolve their path arguments case-blind.
  [[nodiscard]] virtual std::optional<FileInfo> stat_path(const std::string& path) = 0;
  // Whether the path exists exactly as written, without case-blind lookup.
  [[nodiscard]] virtual bool exists_as_written(const std::string& path) = 0;
  // Whether the last step of the path is a symbolic link (dangling or not).
  [[nodiscard]] virtual bool is_symlink(const std::string& path) = 0;
  // Whether the two paths name one file (two names of it, or one name twice).
  [[nodiscard]] bool same_file(const std::string& a, const std::string& b);

  // Entries of directory `dir` matching `pattern` (wildcard_match), sorted
  // case-blind by name. Regular files only unless include_dirs; "." and
  // ".." never. A missing directory gives an empty list.
  [[nodiscard]] virtual std::vector<DirEntry> list_dir(const std::string& dir,
                                                       const std::string& pattern,
                                                       bool include_dirs = false) = 0;

  // `dir` ("" or ending in '/') held open for stat_name. This one looks at
  // each name through stat_path; a disk may do better.
  [[nodiscard]] virtual std::unique_ptr<DirectoryHandle> open_directory(const std::string& dir);

  // `dir` (ending with '/', as paths into it are written) is one that K-Rov
  // keeps filling through the run (the outbound, its TICs): a name to be
  // created there exclusively is looked for in a view of the directory
  // read once, and the exclusive create is the real check. Lookups of
  // existing names are not affected. A disk without such a view ignores it.
  virtual void keep_view(const std::string& dir) { static_cast<void>(dir); }

  // One level, mode 0777 less the umask.
  [[nodiscard]] bool make_dir(const std::string& path) { return do_make_dir(path); }
  // One empty directory.
  [[nodiscard]] bool remove_dir(const std::string& path) { return do_remove_dir(path); }
  [[nodiscard]] bool remove_file(const std::string& path) { return do_remove_file(path); }
  // Replaces an existing destination (its case twin when it has one).
  [[nodiscard]] RenameResult rename_path(const std::string& from, const std::string& to) {
    return do_rename_path(from, to);
  }
  // Gives the file `from` the second name `to`, which must not exist yet
  // (in any letter case). False when it exists or the file system makes no
  // such names. The new name appears with the whole file at once.
  [[nodiscard]] bool link_new(const std::string& from, const std::string& to) {
    return do_link_new(from, to);
  }

  // Read-only means no write permission bits; clearing it gives the owner's
  // write bit back. Both change the entry itself, never a link's target.
  [[nodiscard]] bool set_read_only(const std::string& path, bool read_only) {
    return do_set_read_only(path, read_only);
  }
  [[nodiscard]] bool set_mtime(const std::string& path, std::int64_t mtime) {
    return do_set_mtime(path, mtime);
  }

  // Free bytes for unprivileged users, or nothing when the file system
  // cannot tell.
  [[nodiscard]] virtual std::optional<std::uint64_t> free_bytes(const std::string& path) = 0;

  // Writes everything written so far to the file system that holds `path`
  // (a directory; "" for the current one) through to the disk: one call for
  // the many files of a batch. False when that failed.
  [[nodiscard]] bool sync_file_system(const std::string& path) {
    return do_sync_file_system(path);
  }

  [[nodiscard]] bool exists(const std::string& path) { return stat_path(path).has_value(); }
  [[nodiscard]] bool is_dir(const std::string& path);
  [[nodiscard]] bool is_regular_file(const std::string& path);

 protected:
  // The changes behind the calls of the same names above, which hold their
  // callers to the result (g++ does not for a virtual call).
  virtual bool do_make_dir(const std::string& path) = 0;
  virtual bool do_remove_dir(const std::string& path) = 0;
  virtual bool do_remove_file(const std::string& path) = 0;
  virtual RenameResult do_rename_path(const std::string& from, const std::string& to) = 0;
  virtual bool do_link_new(const std::string& from, const std::string& to) = 0;
  virtual bool do_set_read_only(const std::string& path, bool read_only) = 0;
  virtual bool do_set_mtime(const std::string& path, std::int64_t mtime) = 0;
  virtual bool do_sync_file_system(const std::string& path) = 0;
};

// Win32-style wildcard match of a bare name: case-blind, '*' any run, '?'
// one character, "*.*" matches every name with or without a dot, and a
// pattern ending in ".*" also matches names without a dot.
bool wildcard_match(const std::string& name, const std::string& pattern);

// Case-blind ordering of names; names equal but for case fall back to byte
// order, so a listing never depends on the order the directory gave.
bool less_ignoring_case(const std::string& a, const std::string& b);

// A directory held open for looking at many of its entries by name, as
// stat_path would look at dir + name, without walking the path each time.
class OpenDirectory {
 public:
  OpenDirectory(Disk& disk, const std::string& dir);  // "" or ending in '/'

  std::optional<FileInfo> stat_name(const std::string& name) const {
    return handle_->stat_name(name);
  }

 private:
  std::unique_ptr<DirectoryHandle> handle_;
};

}  // namespace platform
