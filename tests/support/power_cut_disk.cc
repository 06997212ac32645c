/*
 * Wraps another Disk so that every change is counted and, from the chosen count on, refused, while
 * the bytes a file held before its first write since its last sync are kept for cut() to put back.
 * Each change goes first through change(), which records it and may switch the power off; writes
 * then call before_write(), and a file sync or a whole file-system sync drops the saved bytes.
 * open() hands out PowerCutFile handles that send their writes, truncations and syncs back through
 * this disk. Queries fail or return nothing once the power is off, except resolve_path, which
 * returns the path unresolved.
 */
#include "support/power_cut_disk.h"

#include <utility>

#include "platform/file.h"

namespace krov::test {
namespace {

// An open file of a PowerCutDisk: its writes wait on the power and are
// lost at the cut unless a sync made them durable.
class PowerCutFile : public platform::FileHandle {
 public:
  // `path` is the resolved path, the same key the disk's unsynced map uses, so syncs and cuts find
  // this file's entry.
  PowerCutFile(PowerCutDisk& disk, std::unique_ptr<platform::FileHandle> inner, std::string path)
      : disk_(disk), inner_(std::move(inner)), path_(std::move(path)) {}

  long read(void* buffer, std::size_t size) override {
    return disk_.power_off() ? -1 : inner_->read(buffer, size);
  }
  // change() comes first, so a write that finds the power gone is recorded as the cutting change
  // and nothing reaches the file.
  bool write(const void* data, std::size_t size) override {
    if (!disk_.change("write", path_)) return false;
    disk_.before_write(path_);
    return inner_->write(data, size);
  }
  bool seek(std::int64_t offset) override { return !disk_.power_off() && inner_->seek(offset); }
  std::int64_t tell() override { return disk_.power_off() ? -1 : inner_->tell(); }
  std::int64_t size() override { return disk_.power_off() ? -1 : inner_->size(); }
  bool truncate(std::int64_t length) override {
    if (!disk_.change("truncate", path_)) return false;
    disk_.before_write(path_);
    return inner_->truncate(length);
  }
  // Only a sync that succeeds with the power on drops the saved bytes; otherwise the file stays
  // unsynced and cut() takes it back.
  bool sync() override {
    if (disk_.power_off() || !inner_->sync()) return false;
    disk_.synced(path_);
    return true;
  }

