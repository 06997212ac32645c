#pragma once
// Packed DOS dates and times (as directory entries and the file index hold
// them) turned into seconds for comparisons.

#include <cstdint>

namespace krov {

// Seconds from 1 January 1970 00:00 to the packed date and time, counting
// the local clock reading they hold as if it were UTC: no time zone, no
// daylight saving. Out-of-range fields (month 0 or 13, day 0, minute 63)
// carry over into the next larger unit instead of being refused.
std::int64_t dos_time_to_seconds(std::uint16_t date, std::uint16_t time);

// dos_time_to_seconds(date1, time1) - dos_time_to_seconds(date2, time2).
std::int64_t dos_time_diff(std::uint16_t date1, std::uint16_t time1, std::uint16_t date2,
                           std::uint16_t time2);

}  // namespace krov
