#include "platform/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/name_index.h"

namespace platform {
namespace {

bool entry_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

FileInfo info_from_stat(const struct stat& st) {
  FileInfo info;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mtime = static_cast<std::int64_t>(st.st_mtime);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  return info;
}

// The entry as stat sees it, with its being a link noted; nothing for a
// missing entry or a dangling link. One look for an entry that is no link.
std::optional<FileInfo> stat_noting_link(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISLNK(st.st_mode)) return info_from_stat(st);
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  FileInfo info = info_from_stat(st);
  info.is_link = true;
  return info;
}

std::optional<FileInfo> fstatat_noting_link(int dir_fd, const char* name, bool known_link) {
  struct stat st;
  if (!known_link) {
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) return info_from_stat(st);
  }
  if (fstatat(dir_fd, name, &st, 0) != 0) return std::nullopt;
  FileInfo info = info_from_stat(st);
  info.is_link = true;
  return info;
}

bool is_plain_name(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// The directory handle of PosixDisk: one descriptor, names looked at
// relative to it.
class PosixDirectory : public DirectoryHandle {
 public:
  PosixDirectory(PosixDisk& disk, NameIndex& names, const std::string& dir);
  ~PosixDirectory() override;
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;
  std::optional<FileInfo> stat_name(const std::string& name) override;

 private:
  PosixDisk& disk_;
  NameIndex& names_;
  std::string dir_;  // resolved
  int fd_ = -1;
};

}  // namespace

// The component walk of resolve_path: each name that is not there as
// written is looked for in another letter case.
std::string PosixDisk::resolve_components(const std::string& path) {
  std::string result;
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    result.push_back('/');  // push_back: operator= here trips a false -Wrestrict in g++ 12
    pos = 1;
  }
  bool parent_exists = true;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(pos, end - pos);
    if (!component.empty() && component != "." && component != ".." && parent_exists) {
      if (!entry_exists(result + component)) {
        std::string twin = names_.find_case_twin(result, component);
        if (twin.empty())
          parent_exists = false;  // nothing below a missing component can exist
        else
          component = twin;
      }
    }
    result += component;
    if (slash == std::string::npos) break;
    result += '/';
    pos = slash + 1;
  }
  return result;
}

// Most paths K-Rov uses exist as written, or name a new entry of a
// directory that does: one look at the disk settles those, where the walk
// looks at every component.
std::string PosixDisk::resolve_path(const std::string& path) {
  names_.forget_check();
  if (path.empty() || entry_exists(path)) return path;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return resolve_components(path);
  const std::string dir = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  if (!is_plain_name(name)) return resolve_components(path);
  bool dir_found = false;
  const std::string twin = names_.find_case_twin(dir, name, &dir_found);
  if (!dir_found) return resolve_components(path);
  return twin.empty() ? path : dir + twin;
}

// A name about to be created exclusively: in a kept directory the view
// alone tells whether it has a case twin, without a look at the disk.
std::string PosixDisk::resolve_new_path(const std::string& path) {
  std::string dir, name;
  split_path(path, dir, name);
  if (!is_plain_name(name) || !names_.kept(dir)) return resolve_path(path);
  names_.forget_check();
  bool dir_found = false;
  const std::string twin = names_.twin_for_new_name(dir, name, &dir_found);
  if (!dir_found) return resolve_path(path);
  return twin.empty() ? path : dir + twin;
}

std::optional<FileInfo> PosixDisk::stat_path(const std::string& path) {
  // A name there as written is the name resolve_path gives.
  if (auto info = stat_noting_link(path)) return info;
  const std::string resolved = resolve_path(path);
  if (resolved == path) return std::nullopt;
  return stat_noting_link(resolved);
}

