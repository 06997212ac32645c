/*
 * Builds the names under which received TICs are kept. A number is drawn from the calendar and
 * process clocks, written as eight hex digits between the directory and the extension, and stepped
 * by a linear congruential rule until no file on disk has that name. draw_kept_tic_name makes the
 * draw, and free_kept_tic_name does the probing.
 */
#include "tic/kept_tic.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/disk.h"

namespace krov {

std::string kept_tic_name(const std::string& dir, std::uint32_t number,
                          const std::string& extension) {
  // Eight digits plus the terminating NUL, so 255 becomes "000000FF".
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(number));
  return dir + hex + extension;
}

std::uint32_t kept_tic_number(std::int64_t calendar_seconds, long process_clock) {
  return static_cast<std::uint32_t>(calendar_seconds) ^ static_cast<std::uint32_t>(process_clock);
}

std::uint32_t next_kept_tic_number(std::uint32_t number) {
  return number * 1103515245u + 12345u;
}

std::string free_kept_tic_name(platform::Disk& disk, const std::string& dir, std::uint32_t number,
                               const std::string& extension) {
  // The loop only ends when a name is free; it has no other exit.
  for (;; number = next_kept_tic_number(number)) {
    if (number == 0) continue;
    std::string name = kept_tic_name(dir, number, extension);
    if (!disk.exists(name)) return name;
  }
}

std::string draw_kept_tic_name(platform::Disk& disk, platform::Clock& clock, const std::string& dir,
                               const std::string& extension) {
  return free_kept_tic_name(disk, dir, kept_tic_number(clock.now_seconds(), clock.process_clock()),
                            extension);
}

}  // namespace krov
