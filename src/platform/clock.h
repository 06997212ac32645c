#pragma once
// Time: the clock as a value (the calendar clock, the process clock,
// sleeping), and the pure conversions to local time and DOS packed dates.

#include <chrono>
#include <cstdint>

namespace platform {

// What K-Rov asks of the clock. The run holds one and hands it to the code
// that reads the time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch.
  virtual std::int64_t now_seconds() = 0;
  // Hundredths of a second since the clock was made (the process start).
  virtual long process_clock() = 0;
  virtual void sleep_ms(int milliseconds) = 0;
};

// The system's clock; make it as the process starts.
class SystemClock : public Clock {
 public:
  std::int64_t now_seconds() override;
  long process_clock() override;
  void sleep_ms(int milliseconds) override;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Reads TZ; call once at start-up.
void init_timezone();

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

}  // namespace platform
