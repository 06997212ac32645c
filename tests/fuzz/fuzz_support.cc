/*
 * Gives the fuzz targets one scratch directory, disk, clock and quiet log per process, each made
 * on first use, plus a line splitter and a check that aborts. write_scratch_file goes through
 * scratch_dir, so the first file a target writes also creates the directory and moves the current
 * directory into it.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace krov::fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "krov-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; without a directory no target can run, so failure
    // aborts.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
    fs::current_path(path);
  }
  // Runs at static destruction: it leaves the directory before removing it, and ignores errors
  // there.
  ~Scratch() {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& scratch_dir() {
  static Scratch scratch;
  return scratch.path;
}

std::string write_scratch_file(const std::string& name, std::string_view bytes) {
  std::string path = scratch_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) check(false, "cannot write the scratch file");
  return path;
}

platform::PosixDisk& disk() {
  static platform::PosixDisk the_disk;
  return the_disk;
}

platform::SystemClock& clock() {
  static platform::SystemClock the_clock;
  return the_clock;
}

Log& quiet_log() {
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  static Log log = [] {
    Log made;
    made.set_streams(nowhere, nowhere);
    return made;
  }();
  return log;
}

// For "ab\ncd" this returns "ab" and leaves "cd"; with no '\n' it returns all of rest and leaves
// it empty.
std::string_view take_line(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return line;
}

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace krov::fuzz
