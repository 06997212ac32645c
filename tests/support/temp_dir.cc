/*
 * Makes a randomly named directory under the system temporary directory, trying up to 100 names,
 * and removes it with its contents on destruction. Reads and writes append names to path_, which
 * ends with '/'.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace krov::testing {

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto dir = base / ("krov-test-" + std::to_string(random()));
    // Without an error_code this returns false when the name exists, which leads to a retry. On
    // other failures it throws.
    if (std::filesystem::create_directory(dir)) {
      path_ = dir.string() + "/";
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write_file(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + name, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path_ + name);
}

std::string TempDir::read_file(const std::string& name) const {
  std::ifstream in(path_ + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace krov::testing
