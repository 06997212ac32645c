#pragma once
// The log writer: every message goes to the console (standard error) and,
// once the configuration named one, is appended to the log file with CR LF
// line ends. Markers (" ? ", " ! ", " \x04 ", " \x10 ") are part of the
// message text and written as they are.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/disk.h"

namespace krov {

class Log {
 public:
  // The log file and the disk it is on; an empty path: no log file.
  void set_file(std::string path, platform::Disk& disk) {
    file_ = std::move(path);
    disk_ = &disk;
  }
  const std::string& file() const { return file_; }
  void set_debug(bool on) { debug_ = on; }
  // Tests point the console and the standard output stream elsewhere.
  void set_streams(std::FILE* console, std::FILE* out) {
    console_ = console;
    out_ = out;
  }

  // Console and log file. Messages of any length are written whole; a log
  // file that cannot be written loses only its copy, as nothing could
  // report it.
  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Console only (usage text, configuration warnings, progress, prompts).
  void console(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Debug lines: only with -Debug. debug() goes where message() goes;
  // debug_stdout() to the standard output stream only; debug_console() to
  // standard error only.
  void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void debug_stdout(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void debug_console(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  // Where a message goes: standard error and the log file, standard error
  // only, or the standard output stream only.
  enum class Sink { console_and_file, console, out };
  // The one path of every message: formats it whole and writes it.
  void emit(Sink sink, const char* format, va_list args);
  void append_to_file(const std::string& text);

  std::string file_;
  platform::Disk* disk_ = nullptr;
  bool debug_ = false;
  std::FILE* console_ = stderr;
  std::FILE* out_ = stdout;
};

}  // namespace krov
