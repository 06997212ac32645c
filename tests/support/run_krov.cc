/*
 * Runs programs through the shell by building one command line: change into the directory,
 * optionally set a file size limit, exec the program with any extra environment, and redirect the
 * three standard streams to files in a separate scratch directory that are read back once the
 * command ends. run_krov and run_child_test are run_program with a fixed program; the other
 * functions read and write files and split k-rov's outputs into lines and records.
 */
#include "support/run_krov.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/process.h"

namespace krov::test {

namespace fs = std::filesystem;

// Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string shell_quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// Binary mode, so no line ends are translated.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args, const RunOptions& options) {
  ScratchDir capture;  // outside `dir`, so the run sees only its own files
  const std::string in = capture.file("in"), out = capture.file("out"), err = capture.file("err");
  write_bytes(in, options.input);

  // The && chain keeps a failed cd or ulimit from running the program at all.
  std::string command = "cd " + shell_quote(dir) + " && ";
  if (options.file_size_blocks > 0)
    command += "trap '' XFSZ && ulimit -f " + std::to_string(options.file_size_blocks) + " && ";
  // exec replaces the shell, so the status returned is the program's own.
  command += "exec";
  if (!options.env.empty()) {
    command += " env";
    for (const std::string& setting : options.env) command += " " + shell_quote(setting);
  }
  command += " " + shell_quote(program);
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  command += " <" + shell_quote(in) + " >" + shell_quote(out) + " 2>" + shell_quote(err);

  RunResult result;
  result.exit_status = platform::run_command(command);
  result.out = read_bytes(out);
  result.err = read_bytes(err);
  return result;
}

RunResult run_krov(const std::string& dir, const std::vector<std::string>& args,
                   const RunOptions& options) {
  // symlink_status does not follow the link, so a link already there, even a dangling one, is
  // kept; a missing link, or an error in checking, leads to creating it.
  const fs::path link = fs::path(dir) / "k-rov";
  std::error_code error;
  if (!fs::exists(fs::symlink_status(link, error))) fs::create_symlink(KROV_BINARY, link);
  return run_program(dir, "./k-rov", args, options);
}

RunResult run_child_test(const std::string& dir, const std::string& test_name,
                         const RunOptions& options) {
  // The running test binary's own path, so the child is this same binary.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // Brief output: a few lines, which stay below a small file size limit.
  return run_program(dir, self,
                     {"--gtest_also_run_disabled_tests", "--gtest_brief=1",
                      "--gtest_filter=" + test_name},
                     options);
}

bool child_test_passed(const RunResult& child) {
  return child.exit_status == 0 && child.out.find("[  PASSED  ] 1 test") != std::string::npos;
}

// An unreadable or missing file gives an empty string.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> list_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A trailing CR LF adds no empty line, while inner empty lines stay: "a\r\n\r\nb\r\n" gives "a",
// "", "b". A lone LF stays inside its line.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A trailing partial record is left out: 2.5 records' worth of bytes give 2.
std::vector<IndexRecord> index_records(const std::string& bytes) {
  std::vector<IndexRecord> records;
  for (std::size_t at = 0; at + kIndexRecordSize <= bytes.size(); at += kIndexRecordSize)
    records.push_back(read_index_record(reinterpret_cast<const unsigned char*>(bytes.data()) + at));
  return records;
}

// Each resize pads with NULs and also cuts anything longer, so a 90-byte path keeps only its first
// 80 bytes and a tag keeps at most 40.
std::string passth_record(const std::string& path, const std::string& tag) {
  std::string bytes = path;
  bytes.resize(80, '\0');
  bytes += tag;
  bytes.resize(120, '\0');
  return bytes;
}

}  // namespace krov::test
