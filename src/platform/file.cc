#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/name_index.h"
#include "platform/posix_disk.h"

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 8192;

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_flags(OpenMode mode) {
  // O_CLOEXEC keeps commands we run from inheriting (and so holding) our locks.
  // Truncation waits until the lock is ours: a file another process holds
  // must come through a refused open untouched. A file we write is never
  // reached through a symbolic link: whoever can write its directory could
  // otherwise point our writes at any file we may change.
  switch (mode) {
    case OpenMode::read: return O_RDONLY | O_CLOEXEC;
    case OpenMode::write: return O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    case OpenMode::create_new: return O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    case OpenMode::append: return O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    case OpenMode::update: return O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    case OpenMode::update_or_create: return O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  }
  return O_RDONLY | O_CLOEXEC;
}

// Opens a file that was not there as written: a new one is made
// exclusively; one that appeared meanwhile (or a case twin) is opened as
// it is, still never through a link. `created` tells which.
int open_missing(const std::string& resolved, OpenMode mode, bool& created) {
  const int flags = open_flags(mode);
  created = false;
  if (!(flags & O_CREAT)) return open_retrying(resolved, flags);
  int fd = open_retrying(resolved, flags | O_EXCL);
  if (fd >= 0) {
    created = true;
  } else if (errno == EEXIST && !(flags & O_EXCL)) {
    fd = open_retrying(resolved, flags & ~O_CREAT);
  }
  return fd;
}

// An open descriptor of the real disk.
class PosixFile : public FileHandle {
 public:
  PosixFile(int fd, bool append) : fd_(fd), append_(append) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  long read(void* buffer, std::size_t size) override {
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::read(fd_, out + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? static_cast<long>(done) : -1;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  bool write(const void* data, std::size_t size) override {
    const char* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd_, in + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        cut_back(done);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool seek(std::int64_t offset) override {
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }
  std::int64_t tell() override { return static_cast<std::int64_t>(lseek(fd_, 0, SEEK_CUR)); }
  std::int64_t size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
  }
  bool truncate(std::int64_t length) override {
    return ftruncate(fd_, static_cast<off_t>(length)) == 0;
  }
  bool sync() override { return fsync(fd_) == 0; }

 private:
  // An appended piece that went in only in part is taken out again, so that
  // a list never holds half a line: our writes left the offset at its end.
  // Best effort: the failed write is what the caller reports.
  void cut_back(std::size_t written) {
    if (!append_ || written == 0) return;
    const int error = errno;
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) {
      static_cast<void>(ftruncate(fd_, end - static_cast<off_t>(written)));
    }
    errno = error;
  }

  int fd_;
  bool append_;  // opened with O_APPEND
};

// Takes the opened descriptor on when it is a file that the share mode lets
// us have (truncated for OpenMode::write); closes it otherwise. A directory
// opens only for reading (writing one fails with EISDIR), and a file we
// have just created is empty already.
std::unique_ptr<FileHandle> accept(int fd, OpenMode mode, Share share, bool created) {
  struct stat st;
  if (mode == OpenMode::read && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return nullptr;
  }
  if (share != Share::deny_none && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // a sharing violation
    return nullptr;
  }
  if (mode == OpenMode::write && !created && ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, mode == OpenMode::append);
}

}  // namespace

std::unique_ptr<FileHandle> PosixDisk::open(const std::string& path, OpenMode mode, Share share) {
  // A file there as written is the one resolve_path finds, and opening it
  // creates nothing; only a miss needs the case-blind search.
  int fd = mode == OpenMode::create_new ? -1 : open_retrying(path, open_flags(mode) & ~O_CREAT);
  if (fd < 0) {
    std::string resolved =
        mode == OpenMode::create_new ? resolve_new_path(path) : resolve_path(path);
    std::optional<EntryChange> change;  // keeps a directory's index in step
    if (open_flags(mode) & O_CREAT) change.emplace(names_, resolved);
    bool created = false;
    fd = open_missing(resolved, mode, created);
    if (fd < 0) {
      if (change && errno == EEXIST) change->failed();
      return nullptr;
    }
    std::unique_ptr<FileHandle> handle = accept(fd, mode, share, created);
    if (handle && change) change->made(true);
    return handle;
  }
  return accept(fd, mode, share, false);
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : handle_(std::move(other.handle_)),
      buffer_(std::move(other.buffer_)),
      buffer_pos_(std::exchange(other.buffer_pos_, 0)) {
  other.buffer_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::move(other.handle_);
    buffer_ = std::move(other.buffer_);
    buffer_pos_ = std::exchange(other.buffer_pos_, 0);
    other.buffer_.clear();
  }
  return *this;
}

