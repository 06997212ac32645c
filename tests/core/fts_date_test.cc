/*
 * Checks fts_date_string, which renders a local time as a 19-character stamp: two-digit day,
 * three-letter month, two-digit year, two blanks, then hours, minutes and seconds.
 */
#include "core/fts_date.h"

#include <gtest/gtest.h>
#include "support/test_disk.h"

namespace krov {
namespace {

platform::LocalTime at(int year, int month, int day, int hour, int minute, int second) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// The year keeps only its last two digits, so 2000 and 2100 both print 00.
TEST(FtsDateString, FormatsDayMonthTwoDigitYearAndTime) {
  struct Case {
    platform::LocalTime time;
    const char* expected;
  } cases[] = {
      {at(2000, 1, 5, 7, 8, 9), "05 Jan 00  07:08:09"},
      {at(1999, 12, 31, 23, 59, 58), "31 Dec 99  23:59:58"},
      {at(2026, 6, 15, 0, 0, 0), "15 Jun 26  00:00:00"},
      {at(2100, 3, 1, 12, 30, 0), "01 Mar 00  12:30:00"},
  };
  for (const Case& c : cases) {
    std::string text = fts_date_string(c.time);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.size(), 19u);
  }
}

// The clock may tick between the reads, so the stamp must equal the one for the second before or
// the one for the second after.
TEST(FtsDateString, NowIsTheCurrentLocalTime) {
  std::int64_t before = krov::test::real_clock().now_seconds();
  std::string text = fts_date_string(krov::test::real_clock());
  std::int64_t after = krov::test::real_clock().now_seconds();
  std::string first = fts_date_string(platform::local_time(before));
  std::string last = fts_date_string(platform::local_time(after));
  EXPECT_TRUE(text == first || text == last) << text;
}

}  // namespace
}  // namespace krov
