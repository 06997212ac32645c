#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Terminal state lives at file scope because the exit and signal paths that
// restore it cannot reach a KeyboardSession object.
struct termios saved_modes;
volatile sig_atomic_t modes_changed = 0;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

// One byte already taken from standard input by a key test: -1 none.
int pending_byte = -1;
// Keys that a key test read and kept for the next line read, in order.
std::string kept_keys;
bool input_ended = false;

void restore_modes() {
  if (modes_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    modes_changed = 0;
  }
}

void restore_at_exit() { restore_modes(); }

void restore_on_signal(int sig) {
  restore_modes();  // tcsetattr is async-signal-safe
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &saved_actions[i], nullptr);
  raise(sig);  // delivered to the previous disposition once we return
}

void set_key_modes() {
  struct termios modes = saved_modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) modes_changed = 1;
}

// Waits up to timeout_ms (negative: forever) for standard input to become
// readable.
bool wait_readable(int timeout_ms) {
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int n = poll(&p, 1, timeout_ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads one byte that is known to be waiting (or blocks for one); -1 at end
// of input or on error.
int read_byte() {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    input_ended = true;
    return -1;
  }
}

// Whether a byte can be had without waiting. Readable at end of input is
// not a key, so a readable descriptor is tested by taking its byte.
bool byte_waiting() {
  if (pending_byte >= 0) return true;
  if (input_ended || !wait_readable(0)) return false;
  pending_byte = read_byte();
  return pending_byte >= 0;
}

}  // namespace

KeyboardSession::KeyboardSession() {
  if (modes_changed || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0)
    return;
  static bool exit_hook_installed = false;
  if (!exit_hook_installed) exit_hook_installed = std::atexit(restore_at_exit) == 0;
  struct sigaction action {};
  action.sa_handler = restore_on_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], nullptr, &saved_actions[i]);
    // A signal our starter chose to ignore (nohup) stays ignored.
    if (saved_actions[i].sa_handler != SIG_IGN) sigaction(kFatalSignals[i], &action, nullptr);
  }
  set_key_modes();
  owns_terminal_ = modes_changed;
  if (!owns_terminal_)
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
      sigaction(kFatalSignals[i], &saved_actions[i], nullptr);
}

KeyboardSession::~KeyboardSession() {
  if (!owns_terminal_) return;
  restore_modes();
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    sigaction(kFatalSignals[i], &saved_actions[i], nullptr);
}

bool KeyboardSession::key_pressed() { return byte_waiting(); }

void KeyboardSession::keep_key(int key) { kept_keys += static_cast<char>(key); }

std::optional<int> KeyboardSession::read_key() {
  int c = pending_byte;
  pending_byte = -1;
  if (c < 0 && !input_ended) c = read_byte();
  if (c < 0) return std::nullopt;
  return c;
}

std::optional<std::string> read_line(int timeout_ms) {
  // A prompt answer is typed with echo and line editing, even while a key
  // session holds the terminal.
  bool keys_were_on = modes_changed;
  restore_modes();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  bool got_line = false;
  // Keys typed ahead were read without echo: show them as the line's start.
  if (!kept_keys.empty() && isatty(STDIN_FILENO)) {
    const std::size_t shown = std::min(kept_keys.find('\n'), kept_keys.size());
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kept_keys.data(), shown);
  }
  std::size_t kept_at = 0;
  for (;;) {
    int c = -1;
    if (kept_at < kept_keys.size()) {
      c = static_cast<unsigned char>(kept_keys[kept_at++]);
    } else {
      c = pending_byte;
      pending_byte = -1;
    }
    if (c < 0) {
      if (input_ended) break;
      int wait = -1;
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      if (!wait_readable(wait)) break;
      c = read_byte();
      if (c < 0) break;
    }
    if (c == '\n') {
      got_line = true;
      break;
    }
    line += static_cast<char>(c);
  }
  kept_keys.erase(0, kept_at);
  if (keys_were_on) set_key_modes();
  // A last line without its line end still counts at end of input.
  if (!got_line && !(input_ended && !line.empty())) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool input_waiting() { return !kept_keys.empty() || byte_waiting(); }

bool end_of_input() { return input_ended && pending_byte < 0 && kept_keys.empty(); }

}  // namespace platform