bool PosixDisk::is_symlink(const std::string& path) {
  struct stat st;
  return lstat(resolve_path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool PosixDisk::do_sync_file_system(const std::string& path) {
  const std::string resolved = resolve_path(path.empty() ? "." : path);
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

bool PosixDisk::exists_as_written(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<DirEntry> PosixDisk::list_dir(const std::string& dir, const std::string& pattern,
                                          bool include_dirs) {
  std::vector<DirEntry> entries;
  std::string base = resolve_path(dir);
  if (!base.empty() && base.back() != '/') base += '/';
  DIR* d = opendir(base.empty() ? "." : base.c_str());
  if (!d) return entries;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!wildcard_match(name, pattern)) continue;
    auto found = fstatat_noting_link(dirfd(d), name.c_str(), e->d_type == DT_LNK);
    if (!found) continue;
    FileInfo info = *found;
    if (!info.is_regular && !(include_dirs && info.is_dir)) continue;
    entries.push_back({std::move(name), info});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    return less_ignoring_case(a.name, b.name);
  });
  return entries;
}

std::unique_ptr<DirectoryHandle> PosixDisk::open_directory(const std::string& dir) {
  return std::make_unique<PosixDirectory>(*this, names_, dir);
}

PosixDirectory::PosixDirectory(PosixDisk& disk, NameIndex& names, const std::string& dir)
    : disk_(disk), names_(names), dir_(disk.resolve_path(dir)) {
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
  fd_ = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

PosixDirectory::~PosixDirectory() {
  if (fd_ >= 0) close(fd_);
}

std::optional<FileInfo> PosixDirectory::stat_name(const std::string& name) {
  if (fd_ < 0 || !is_plain_name(name) || name.find('/') != std::string::npos) {
    return disk_.stat_path(dir_ + name);
  }
  if (auto info = fstatat_noting_link(fd_, name.c_str(), false)) return info;
  struct stat st;
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::nullopt;
  const std::string twin = names_.find_case_twin(dir_, name);
  if (twin.empty()) return std::nullopt;
  return fstatat_noting_link(fd_, twin.c_str(), false);
}

bool PosixDisk::do_make_dir(const std::string& path) {
  std::string resolved = resolve_new_path(path);
  EntryChange change(names_, resolved);
  if (mkdir(resolved.c_str(), 0777) != 0) {
    if (errno == EEXIST) change.failed();
    return false;
  }
  change.made(true);
  return true;
}

// Removes the entry `path` names as written when there is one (mostly a
// name we made ourselves): `remove` (rmdir or unlink) is tried before any
// look-up. True when it was removed; errno tells otherwise.
bool PosixDisk::remove_as_written(const std::string& path, int (*remove)(const char*)) {
  names_.forget_check();  // no look-up of ours comes before this change
  EntryChange change(names_, path);
  if (remove(path.c_str()) != 0) return false;
  change.made(false);
  return true;
}

// The name as written first; else its case twin, once looked up.
bool PosixDisk::remove_entry(const std::string& path, int (*remove)(const char*)) {
  if (remove_as_written(path, remove)) return true;
  if (errno != ENOENT && errno != ENOTDIR) return false;
  std::string resolved = resolve_path(path);
  EntryChange change(names_, resolved);
  if (remove(resolved.c_str()) != 0) return false;
  change.made(false);
  return true;
}

bool PosixDisk::do_remove_dir(const std::string& path) { return remove_entry(path, ::rmdir); }

bool PosixDisk::do_remove_file(const std::string& path) { return remove_entry(path, ::unlink); }

RenameResult PosixDisk::do_rename_path(const std::string& from, const std::string& to) {
  std::string source = resolve_path(from);
  std::string target = resolve_path(to);
  EntryChange leaving(names_, source), arriving(names_, target);
  if (std::rename(source.c_str(), target.c_str()) != 0)
    return errno == EXDEV ? RenameResult::cross_device : RenameResult::failed;
  leaving.made();
  arriving.made();
  return RenameResult::ok;
}

// The source mostly exists as written (the busy flag's text): it is
// looked up only when the link finds it missing.
bool PosixDisk::do_link_new(const std::string& from, const std::string& to) {
  std::string target = resolve_new_path(to);
  EntryChange arriving(names_, target);
  int error = link(from.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (error == ENOENT) {
    const std::string source = resolve_path(from);
    if (source != from) error = link(source.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  if (error != 0) {
    if (error == EEXIST) arriving.failed();
    errno = error;
    return false;
  }
  arriving.made(true);
  return true;
}

bool PosixDisk::do_set_read_only(const std::string& path, bool read_only) {
  std::string resolved = resolve_path(path);
  struct stat st;
  // chmod follows a link: the mode to change is that of the entry itself.
  if (lstat(resolved.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  mode_t mode = st.st_mode & 07777;
  if (read_only)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (mode == (st.st_mode & 07777)) return true;
  return chmod(resolved.c_str(), mode) == 0;
}

bool PosixDisk::do_set_mtime(const std::string& path, std::int64_t mtime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
  times[1].tv_sec = static_cast<time_t>(mtime);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, resolve_path(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::uint64_t> PosixDisk::free_bytes(const std::string& path) {
  struct statvfs vfs;
  if (statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) {
    const std::string resolved = resolve_path(path);
    if (resolved == path || statvfs(resolved.c_str(), &vfs) != 0) return std::nullopt;
  }
  std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  return static_cast<std::uint64_t>(vfs.f_bavail) * unit;
}

std::string PosixDisk::current_dir() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool PosixDisk::change_dir(const std::string& path) {
  return chdir(resolve_path(path).c_str()) == 0;
}

}  // namespace platform
