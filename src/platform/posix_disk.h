#pragma once
// The real disk: POSIX calls with Windows-style case-blind name lookup. It
// owns the index of directory names that keeps that lookup linear (one per
// disk, so two disks in one process know nothing of each other).

#include "platform/disk.h"
#include "platform/name_index.h"

namespace platform {

class PosixDisk : public Disk {
 public:
  std::unique_ptr<FileHandle> open(const std::string& path, OpenMode mode, Share share) override;
  std::string resolve_path(const std::string& path) override;
  std::optional<FileInfo> stat_path(const std::string& path) override;
  bool exists_as_written(const std::string& path) override;
  bool is_symlink(const std::string& path) override;
  std::vector<DirEntry> list_dir(const std::string& dir, const std::string& pattern,
                                 bool include_dirs = false) override;
  std::unique_ptr<DirectoryHandle> open_directory(const std::string& dir) override;
  std::optional<std::uint64_t> free_bytes(const std::string& path) override;
  void keep_view(const std::string& dir) override { names_.keep(dir); }

  // The process's working directory, for tests and tools: absolute, without
  // a trailing '/'.
  std::string current_dir();
  bool change_dir(const std::string& path);

 protected:
  bool do_make_dir(const std::string& path) override;
  bool do_remove_dir(const std::string& path) override;
  bool do_remove_file(const std::string& path) override;
  RenameResult do_rename_path(const std::string& from, const std::string& to) override;
  bool do_link_new(const std::string& from, const std::string& to) override;
  bool do_set_read_only(const std::string& path, bool read_only) override;
  bool do_set_mtime(const std::string& path, std::int64_t mtime) override;
  bool do_sync_file_system(const std::string& path) override;

 private:
  std::string resolve_components(const std::string& path);
  std::string resolve_new_path(const std::string& path);
  bool remove_entry(const std::string& path, int (*remove)(const char*));
  bool remove_as_written(const std::string& path, int (*remove)(const char*));

  NameIndex names_;
};

}  // namespace platform
