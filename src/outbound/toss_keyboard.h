#pragma once
// The operator's keyboard during the toss and the put: the Escape test
// made before each file, and the prompts for what a hatched file lacks.

#include <optional>
#include <string>

#include "core/log.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace krov {

class TossKeyboard {
 public:
  // `wait_seconds`: how long a prompt waits for an answer (WaitPrompt).
  TossKeyboard(Log& log, platform::Clock& clock, long wait_seconds)
      : log_(log), clock_(clock), wait_seconds_(wait_seconds) {}

  // Reads the key waiting, if any: true when it is Escape. Any other key
  // is kept as the start of the next answer.
  bool escape_pressed();

  // Writes `prompt` to the console (never to the log) and waits until
  // WaitPrompt whole seconds have passed for a key; once one comes (or was
  // kept), the whole line typed is the answer (empty for an empty line).
  // Nothing on time-out, and nothing at once when standard input has ended.
  std::optional<std::string> ask(const std::string& prompt);

  // Console text that follows a prompt, such as the value taken on time-out.
  void echo(const std::string& text);

 private:
  Log& log_;
  platform::Clock& clock_;
  long wait_seconds_;
  platform::KeyboardSession session_;
};

}  // namespace krov
