#include <string>
#include <vector>

#include "app/driver.h"
#include "platform/clock.h"
#include "platform/posix_disk.h"

int main(int argc, char** argv) {
  platform::SystemClock clock;  // first: the process clock counts from here
  platform::PosixDisk disk;
  return krov::run_krov(std::vector<std::string>(argv, argv + argc), disk, clock);
}
