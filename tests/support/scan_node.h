#pragma once
// A copy of the scan test node (2:5020/100; area FILES fed by 2:5020/1
// with password SECRET) in a scratch directory, with an empty INBOUND and
// the k-rov binary linked in, for whole runs started by hand or together.

#include <string>
#include <vector>

#include "support/run_krov.h"

namespace krov::test {

class ScanTestNode {
 public:
  ScanTestNode();

  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const { return read_bytes(file(name)); }
  // Creates the directories on the way.
  void write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const;
  // Bare names in `subdir`; none when it does not exist.
  std::vector<std::string> names(const std::string& subdir) const;
  std::string log() const { return read("K-ROV.LOG"); }

  // Runs ./k-rov in the node; safe to call from several threads at once.
  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

  // INBOUND/NEWS.TIC for NEWS.ZIP in area FILES from 2:5020/1, with the
  // CRC of `contents` and the `extra` lines; the file itself is not written.
  void receive_tic(const std::string& contents, const std::string& extra = "") const;

 private:
  ScratchDir root_;
  std::string dir_;
};

}  // namespace krov::test
