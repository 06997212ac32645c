#pragma once
// Time: the calendar clock, local time, DOS packed dates, the process clock.

#include <cstdint>

namespace platform {

// Reads TZ; call once at start-up.
void init_timezone();

std::int64_t now_seconds();

struct LocalTime {
  int year = 0;     // e.g. 2026
  int month = 0;    // 1-12
  int day = 0;      // 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
  int yearday = 0;  // 0-365
};
LocalTime local_time(std::int64_t seconds);

// Seconds east of UTC in force at `seconds`, daylight saving included.
long utc_offset(std::int64_t seconds);

struct DosDateTime {
  std::uint16_t date = 0;  // bits 15-9 year-1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 second/2
};
// Modification times as DOS packs them: local time, two-second steps.
DosDateTime to_dos_time(std::int64_t seconds);
std::int64_t from_dos_time(DosDateTime dos);

// Hundredths of a second since the process started.
long process_clock();

void sleep_ms(int milliseconds);

}  // namespace platform
