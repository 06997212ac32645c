#include "core/log.h"

#include <cstdarg>

#include "core/crlf.h"
#include "platform/file.h"

namespace krov {

namespace {

// Formats the whole message, whatever its length.
std::string format_message(const char* format, va_list args) {
  std::string text(304, '\0');
  va_list retry;
  va_copy(retry, args);
  int length = std::vsnprintf(text.data(), text.size(), format, args);
  if (length < 0) {
    va_end(retry);
    return {};
  }
  if (static_cast<std::size_t>(length) >= text.size()) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, retry);
  }
  va_end(retry);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void write_to(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void Log::append_to_file(const std::string& text) {
  if (file_.empty() || !disk_) return;
  // Opened per message so the file is complete after every line and other
  // programs may read or rotate it in between. A file that cannot be opened
  // loses the message without a word: the console copy is already out.
  platform::File log_file;
  if (!log_file.open(*disk_, file_, platform::OpenMode::append, platform::Share::deny_write))
    return;
  // The log file is a text file: its lines end with CR LF. A line the disk
  // refuses is lost the same way; there is nowhere to say so.
  static_cast<void>(log_file.write(with_crlf(text)));
  log_file.close();
}

void Log::emit(Sink sink, const char* format, va_list args) {
  const std::string text = format_message(format, args);
  write_to(sink == Sink::out ? out_ : console_, text);
  if (sink == Sink::console_and_file) append_to_file(text);
}

void Log::message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(Sink::console_and_file, format, args);
  va_end(args);
}

void Log::console(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(Sink::console, format, args);
  va_end(args);
}

void Log::debug(const char* format, ...) {
  if (!debug_) return;
  va_list args;
  va_start(args, format);
  emit(Sink::console_and_file, format, args);
  va_end(args);
}

void Log::debug_stdout(const char* format, ...) {
  if (!debug_) return;
  va_list args;
  va_start(args, format);
  emit(Sink::out, format, args);
  va_end(args);
}

void Log::debug_console(const char* format, ...) {
  if (!debug_) return;
  va_list args;
  va_start(args, format);
  emit(Sink::console, format, args);
  va_end(args);
}

}  // namespace krov
