/*
 * Each name comes from one draw of a linear congruential generator seeded with the time, the
 * process clock and the run's offset. A counter is added and raised on every call, so calls within
 * one run differ even while the clock stands still.
 */
#include "core/temp_name.h"

#include <cstdio>

#include "platform/clock.h"

namespace krov {
namespace {

// The classic C library generator, seeded and drawn once.
unsigned first_random_draw(std::uint32_t seed) {
  std::uint32_t state = seed * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFF;
}

}  // namespace

std::string format_temp_name(std::int64_t calendar_seconds, long process_clock,
                             std::uint16_t counter, std::string_view extension) {
  // The product wraps to 32 bits.
  const auto seed = static_cast<std::uint32_t>((calendar_seconds + process_clock) * 16);
  const unsigned number = first_random_draw(seed) + counter;
  char head[16];
  // The draw (up to 0x7FFF) plus the counter (up to 65535) can reach 0x17FFE, which prints as five
  // digits.
  std::snprintf(head, sizeof head, "KR%02X%04X", static_cast<unsigned>(process_clock & 0xFF),
                number);
  return std::string(head).append(extension);
}

std::string temp_name(TempNames& names, platform::Clock& clock, std::string_view extension) {
  const std::int64_t now = clock.now_seconds();
  const long hundredths = clock.process_clock();
  ++names.counter;
  return format_temp_name(now + names.seed_offset, hundredths, names.counter, extension);
}

std::string unfinished_name(std::string_view name) {
  return std::string(".").append(name).append(".$$$");
}

}  // namespace krov
