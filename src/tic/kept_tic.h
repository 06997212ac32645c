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

// A kept-TIC name in `dir` that names no file yet. Draws from the clocks
// until the name is free; 0 is never drawn, as the index reads it as "no
// saved TIC".
std::string draw_kept_tic_name(const std::string& dir, const std::string& extension);

}  // namespace krov