 private:
  PowerCutDisk& disk_;
  std::unique_ptr<platform::FileHandle> inner_;
  std::string path_;  // resolved when opened
};

// Yields empty when the file cannot be opened or read, so such a file is restored as empty.
std::string contents(platform::Disk& disk, const std::string& path) {
  platform::File file;
  std::string bytes;
  if (file.open(disk, path, platform::OpenMode::read, platform::Share::deny_none) &&
      file.read_all(bytes))
    return bytes;
  return {};
}

// Read and update opens are not counted; writes made later through their handles are counted by
// PowerCutFile itself.
bool may_change(platform::OpenMode mode) {
  return mode != platform::OpenMode::read && mode != platform::OpenMode::update;
}

}  // namespace

// With cut_at 3, the first two changes return true; the third is recorded, brings the count to 3
// and returns false; later calls return false without being recorded, so the cutting change stays
// last. With cut_at 0 the power never goes.
bool PowerCutDisk::change(const std::string& call, const std::string& path) {
  if (off_) return false;
  changes_.push_back(call + " " + path);
  if (cut_at_ > 0 && static_cast<long>(changes_.size()) >= cut_at_) off_ = true;
  return !off_;
}

// Saves only on the first write since the last sync, so later writes keep the bytes that sync
// left; an empty entry made for a new file is kept too.
void PowerCutDisk::before_write(const std::string& path) {
  if (!unsynced_.count(path)) unsynced_[path] = contents(inner_, path);
}

// Restores through the wrapped disk directly, bypassing change(), so it works with the power
// already off. Files removed since are skipped; a read-only file is made writable for the rewrite
// and read-only again, since an open for writing would otherwise fail.
void PowerCutDisk::cut() {
  off_ = true;
  for (const auto& [path, bytes] : unsynced_) {
    const std::optional<platform::FileInfo> info = inner_.stat_path(path);
    if (!info) continue;
    if (info->read_only) static_cast<void>(inner_.set_read_only(path, false));
    platform::File file;
    if (file.open(inner_, path, platform::OpenMode::write, platform::Share::deny_none))
      static_cast<void>(file.write(bytes));
    file.close();
    if (info->read_only) static_cast<void>(inner_.set_read_only(path, true));
  }
  unsynced_.clear();
}

std::unique_ptr<platform::FileHandle> PowerCutDisk::open(const std::string& path,
                                                         platform::OpenMode mode,
                                                         platform::Share share) {
  // Resolving once makes the unsynced keys match those of remove, rename and link.
  if (off_) return nullptr;
  const std::string resolved = inner_.resolve_path(path);
  if (may_change(mode)) {
    if (!change("open", resolved)) return nullptr;
    // Whether the file existed is taken before the open that may truncate it, so its old bytes are
    // saved first; a new file gets an empty entry, so a cut leaves it existing but empty.
    const bool existed = inner_.stat_path(resolved).has_value();
    if (mode == platform::OpenMode::write && existed) before_write(resolved);
    std::unique_ptr<platform::FileHandle> inner = inner_.open(resolved, mode, share);
    if (!inner) return nullptr;
    // A file made now holds nothing durable until its first sync.
    if (!existed && !unsynced_.count(resolved)) unsynced_[resolved] = "";
    return std::make_unique<PowerCutFile>(*this, std::move(inner), resolved);
  }
  // Reads and updates are wrapped too, so writes through an update handle still count and can be
  // lost.
  std::unique_ptr<platform::FileHandle> inner = inner_.open(resolved, mode, share);
  if (!inner) return nullptr;
  return std::make_unique<PowerCutFile>(*this, std::move(inner), resolved);
}

std::string PowerCutDisk::resolve_path(const std::string& path) {
  return off_ ? path : inner_.resolve_path(path);
}

std::optional<platform::FileInfo> PowerCutDisk::stat_path(const std::string& path) {
  if (off_) return std::nullopt;
  return inner_.stat_path(path);
}

bool PowerCutDisk::exists_as_written(const std::string& path) {
  return !off_ && inner_.exists_as_written(path);
}

std::vector<platform::DirEntry> PowerCutDisk::list_dir(const std::string& dir,
                                                       const std::string& pattern,
                                                       bool include_dirs) {
  if (off_) return {};
  return inner_.list_dir(dir, pattern, include_dirs);
}

bool PowerCutDisk::do_make_dir(const std::string& path) {
  return change("make_dir", path) && inner_.make_dir(path);
}

bool PowerCutDisk::do_remove_dir(const std::string& path) {
  return change("remove_dir", path) && inner_.remove_dir(path);
}

// The unsynced entry goes with the file: a removal made before the cut stays.
bool PowerCutDisk::do_remove_file(const std::string& path) {
  if (!change("remove_file", path)) return false;
  const std::string resolved = inner_.resolve_path(path);
  if (!inner_.remove_file(resolved)) return false;
  unsynced_.erase(resolved);
  return true;
}

// Rename A to B with A unsynced and saved as "old": B's entry becomes "old" and A's is dropped. If
// A was synced, any entry B held is erased, since B now holds A's synced file. A rename onto
// itself returns before touching the map, which would otherwise lose its entry.
platform::RenameResult PowerCutDisk::do_rename_path(const std::string& from,
                                                    const std::string& to) {
  if (!change("rename", from + " " + to)) return platform::RenameResult::failed;
  const std::string source = inner_.resolve_path(from);
  const std::string target = inner_.resolve_path(to);
  const platform::RenameResult result = inner_.rename_path(source, target);
  if (result != platform::RenameResult::ok || source == target) return result;
  // The unsynced state goes with the file; a replaced target's goes with it.
  auto moving = unsynced_.find(source);
  if (moving == unsynced_.end()) {
    unsynced_.erase(target);
  } else {
    unsynced_[target] = std::move(moving->second);
    unsynced_.erase(source);
  }
  return result;
}

// The new name gets a copy of the source's saved bytes, so cut() rewrites both names; a synced
// source gives the new name no entry.
bool PowerCutDisk::do_link_new(const std::string& from, const std::string& to) {
  if (!change("link", from + " " + to)) return false;
  const std::string source = inner_.resolve_path(from);
  const std::string target = inner_.resolve_path(to);
  if (!inner_.link_new(source, target)) return false;
  // Both names show the one file: a cut takes both back to its last sync.
  if (auto it = unsynced_.find(source); it != unsynced_.end()) unsynced_[target] = it->second;
  return true;
}

bool PowerCutDisk::do_set_read_only(const std::string& path, bool read_only) {
  return change("set_read_only", path) && inner_.set_read_only(path, read_only);
}

bool PowerCutDisk::do_set_mtime(const std::string& path, std::int64_t mtime) {
  return change("set_mtime", path) && inner_.set_mtime(path, mtime);
}

bool PowerCutDisk::is_symlink(const std::string& path) {
  return !off_ && inner_.is_symlink(path);
}

// Every file of the disk counts as synced: the tests' nodes live on one
// file system.
bool PowerCutDisk::do_sync_file_system(const std::string& path) {
  // A failed sync leaves every entry, so the cut still takes the files back.
  if (off_ || !inner_.sync_file_system(path)) return false;
  unsynced_.clear();
  return true;
}

std::optional<std::uint64_t> PowerCutDisk::free_bytes(const std::string& path) {
  if (off_) return std::nullopt;
  return inner_.free_bytes(path);
}

}  // namespace krov::test
