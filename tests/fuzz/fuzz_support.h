#pragma once
// What the fuzz targets share: a scratch directory of their own, input
// bytes turned into a file there, a log that says nothing, and a check
// that stops the run with a finding when an invariant does not hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/log.h"
#include "platform/clock.h"
#include "platform/posix_disk.h"

namespace krov::fuzz {

// A directory made once per process, removed at its exit; the current
// directory is moved into it, so relative names stay inside.
const std::string& scratch_dir();

// Writes `bytes` to `name` in the scratch directory; the full path.
std::string write_scratch_file(const std::string& name, std::string_view bytes);

// The real disk and clock, one of each for the process.
platform::PosixDisk& disk();
platform::SystemClock& clock();

// A log whose console and standard output go nowhere and that has no file.
Log& quiet_log();

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits off the text up to the first '\n' (dropped) from `rest`.
std::string_view take_line(std::string_view& rest);

// Aborts with the message when `holds` is false: libFuzzer keeps the input.
void check(bool holds, const char* what);

}  // namespace krov::fuzz
