#pragma once
// The name under which a received TIC is kept in the TICS directory until
// the toss has forwarded its file: eight upper-case hexadecimal digits of a
// number, then the TIC extension. The file's index record holds the same
// number, which is how the toss finds the TIC again.

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/disk.h"

namespace krov {

// dir + "%08lX" of `number` + extension.
std::string kept_tic_name(const std::string& dir, std::uint32_t number,
                          const std::string& extension);

// The number of a draw: the calendar time in seconds exclusive-or the
// process clock in hundredths of a second.
std::uint32_t kept_tic_number(std::int64_t calendar_seconds, long process_clock);

// The number tried after `number` when its name is taken: the classic linear
// congruential step, which over 32 bits comes to every number in turn. The
// names drawn within one busy second lie side by side; counting up through
// them would cost a look at the disk for each.
std::uint32_t next_kept_tic_number(std::uint32_t number);

// The first name, from `number` on in next_kept_tic_number's order, that
// names no file in `dir` yet; 0 is passed over, as the index reads it as
// "no saved TIC".
std::string free_kept_tic_name(platform::Disk& disk, const std::string& dir, std::uint32_t number,
                               const std::string& extension);

// A kept-TIC name in `dir` that names no file yet, from a draw of the
// clocks. A taken name is followed by free_kept_tic_name's next: the
// process clock moves only every hundredth of a second, and drawing again
// until it moved kept a fast scan waiting on it for every TIC.
std::string draw_kept_tic_name(platform::Disk& disk, platform::Clock& clock, const std::string& dir,
                               const std::string& extension);

}  // namespace krov
