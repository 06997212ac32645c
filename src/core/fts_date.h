#pragma once
// The FidoNet date text of stored messages, "05 Jan 00  07:08:09": day,
// English month abbreviation, two-digit year, two blanks, time. Also used
// for the run's start and finish lines and for dates written into TICs.

#include <string>

#include "platform/clock.h"

namespace krov {

// Always 19 characters, so that with its NUL it fills a 20-byte field.
std::string fts_date_string(const platform::LocalTime& time);

// The same for the current local time.
std::string fts_date_string(platform::Clock& clock);

}  // namespace krov
