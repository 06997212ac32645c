#pragma once
// REPORT.TMP, the running report of one request: a text file, so every
// "\n" written becomes CR LF on disk. Its lines echo request lines and
// area tags, so each '~' is written to come out of the expander as itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace krov {

inline constexpr const char* report_file_name = "REPORT.TMP";

class ReportFile {
 public:
  // Creates the file empty (an existing one is truncated). False when it
  // cannot be created; writes are then dropped.
  bool create(platform::Disk& disk, const std::string& path);
  bool is_open() const { return file_.is_open(); }
  // False once a write failed: the report lacks a part.
  bool whole() const { return whole_; }
  void write(std::string_view text);
  // Bytes on disk so far.
  std::int64_t size() const;
  void close() { file_.close(); }

 private:
  platform::File file_;
  bool whole_ = true;
};

}  // namespace krov
