/*
 * Points a Log's console and standard output at temporary files, so a test can read back what was
 * written there. The constructor makes the files and aims the log at them. clear swaps in fresh
 * files and aims the log again. text_of reads a file from its start and leaves the position at the
 * end. The destructor puts the log back on standard error and standard output before it closes the
 * files.
 */
#include "support/captured_console.h"

#include <stdexcept>

namespace krov::test {

CapturedConsole::CapturedConsole(Log& log, Output output)
    : log_(log), output_(output), console_(std::tmpfile()), out_(std::tmpfile()) {
  if (!console_ || !out_) throw std::runtime_error("cannot make a temporary file");
  point_log();
}

void CapturedConsole::point_log() {
  // With Output::with_console both streams share one file, so their lines keep the order in which
  // they were written.
  log_.set_streams(console_, output_ == Output::apart ? out_ : console_);
}

CapturedConsole::~CapturedConsole() {
  // The log is put back first so that it never holds a stream that has already been closed.
  log_.set_streams(stderr, stdout);
  std::fclose(console_);
  std::fclose(out_);
}

void CapturedConsole::clear() {
  std::FILE* console = std::tmpfile();
  std::FILE* out = std::tmpfile();
  // Both new files are made before the old ones are closed, so a failure leaves the object with
  // its working files still in place.
  if (!console || !out) throw std::runtime_error("cannot make a temporary file");
  std::fclose(console_);
  std::fclose(out_);
  console_ = console;
  out_ = out;
  point_log();
}

std::string CapturedConsole::take_console() {
  std::string text = console();
  clear();
  return text;
}

std::string CapturedConsole::text_of(std::FILE* stream) {
  // The flush pushes buffered writes into the file before the rewind, or the read would miss them.
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
  // Later writes go on at the end.
  std::fseek(stream, 0, SEEK_END);
  return text;
}

}  // namespace krov::test
