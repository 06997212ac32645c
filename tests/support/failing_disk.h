#pragma once
// A disk that makes chosen calls fail, for provoking a full disk, an I/O
// error or a refused access in the middle of a run. Every other call goes
// to the disk it wraps.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace krov::test {

// The calls a disk and its open files answer.
enum class DiskCall {
  open,
  read,
  write,
  seek,
  truncate,
  sync,
  stat,
  list,
  make_dir,
  remove_dir,
  remove_file,
  rename,
  link,
  set_read_only,
  set_mtime,
  free_bytes,
};

class FailingDisk : public platform::Disk {
 public:
  using PathTest = std::function<bool(const std::string& path)>;

  explicit FailingDisk(platform::Disk& inner) : inner_(inner) {}

  // The `ordinal`th call of that kind (counting from 1) fails with errno
  // `error` (ENOSPC, EIO, EACCES ...).
  void fail_call(DiskCall kind, int ordinal, int error);
  // Every call of that kind on a path that passes the test fails. Calls on
  // an open file have the path it was opened by.
  void fail_when(DiskCall kind, PathTest matches, int error);

  // The calls made to fail so far.
  int failures() const { return failures_; }

  // One call as the disk saw it: its kind, its ordinal among the calls of
  // that kind, the path, and whether it may change the disk.
  struct Call {
    DiskCall kind;
    int ordinal;
    std::string path;
    bool changes;
  };
  // Every call so far, in order, when record_calls() was asked for.
  void record_calls() { recording_ = true; }
  const std::vector<Call>& calls() const { return recorded_; }

  // Whether this call fails (errno is then set); counts it. `changes`: an
  // open that may create or truncate.
  bool fails(DiskCall kind, const std::string& path, bool changes = false);

  std::unique_ptr<platform::FileHandle> open(const std::string& path, platform::OpenMode mode,
                                             platform::Share share) override;
  std::string resolve_path(const std::string& path) override;
  std::optional<platform::FileInfo> stat_path(const std::string& path) override;
  bool exists_as_written(const std::string& path) override;
  bool is_symlink(const std::string& path) override;
  std::vector<platform::DirEntry> list_dir(const std::string& dir, const std::string& pattern,
                                           bool include_dirs = false) override;
  std::optional<std::uint64_t> free_bytes(const std::string& path) override;
  void keep_view(const std::string& dir) override { inner_.keep_view(dir); }

 protected:
  bool do_make_dir(const std::string& path) override;
  bool do_remove_dir(const std::string& path) override;
  bool do_remove_file(const std::string& path) override;
  platform::RenameResult do_rename_path(const std::string& from, const std::string& to) override;
  bool do_link_new(const std::string& from, const std::string& to) override;
  bool do_set_read_only(const std::string& path, bool read_only) override;
  bool do_set_mtime(const std::string& path, std::int64_t mtime) override;
  bool do_sync_file_system(const std::string& path) override;

 private:
  struct Rule {
    DiskCall kind;
    int ordinal;  // 0: every call the path test takes
    PathTest matches;
    int error;
  };

  platform::Disk& inner_;
  std::vector<Rule> rules_;
  std::map<DiskCall, int> calls_;
  int failures_ = 0;
  bool recording_ = false;
  std::vector<Call> recorded_;
};

}  // namespace krov::test
