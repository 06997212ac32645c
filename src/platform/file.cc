#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/fs.h"
#include "platform/name_index.h"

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
// it is, still never through a link.
int open_missing(const std::string& resolved, OpenMode mode) {
  const int flags = open_flags(mode);
  if (!(flags & O_CREAT)) return open_retrying(resolved, flags);
  int fd = open_retrying(resolved, flags | O_EXCL);
  if (fd < 0 && errno == EEXIST && !(flags & O_EXCL)) {
    fd = open_retrying(resolved, flags & ~O_CREAT);
  }
  return fd;
}

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffer_pos_(std::exchange(other.buffer_pos_, 0)) {
  other.buffer_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    buffer_pos_ = std::exchange(other.buffer_pos_, 0);
    other.buffer_.clear();
  }
  return *this;
}

bool File::open(const std::string& path, OpenMode mode, Share share) {
  close();
  // A file there as written is the one resolve_path finds, and opening it
  // creates nothing; only a miss needs the case-blind search.
  int fd = mode == OpenMode::create_new ? -1 : open_retrying(path, open_flags(mode) & ~O_CREAT);
  if (fd < 0) {
    std::string resolved = resolve_path(path);
    std::optional<EntryChange> change;  // keeps a directory's index in step
    if (open_flags(mode) & O_CREAT) change.emplace(resolved);
    fd = open_missing(resolved, mode);
    if (fd < 0) return false;
    if (!accept(fd, mode, share)) return false;
    if (change) change->made();
    return true;
  }
  return accept(fd, mode, share);
}

bool File::accept(int fd, OpenMode mode, Share share) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (share != Share::deny_none && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // a sharing violation
    return false;
  }
  if (mode == OpenMode::write && ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  buffer_pos_ = 0;
}

// Gives the unread part of the read buffer back to the file, so that the
// descriptor's position is the one callers see.
void File::drop_buffer() {
  std::size_t unread = buffer_.size() - buffer_pos_;
  if (unread > 0 && fd_ >= 0) lseek(fd_, -static_cast<off_t>(unread), SEEK_CUR);
  buffer_.clear();
  buffer_pos_ = 0;
}

long File::read(void* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  std::size_t buffered = std::min(size, buffer_.size() - buffer_pos_);
  if (buffered > 0) {
    buffer_.copy(out, buffered, buffer_pos_);
    buffer_pos_ += buffered;
    done = buffered;
  }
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

bool File::write(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  drop_buffer();
  const char* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::read_piece(std::string& out, std::size_t max_chars) {
  out.clear();
  if (fd_ < 0) return false;
  while (out.size() < max_chars) {
    if (buffer_pos_ == buffer_.size()) {
      buffer_.resize(kReadChunk);
      ssize_t n;
      do {
        n = ::read(fd_, buffer_.data(), kReadChunk);
      } while (n < 0 && errno == EINTR);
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
  if (fd_ < 0) return false;
  out.assign(buffer_, buffer_pos_, std::string::npos);
  buffer_.clear();
  buffer_pos_ = 0;
  char chunk[kReadChunk];
  for (;;) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

bool File::seek(std::int64_t offset) {
  if (fd_ < 0) return false;
  buffer_.clear();
  buffer_pos_ = 0;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::int64_t File::tell() const {
  if (fd_ < 0) return -1;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return -1;
  return static_cast<std::int64_t>(pos) -
         static_cast<std::int64_t>(buffer_.size() - buffer_pos_);
}

std::int64_t File::size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool File::truncate(std::int64_t length) {
  if (fd_ < 0) return false;
  drop_buffer();
  return ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool File::sync() {
  if (fd_ < 0) return false;
  drop_buffer();
  return fsync(fd_) == 0;
}

}  // namespace platform
