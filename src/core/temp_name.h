#pragma once
// Temporary file names "KRccnnnn.ext" for TICs and delayed records.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace krov {

// The run-wide draw counter; RunState owns the one instance of a run.
struct TempNames {
  std::uint16_t counter = 0;  // raised by one on every draw, wraps at 65536
  // Added to the calendar time the generator is seeded with. Two runs in
  // the same second and the same hundredth of their process clock would
  // otherwise draw the same names, and a mailer whose inbound still holds
  // the first run's TIC takes the second run's for one it has. A run sets
  // it to its process id; the names keep their form and length.
  std::int64_t seed_offset = 0;
};

// A fresh name without directory: "KR", the low byte of the process clock
// as two hex digits, a pseudo-random number plus the counter as at least
// four hex digits, then `extension` (with its dot). Names are not tested
// against the disk: callers draw again while the name is taken.
std::string temp_name(TempNames& names, platform::Clock& clock, std::string_view extension);

// The name temp_name gives for these clock readings and the counter value
// after its raise.
std::string format_temp_name(std::int64_t calendar_seconds, long process_clock,
                             std::uint16_t counter, std::string_view extension);

// The name a file is written or moved under before it takes `name`: a dot
// first, so that mailers do not send it, and ".$$$" last. One that a run
// cut off left behind matches kUnfinishedPattern and is cleared by the
// next run.
std::string unfinished_name(std::string_view name);
inline constexpr const char* kUnfinishedPattern = ".*.$$$";

}  // namespace krov
