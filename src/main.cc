#include <string>
#include <vector>

#include "app/driver.h"

int main(int argc, char** argv) {
  return krov::run_krov(std::vector<std::string>(argv, argv + argc));
}
