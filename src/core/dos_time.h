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

}  // namespace krov
