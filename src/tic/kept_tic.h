#pragma once
// The name under which a received TIC is kept in the TICS directory until
// the toss has forwarded its file: eight upper-case hexadecimal digits of a
// number, then the TIC extension. The file's index record holds the same
// number, which is how the toss finds the TIC again.

#include <cstdint>
#include <string>

namespace krov {

// dir + "%08lX" of `number` + extension.
std::string kept_tic_name(const std::string& dir, std::uint32_t number,
                          const std::string& extension);

// The number of a draw: the calendar time in seconds exclusive-or the
// process clock in hundredths of a second.
std::uint32_t kept_tic_number(std::int64_t calendar_seconds, long process_clock);

// The first name from `number` on that names no file in `dir` yet, counting
// up and round; 0 is passed over, as the index reads it as "no saved TIC".
std::string free_kept_tic_name(const std::string& dir, std::uint32_t number,
                               const std::string& extension);

// A kept-TIC name in `dir` that names no file yet, from a draw of the
// clocks. A name taken already is followed by the next free number: the
// process clock moves only every hundredth of a second, and drawing again
// until it moved kept a fast scan waiting on it for every TIC.
std::string draw_kept_tic_name(const std::string& dir, const std::string& extension);

}  // namespace krov
