#include "outbound/toss_keyboard.h"

#include "platform/clock.h"
#include "tic/inbound_scan.h"

namespace krov {
namespace {

constexpr int kPauseMs = 50;

}  // namespace

bool TossKeyboard::escape_pressed() { return krov::escape_pressed(session_); }

std::optional<std::string> TossKeyboard::ask(const std::string& prompt) {
  log_.console("%s", prompt.c_str());
  const std::int64_t start = clock_.now_seconds();
  while (clock_.now_seconds() < start + wait_seconds_) {
    if (platform::input_waiting()) return platform::read_line(-1).value_or("");
    // Nobody can answer once standard input has ended (a run from cron or
    // the mailer): the default is taken at once.
    if (platform::end_of_input()) break;
    clock_.sleep_ms(kPauseMs);
  }
  return std::nullopt;
}

void TossKeyboard::echo(const std::string& text) { log_.console("%s", text.c_str()); }

}  // namespace krov
