#pragma once
// The real disk and clock for tests that set up files or run code in
// process. One of each for the test program, as main() makes one of each
// for a run.

#include "platform/clock.h"
#include "platform/posix_disk.h"

namespace krov::test {

platform::PosixDisk& real_disk();
platform::SystemClock& real_clock();

}  // namespace krov::test
