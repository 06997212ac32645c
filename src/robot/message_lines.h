#pragma once
// Lines of a stored message's text as the robot reads them: a line ends at
// CR, LF bytes are dropped, and a line holds at most 79 characters (the
// character after the 79th is dropped and a new line begins). The text
// ends at its NUL or at the end of the file.

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace krov {

class MessageLines {
 public:
  static constexpr std::size_t max_line = 79;

  // Reads `file` from offset `start` on.
  MessageLines(platform::File& file, std::int64_t start) : file_(file) { restart(start); }

  // The next line; false at the end of the text.
  bool next(std::string& line);
  // Offset of the line that next() reads next.
  std::int64_t position() const { return position_; }
  void restart(std::int64_t offset);

 private:
  // The next byte of the text, or -1 at its end.
  int get();

  platform::File& file_;
  std::int64_t position_ = 0;
  std::string buffer_;
  std::size_t buffer_at_ = 0;
  bool ended_ = false;
};

}  // namespace krov
