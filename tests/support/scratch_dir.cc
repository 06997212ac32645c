/*
 * Creates a directory with a random name, trying up to 100 names, and removes the whole tree on
 * destruction, ignoring errors. path_ has no trailing '/' and dir_ has one; file, write_file and
 * read_file build their names on dir_.
 */
#include "support/scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace krov::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "krov-test-" << std::hex << random() << random();
    fs::path candidate =
        (parent.empty() ? fs::temp_directory_path() : fs::path(parent)) / name.str();
    std::error_code error;
    // Because an error_code is passed, a taken name or a failure just returns false. The loop then
    // tries another name instead of throwing.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      dir_ = path_ + "/";
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  fs::remove_all(path_, error);
}

void ScratchDir::write_file(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string ScratchDir::read_file(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace krov::test
