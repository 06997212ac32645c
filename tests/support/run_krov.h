#pragma once
// Running the built k-rov binary (or any program) from a test: in a given
// directory, with given arguments and standard input, capturing standard
// output, standard error and the exit status.

#include <string>
#include <vector>

#include "areas/index_record.h"

namespace krov::test {

// A fresh, empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }  // no trailing '/'
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int exit_status = -1;  // 255 when the program could not run or was killed
  std::string out;       // standard output
  std::string err;       // standard error
};

struct RunOptions {
  std::string input;             // standard input (empty: at end at once)
  std::vector<std::string> env;  // extra environment, "NAME=value"
};

// Runs `program` with `args` in directory `dir`; `program` is passed as
// argv[0] exactly as given (a relative one is taken from `dir`).
RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the built k-rov as a node runs it: the binary is linked into `dir`
// as "k-rov" (once) and started as "./k-rov", so the program directory is
// `dir`. The link is the only file the helper leaves in `dir`.
RunResult run_krov(const std::string& dir, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// The whole content of a file as bytes; empty when it cannot be read.
std::string read_bytes(const std::string& path);

// Creates or replaces a file with exactly these bytes.
void write_bytes(const std::string& path, const std::string& bytes);

// Bare names of the entries of `dir`, sorted.
std::vector<std::string> list_names(const std::string& dir);

// The lines of a text that K-Rov wrote with CR LF, without their ends.
std::vector<std::string> crlf_lines(const std::string& text);

// The whole records of K-ROV.BIN's bytes, in file order.
std::vector<IndexRecord> index_records(const std::string& bytes);

}  // namespace krov::test
