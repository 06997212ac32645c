#pragma once
// Running the built k-rov binary (or any program) from a test: in a given
// directory, with given arguments and standard input, capturing standard
// output, standard error and the exit status.

#include <string>
#include <vector>

#include "areas/index_record.h"
#include "support/scratch_dir.h"

namespace krov::test {

struct RunResult {
  int exit_status = -1;  // 255 when the program could not run or was killed
  std::string out;       // standard output
  std::string err;       // standard error
};

struct RunOptions {
  std::string input;             // standard input (empty: at end at once)
  std::vector<std::string> env;  // extra environment, "NAME=value"
  // A file size limit (ulimit -f) in blocks of 512 or 1024 bytes, as the
  // shell counts them; 0: none. SIGXFSZ is ignored (which stays so across
  // exec), so a write past the limit fails with EFBIG, as on a full disk,
  // instead of killing the program.
  int file_size_blocks = 0;
};

// `word` quoted for /bin/sh.
std::string shell_quote(const std::string& word);

// Runs `program` with `args` in directory `dir`; `program` is passed as
// argv[0] exactly as given (a relative one is taken from `dir`).
RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the built k-rov as a node runs it: the binary is linked into `dir`
// as "k-rov" (once) and started as "./k-rov", so the program directory is
// `dir`. The link is the only file the helper leaves in `dir`.
RunResult run_krov(const std::string& dir, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// Runs the one test `test_name` ("Suite.DISABLED_Name": left out of the
// normal run) of this test binary in a child process, in `dir`. The test
// is expected to pass there; its output says whether it did.
RunResult run_child_test(const std::string& dir, const std::string& test_name,
                         const RunOptions& options);

// Whether a run_child_test run passed its one test.
bool child_test_passed(const RunResult& child);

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

// A 120-byte record as it stands in PASSTH.BIN, built by hand: the path in
// 80 bytes, the tag in 40, each padded with NULs.
std::string passth_record(const std::string& path, const std::string& tag);

}  // namespace krov::test
