#pragma once
// Whole node directories for the tests that run the real binary: copying a
// fixture node, taking a picture of a tree to compare before and after a
// run, and a small file system of its own for disk-full cases.

#include <cstddef>
#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace krov::test {

// Copies the directory `from` with everything in it into `to` (which may
// exist already).
void copy_tree(const std::string& from, const std::string& to);

// Every entry under `dir`, by its path relative to `dir`: the bytes of a
// file, "<dir>" for a directory, "<link>" for a symbolic link.
std::map<std::string, std::string> snapshot_tree(const std::string& dir);

// A tmpfs of `bytes` mounted on a fresh directory, unmounted when the
// object goes. Mounting needs root; mounted() tells whether it worked.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return mount_point_.path(); }  // no trailing '/'

 private:
  ScratchDir mount_point_;
  bool mounted_ = false;
};

}  // namespace krov::test