bool File::open(Disk& disk, const std::string& path, OpenMode mode, Share share) {
  close();
  handle_ = disk.open(path, mode, share);
  return handle_ != nullptr;
}

void File::close() {
  handle_.reset();
  buffer_.clear();
  buffer_pos_ = 0;
}

// Gives the unread part of the read buffer back to the file, so that the
// handle's position is the one callers see.
bool File::drop_buffer() {
  const std::size_t unread = buffer_.size() - buffer_pos_;
  buffer_.clear();
  buffer_pos_ = 0;
  if (unread == 0 || !handle_) return true;
  const std::int64_t position = handle_->tell();
  return position >= 0 && handle_->seek(position - static_cast<std::int64_t>(unread));
}

long File::read(void* buffer, std::size_t size) {
  if (!handle_) return -1;
  char* out = static_cast<char*>(buffer);
  std::size_t done = std::min(size, buffer_.size() - buffer_pos_);
  if (done > 0) {
    buffer_.copy(out, done, buffer_pos_);
    buffer_pos_ += done;
  }
  if (done == size) return static_cast<long>(done);
  const long n = handle_->read(out + done, size - done);
  if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
  return static_cast<long>(done) + n;
}

bool File::write(const void* data, std::size_t size) {
  if (!handle_) return false;
  return drop_buffer() && handle_->write(data, size);
}

bool File::read_piece(std::string& out, std::size_t max_chars) {
  out.clear();
  if (!handle_) return false;
  while (out.size() < max_chars) {
    if (buffer_pos_ == buffer_.size()) {
      buffer_.resize(kReadChunk);
      const long n = handle_->read(buffer_.data(), kReadChunk);
      buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      buffer_pos_ = 0;
      if (n <= 0) break;
    }
    std::size_t want = max_chars - out.size();
    std::size_t avail = buffer_.size() - buffer_pos_;
    std::size_t take = std::min(want, avail);
    std::size_t newline = buffer_.find('\n', buffer_pos_);
    bool line_ends = newline != std::string::npos && newline - buffer_pos_ < take;
    if (line_ends) take = newline - buffer_pos_ + 1;
    out.append(buffer_, buffer_pos_, take);
    buffer_pos_ += take;
    if (line_ends) break;
  }
  return !out.empty();
}

bool File::read_all(std::string& out) {
  out.clear();
  if (!handle_) return false;
  out.assign(buffer_, buffer_pos_, std::string::npos);
  buffer_.clear();
  buffer_pos_ = 0;
  char chunk[kReadChunk];
  for (;;) {
    const long n = handle_->read(chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

bool File::seek(std::int64_t offset) {
  if (!handle_) return false;
  buffer_.clear();
  buffer_pos_ = 0;
  return handle_->seek(offset);
}

std::int64_t File::tell() const {
  if (!handle_) return -1;
  const std::int64_t position = handle_->tell();
  if (position < 0) return -1;
  return position - static_cast<std::int64_t>(buffer_.size() - buffer_pos_);
}

std::int64_t File::size() const { return handle_ ? handle_->size() : -1; }

bool File::truncate(std::int64_t length) {
  if (!handle_) return false;
  return drop_buffer() && handle_->truncate(length);
}

bool File::sync() {
  if (!handle_) return false;
  return drop_buffer() && handle_->sync();
}

}  // namespace platform
