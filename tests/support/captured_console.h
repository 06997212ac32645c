#pragma once
// A Log's console (standard error) and standard output caught in temporary
// files, for a test to read what the code under test wrote there.

#include <cstdio>
#include <string>

#include "core/log.h"

namespace krov::test {

class CapturedConsole {
 public:
  // Whether standard output goes to a file of its own or, as on a terminal,
  // into the console's.
  enum class Output { apart, with_console };

  // Points `log` at fresh temporary files until the object goes, then back
  // at standard error and standard output.
  explicit CapturedConsole(Log& log, Output output = Output::apart);
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  // Everything written to the console, or to standard output (Output::apart),
  // so far.
  std::string console() const { return text_of(console_); }
  std::string standard_output() const { return text_of(out_); }
  // Forgets what was written so far and points the log at the files again
  // (after the log was replaced, for instance).
  void clear();
  // The console text so far, which is then forgotten.
  std::string take_console();
  // The console file itself, for code that is handed a stream.
  std::FILE* console_stream() const { return console_; }

 private:
  static std::string text_of(std::FILE* stream);

  void point_log();

  Log& log_;
  Output output_;
  std::FILE* console_;
  std::FILE* out_;
};

}  // namespace krov::test
