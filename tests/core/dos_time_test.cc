/*
 * Checks dos_time_to_seconds, which turns a packed DOS date and time into seconds since 1970,
 * reading the clock as UTC. Out-of-range fields are carried into the next unit instead of being
 * rejected.
 */
#include "core/dos_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace krov {
namespace {

// Packs as DOS does: years since 1980 in bits 15-9, month in 8-5, day in 4-0; so 0x2821 is year
// 20, month 1, day 1, that is 2000-01-01.
constexpr std::uint16_t pack_date(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Hour goes in bits 15-11, minute in 10-5 and halved seconds in 4-0, so odd seconds cannot be
// stored and pack_time(23, 59, 58) keeps 29 there.
constexpr std::uint16_t pack_time(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

TEST(DosTime, ToSecondsCountsTheClockReadingAsUtc) {
  struct Case {
    std::uint16_t date, time;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {0x2821, 0, 946684800},                                          // 2000-01-01 00:00
      {pack_date(1980, 1, 1), 0, 315532800},                           // the DOS epoch
      {pack_date(2000, 2, 29), pack_time(12, 0, 0), 951825600},        // leap day
      {pack_date(2024, 12, 31), pack_time(23, 59, 58), 1735689598},
      {pack_date(2100, 3, 1), 0, 4107542400},                          // 2100 is no leap year
      {0xFFFF, 0xFFFF, 4362710642},  // month 15 of 2107, hour 31: 2108-03-31 + 31:63:62
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_time_to_seconds(c.date, c.time), c.seconds)
        << std::hex << "date " << c.date << " time " << c.time;
}

TEST(DosTime, OutOfRangeFieldsCarryOver) {
  // Month 13 of 1999 is January 2000; day 0 of March is the last day of
  // February; minute 63 and second 62 run into the next hour.
  EXPECT_EQ(dos_time_to_seconds(pack_date(1999, 13, 1), 0), 946684800);
  EXPECT_EQ(dos_time_to_seconds(pack_date(2000, 3, 0), 0),
            dos_time_to_seconds(pack_date(2000, 2, 29), 0));
  EXPECT_EQ(dos_time_to_seconds(pack_date(2000, 0, 1), 0),
            dos_time_to_seconds(pack_date(1999, 12, 1), 0));
  // Minute 63 and a raw second field of 31, meaning 62 seconds, add 63 * 60 + 62 to midnight.
  EXPECT_EQ(dos_time_to_seconds(0x2821, static_cast<std::uint16_t>(63 << 5 | 31)),
            946684800 + 63 * 60 + 62);
}

TEST(DosTime, SecondsOfTwoStampsDifferByTheirDistance) {
  const std::uint16_t day1 = pack_date(2020, 6, 1), day8 = pack_date(2020, 6, 8);
  auto seconds = [](std::uint16_t date, std::uint16_t time) {
    return dos_time_to_seconds(date, time);
  };
  // A week is 604800 seconds; the sign follows the order of subtraction, and two seconds on the
  // later stamp widen the gap to 604802.
  EXPECT_EQ(seconds(day8, 0) - seconds(day1, 0), 604800);
  EXPECT_EQ(seconds(day1, 0) - seconds(day8, pack_time(0, 0, 2)), -604802);
  EXPECT_EQ(seconds(day1, pack_time(1, 2, 4)) - seconds(day1, pack_time(1, 2, 4)), 0);
}

}  // namespace
}  // namespace krov
