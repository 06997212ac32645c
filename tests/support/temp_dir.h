#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.

#include <string>

namespace krov::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending with '/'.
  const std::string& path() const { return path_; }
  // Writes `content` to path() + name (a relative name, may hold '/').
  void write_file(const std::string& name, const std::string& content) const;
  // The contents of path() + name; empty when it cannot be read.
  std::string read_file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace krov::testing
