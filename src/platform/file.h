#pragma once
// An open file with a Windows-style sharing mode, as a value: it holds the
// handle a Disk gave it. The only way the rest of K-Rov reads or writes a
// file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace platform {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Disk::open: resolves the name case-blind; a created file takes the name
  // of an existing case twin.
  [[nodiscard]] bool open(Disk& disk, const std::string& path, OpenMode mode, Share share);
  bool is_open() const { return handle_ != nullptr; }
  void close();

  // Bytes read, 0 at end of file, -1 on error.
  [[nodiscard]] long read(void* buffer, std::size_t size);
  // True only when every byte was written.
  [[nodiscard]] bool write(const void* data, std::size_t size);
  [[nodiscard]] bool write(std::string_view text) { return write(text.data(), text.size()); }

  // The classic fgets: reads up to max_chars characters, or through the
  // next '\n' (kept). False at end of file with nothing read.
  [[nodiscard]] bool read_piece(std::string& out, std::size_t max_chars);
  // Reads the rest of the file from the current position.
  [[nodiscard]] bool read_all(std::string& out);

  [[nodiscard]] bool seek(std::int64_t offset);  // from the start
  [[nodiscard]] std::int64_t tell() const;
  [[nodiscard]] std::int64_t size() const;  // -1 on error
  [[nodiscard]] bool truncate(std::int64_t length);
  [[nodiscard]] bool sync();

 private:
  std::unique_ptr<FileHandle> handle_;
  // Read buffer for read_piece; the file position seen by callers is
  // buffer-aware (tell/seek/write flush it).
  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  bool drop_buffer();
};

}  // namespace platform
