#pragma once
// The keyboard: a non-blocking key test and line input for prompts. On a
// terminal, standard input is put into non-canonical, no-echo mode while a
// KeyboardSession is alive; the original modes come back on every exit path
// (destructor, exit(), and the fatal signals).

#include <optional>
#include <string>

namespace platform {

class KeyboardSession {
 public:
  KeyboardSession();
  ~KeyboardSession();
  KeyboardSession(const KeyboardSession&) = delete;
  KeyboardSession& operator=(const KeyboardSession&) = delete;

  // A key is waiting (zero-timeout poll). End of input is no key.
  bool key_pressed();
  // Reads one key; nothing at end of input.
  std::optional<int> read_key();
  // Keeps a key that read_key gave for the next read_line: a key test
  // that finds no Escape must not eat the first letter of an answer typed
  // (or piped) ahead. Kept keys are not seen by key_pressed and read_key.
  void keep_key(int key);

 private:
  bool owns_terminal_ = false;  // this session changed the terminal modes
};

// Reads one line from standard input (without its line end), waiting at most
// timeout_ms (negative: forever). Nothing on time-out or end of input.
std::optional<std::string> read_line(int timeout_ms);

// Whether standard input has a line or key waiting right now, kept keys
// included.
bool input_waiting();

// Whether standard input has ended and nothing taken from it is left to
// read: no answer can come any more. Known once a read or test met the end.
bool end_of_input();

}  // namespace platform
