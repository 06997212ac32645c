#include "core/dos_time.h"

namespace krov {
namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1-12).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const int shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int64_t dos_time_to_seconds(std::uint16_t date, std::uint16_t time) {
  const int year = 1980 + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  const int second = (time & 0x1F) * 2;

  // Months outside 1-12 roll over into neighbouring years, day 0 is the
  // last day of the month before, as a calendar normalisation would do.
  const int months_since_jan = month - 1;  // -1 .. 14
  const int year_carry = months_since_jan < 0 ? -1 : months_since_jan / 12;
  const int month_in_year = months_since_jan - year_carry * 12 + 1;
  const std::int64_t days = days_from_civil(year + year_carry, month_in_year, 1) + day - 1;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace krov
