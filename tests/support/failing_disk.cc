/*
 * Wraps another Disk and lets a test choose calls that fail. Every counted call goes through fails
 * first. fails numbers the call within its kind, records it if recording is on, and checks the
 * rules in the order they were added. When a rule matches, errno is set and the caller returns its
 * failure value without reaching the wrapped disk. open wraps each handle it returns in a
 * FailingFile, so reads, writes and the other file calls ask the same disk and share its counts
 * and rules.
 */
#include "support/failing_disk.h"

#include <cerrno>
#include <utility>

namespace krov::test {
namespace {

// An open file of a FailingDisk: each call asks the disk first.
class FailingFile : public platform::FileHandle {
 public:
  // The file holds a reference to the disk, so the disk has to outlive every file it opened.
  FailingFile(FailingDisk& disk, std::unique_ptr<platform::FileHandle> inner, std::string path)
      : disk_(disk), inner_(std::move(inner)), path_(std::move(path)) {}

  long read(void* buffer, std::size_t size) override {
    return disk_.fails(DiskCall::read, path_) ? -1 : inner_->read(buffer, size);
  }
  bool write(const void* data, std::size_t size) override {
    return !disk_.fails(DiskCall::write, path_) && inner_->write(data, size);
  }
  bool seek(std::int64_t offset) override {
    return !disk_.fails(DiskCall::seek, path_) && inner_->seek(offset);
  }
  // tell and size are passed straight through: they are neither counted nor ever failed.
  std::int64_t tell() override { return inner_->tell(); }
  std::int64_t size() override { return inner_->size(); }
  bool truncate(std::int64_t length) override {
    return !disk_.fails(DiskCall::truncate, path_) && inner_->truncate(length);
  }
  bool sync() override { return !disk_.fails(DiskCall::sync, path_) && inner_->sync(); }

 private:
  FailingDisk& disk_;
  std::unique_ptr<platform::FileHandle> inner_;
  std::string path_;
};

}  // namespace

void FailingDisk::fail_call(DiskCall kind, int ordinal, int error) {
  // With no path test, only the ordinal decides which call fails.
  rules_.push_back({kind, ordinal, nullptr, error});
}

void FailingDisk::fail_when(DiskCall kind, PathTest matches, int error) {
  // Ordinal 0 lets this rule fail every call of the kind whose path passes the test.
  rules_.push_back({kind, 0, std::move(matches), error});
}

namespace {

// These are the kinds that always change the disk; whether an open can change it comes in through
// the `changes` argument of fails.
bool changes_disk(DiskCall kind) {
  switch (kind) {
    case DiskCall::write:
    case DiskCall::truncate:
    case DiskCall::make_dir:
    case DiskCall::remove_dir:
    case DiskCall::remove_file:
    case DiskCall::rename:
    case DiskCall::link:
    case DiskCall::set_read_only:
    case DiskCall::set_mtime:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool FailingDisk::fails(DiskCall kind, const std::string& path, bool changes) {
  // The count goes up before any rule is checked. Every call is therefore numbered from 1, whether
  // or not it fails or is recorded. For example, fail_call(DiskCall::write, 3, ENOSPC) fails the
  // third write on any file, and later writes go through.
  const int ordinal = ++calls_[kind];
  if (recording_) recorded_.push_back({kind, ordinal, path, changes || changes_disk(kind)});
  // The first rule that matches decides the errno. A rule with both an ordinal and a path test
  // needs both of them to hold.
  for (const Rule& rule : rules_) {
    if (rule.kind != kind) continue;
    if (rule.ordinal != 0 && rule.ordinal != ordinal) continue;
    if (rule.matches && !rule.matches(path)) continue;
    ++failures_;
    errno = rule.error;
    return true;
  }
  return false;
}

std::unique_ptr<platform::FileHandle> FailingDisk::open(const std::string& path,
                                                        platform::OpenMode mode,
                                                        platform::Share share) {
  // Any mode other than read or update is counted as one that may create or truncate the file.
  const bool may_create = mode != platform::OpenMode::read && mode != platform::OpenMode::update;
  if (fails(DiskCall::open, path, may_create)) return nullptr;
  std::unique_ptr<platform::FileHandle> inner = inner_.open(path, mode, share);
  // A failed open is counted even when it is the wrapped disk that refuses it, and a null handle
  // is never wrapped.
  if (!inner) return nullptr;
  return std::make_unique<FailingFile>(*this, std::move(inner), path);
}

// resolve_path, like keep_view, is passed straight through without counting.
std::string FailingDisk::resolve_path(const std::string& path) { return inner_.resolve_path(path); }

std::optional<platform::FileInfo> FailingDisk::stat_path(const std::string& path) {
  if (fails(DiskCall::stat, path)) return std::nullopt;
  return inner_.stat_path(path);
}

bool FailingDisk::exists_as_written(const std::string& path) {
  return !fails(DiskCall::stat, path) && inner_.exists_as_written(path);
}

std::vector<platform::DirEntry> FailingDisk::list_dir(const std::string& dir,
                                                      const std::string& pattern,
                                                      bool include_dirs) {
  if (fails(DiskCall::list, dir)) return {};
  return inner_.list_dir(dir, pattern, include_dirs);
}

bool FailingDisk::do_make_dir(const std::string& path) {
  return !fails(DiskCall::make_dir, path) && inner_.make_dir(path);
}

bool FailingDisk::do_remove_dir(const std::string& path) {
  return !fails(DiskCall::remove_dir, path) && inner_.remove_dir(path);
}

bool FailingDisk::do_remove_file(const std::string& path) {
  return !fails(DiskCall::remove_file, path) && inner_.remove_file(path);
}

platform::RenameResult FailingDisk::do_rename_path(const std::string& from, const std::string& to) {
  // Both rename and link test the destination path, so a path rule is matched against `to`.
  if (fails(DiskCall::rename, to)) return platform::RenameResult::failed;
  return inner_.rename_path(from, to);
}

bool FailingDisk::do_link_new(const std::string& from, const std::string& to) {
  return !fails(DiskCall::link, to) && inner_.link_new(from, to);
}

bool FailingDisk::do_set_read_only(const std::string& path, bool read_only) {
  return !fails(DiskCall::set_read_only, path) && inner_.set_read_only(path, read_only);
}

bool FailingDisk::do_set_mtime(const std::string& path, std::int64_t mtime) {
  return !fails(DiskCall::set_mtime, path) && inner_.set_mtime(path, mtime);
}

bool FailingDisk::is_symlink(const std::string& path) {
  // is_symlink and exists_as_written count as stat calls, so they take ordinals from the same
  // sequence as stat_path.
  return !fails(DiskCall::stat, path) && inner_.is_symlink(path);
}

bool FailingDisk::do_sync_file_system(const std::string& path) {
  return !fails(DiskCall::sync, path) && inner_.sync_file_system(path);
}

std::optional<std::uint64_t> FailingDisk::free_bytes(const std::string& path) {
  if (fails(DiskCall::free_bytes, path)) return std::nullopt;
  return inner_.free_bytes(path);
}

}  // namespace krov::test
