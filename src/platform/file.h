#pragma once
// An open file with a Windows-style sharing mode. The only way the rest of
// K-Rov reads or writes a file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What other processes may do while we hold the file open. "Deny all" and
// "deny writers" take a non-blocking exclusive flock; when another process
// holds one, open() fails as a Windows sharing violation would.
enum class Share { deny_all, deny_write, deny_none };

enum class OpenMode {
  read,              // must exist
  write,             // create or truncate
  create_new,        // create; fails when the name exists (any letter case)
  append,            // create when missing, every write goes to the end
  update,            // read and write, must exist
  update_or_create,  // read and write, created empty when missing
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Resolves the name case-blind (platform/fs.h resolve_path) before opening;
  // a created file takes the name of an existing case twin. New files get
  // mode 0666 less the umask and are made exclusively. Every mode but read
  // refuses a symbolic link as the last step of the path.
  bool open(const std::string& path, OpenMode mode, Share share);
  bool is_open() const { return fd_ >= 0; }
  void close();

  // Bytes read, 0 at end of file, -1 on error.
  long read(void* buffer, std::size_t size);
  // True only when every byte was written.
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }

  // The classic fgets: reads up to max_chars characters, or through the
  // next '\n' (kept). False at end of file with nothing read.
  bool read_piece(std::string& out, std::size_t max_chars);
  // Reads the rest of the file from the current position.
  bool read_all(std::string& out);

  bool seek(std::int64_t offset);  // from the start
  std::int64_t tell() const;
  std::int64_t size() const;       // -1 on error
  bool truncate(std::int64_t length);
  bool sync();

 private:
  int fd_ = -1;
  // Read buffer for read_piece; the file position seen by callers is
  // buffer-aware (tell/seek/write flush it).
  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  void drop_buffer();
  // Takes the opened descriptor on when it is a file that the share mode
  // lets us have (truncated for OpenMode::write); closes it otherwise.
  bool accept(int fd, OpenMode mode, Share share);
};

}  // namespace platform
