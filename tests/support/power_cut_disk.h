#pragma once
// A disk that loses its power at a chosen point, as a machine does in the
// middle of a run. The `cut_at`th call that changes the disk (an open that
// may create or truncate, a write, a truncation, a rename, a link, a
// removal, a directory made or removed, attributes or times set) and every
// call after it fail. cut() then leaves the disk as the power cut would:
// what was written to a file since its last sync is lost (the file holds
// what it held at its last sync, or nothing when it was made after it),
// while the creations, renames, links and removals made before the cut
// stay, in their order.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace krov::test {

class PowerCutDisk : public platform::Disk {
 public:
  // `cut_at`: the ordinal of the change that finds the power gone, from 1;
  // 0 never cuts (to count the changes of a run).
  PowerCutDisk(platform::Disk& inner, long cut_at) : inner_(inner), cut_at_(cut_at) {}

  bool power_off() const { return off_; }
  // The changes asked for so far, in order, as "<call> <path>"; the one
  // that found the power gone is the last when power_off().
  const std::vector<std::string>& changes() const { return changes_; }
  // Turns the unsynced writes back into what the files held at their last
  // sync, on the disk this one wraps. The power stays off.
  void cut();

  // A change about to be made: false once the power is gone.
  bool change(const std::string& call, const std::string& path);
  // `path` (resolved) is about to be written: remember what it holds, when
  // it holds data that has reached the disk.
  void before_write(const std::string& path);
  void synced(const std::string& path) { unsynced_.erase(path); }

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
  platform::Disk& inner_;
  long cut_at_;
  bool off_ = false;
  std::vector<std::string> changes_;
  // Files written since their last sync (by resolved path), with what they
  // held at that sync.
  std::map<std::string, std::string> unsynced_;
};

}  // namespace krov::test
