#pragma once
// A fresh, empty directory under the system's temporary directory, removed
// with everything in it when the object goes.

#include <string>

namespace krov::test {

class ScratchDir {
 public:
  ScratchDir() : ScratchDir(std::string()) {}
  // Under `parent` instead, when it is not empty.
  explicit ScratchDir(const std::string& parent);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }  // no trailing '/'
  // The directory ending with '/', as K-Rov's settings name directories.
  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + name; }
  // Writes `content` to file(name) (a relative name, may hold '/').
  void write_file(const std::string& name, const std::string& content) const;
  // The contents of file(name); empty when it cannot be read.
  std::string read_file(const std::string& name) const;

 private:
  std::string path_;
  std::string dir_;
};

}  // namespace krov::test
