#include "robot/message_lines.h"

namespace krov {

namespace {
constexpr std::size_t chunk = 64 * 1024;
constexpr char control_mark = '\x01';
}  // namespace

void MessageLines::restart(std::int64_t offset) {
  position_ = offset;
  buffer_.clear();
  buffer_at_ = 0;
  ended_ = false;
}

int MessageLines::get() {
  if (ended_) return -1;
  if (buffer_at_ == buffer_.size()) {
    buffer_.resize(chunk);
    long got = file_.seek(position_) ? file_.read(buffer_.data(), buffer_.size()) : -1;
    buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    buffer_at_ = 0;
    if (buffer_.empty()) {
      ended_ = true;
      return -1;
    }
  }
  char c = buffer_[buffer_at_];
  if (c == '\0') {
    ended_ = true;
    return -1;
  }
  ++buffer_at_;
  ++position_;
  return static_cast<unsigned char>(c);
}

bool MessageLines::next(std::string& line) {
  line.clear();
  bool read_any = false;
  while (true) {
    int c = get();
    if (c < 0) return read_any;
    if (c == '\n') continue;  // and an LF alone after the last CR is no line
    read_any = true;
    if (c == '\r') return true;
    line += static_cast<char>(c);
    if (line.size() < max_line) continue;
    if (line[0] == control_mark) {
      // The rest of an over-long control line is part of it, not a line of
      // its own: a cut-off tail must never be read as a command.
      while ((c = get()) >= 0 && c != '\r') {
      }
    } else {
      get();  // the character after the 79th is dropped
    }
    return true;
  }
}

}  // namespace krov
