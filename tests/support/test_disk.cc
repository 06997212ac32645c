/*
 * Gives every caller the same disk and clock, built on first use as function-local statics.
 */
#include "support/test_disk.h"

namespace krov::test {

platform::PosixDisk& real_disk() {
  static platform::PosixDisk disk;
  return disk;
}

platform::SystemClock& real_clock() {
  static platform::SystemClock clock;
  return clock;
}

}  // namespace krov::test
