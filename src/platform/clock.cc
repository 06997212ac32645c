/*
 * Implements the system clock and the conversions between epoch seconds and local calendar or DOS
 * packed times over the C time library. local_time, utc_offset and to_dos_time all go through
 * local_tm, a single localtime_r call, and from_dos_time goes back through mktime with the zone
 * rules choosing daylight saving. init_timezone calls tzset so that TZ is read before those
 * conversions. The process clock counts from the steady clock point that each SystemClock takes
 * when it is made.
 */
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace platform {
namespace {

struct tm local_tm(std::int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm_value {};
  localtime_r(&t, &tm_value);
  return tm_value;
}

}  // namespace

void init_timezone() { tzset(); }

std::int64_t SystemClock::now_seconds() { return static_cast<std::int64_t>(time(nullptr)); }

LocalTime local_time(std::int64_t seconds) {
  struct tm t = local_tm(seconds);
  LocalTime lt;
  lt.year = t.tm_year + 1900;
  lt.month = t.tm_mon + 1;
  lt.day = t.tm_mday;
  lt.hour = t.tm_hour;
  lt.minute = t.tm_min;
  lt.second = t.tm_sec;
  lt.weekday = t.tm_wday;
  lt.yearday = t.tm_yday;
  return lt;
}

long utc_offset(std::int64_t seconds) { return local_tm(seconds).tm_gmtoff; }

DosDateTime to_dos_time(std::int64_t seconds) {
  struct tm t = local_tm(seconds);
  int year = t.tm_year + 1900;
  DosDateTime dos;
  // The packed year runs from 1980 to 2107; times outside give its ends.
  if (year < 1980) {
    dos.date = (1 << 5) | 1;  // 1 January 1980, 00:00:00
    return dos;
  }
  if (year > 2107) {
    dos.date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    // The seconds field holds halves, so 29 stands for 58 and the upper end is 31 December 2107,
    // 23:59:58.
    dos.time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return dos;
  }
  // For 15 March 2024: (44 << 9) | (3 << 5) | 15 = 22528 + 96 + 15 = 22639.
  dos.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  // A leap second (60) has no packed form; it counts as 58.
  int second = t.tm_sec > 59 ? 59 : t.tm_sec;
  // An odd second is rounded down: 13:45:37 packs 37 / 2 = 18 and reads back as 36.
  dos.time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (second / 2));
  return dos;
}

std::int64_t from_dos_time(DosDateTime dos) {
  struct tm t {};
  t.tm_year = 80 + (dos.date >> 9);
  t.tm_mon = ((dos.date >> 5) & 0x0F) - 1;
  t.tm_mday = dos.date & 0x1F;
  t.tm_hour = dos.time >> 11;
  t.tm_min = (dos.time >> 5) & 0x3F;
  // The packed field counts two-second steps, so it is doubled back here.
  t.tm_sec = (dos.time & 0x1F) * 2;
  t.tm_isdst = -1;  // let the zone rules decide
  return static_cast<std::int64_t>(mktime(&t));
}

long SystemClock::process_clock() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
  // Whole milliseconds are cut to hundredths, so 1234 ms gives 123.
  return static_cast<long>(milliseconds.count() / 10);
}

void SystemClock::sleep_ms(int milliseconds) {
  // Zero or a negative count returns at once without sleeping.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
