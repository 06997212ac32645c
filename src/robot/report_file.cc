#include "robot/report_file.h"

#include "core/crlf.h"

#include "netmail/template.h"

namespace krov {

bool ReportFile::create(platform::Disk& disk, const std::string& path) {
  file_.close();
  whole_ = true;
  return file_.open(disk, path, platform::OpenMode::write, platform::Share::deny_write);
}

void ReportFile::write(std::string_view text) {
  if (!file_.is_open()) return;
  // The owner looks at whole() before it sends the report.
  if (!file_.write(with_crlf(literal_text(text)))) whole_ = false;
}

std::int64_t ReportFile::size() const { return file_.is_open() ? file_.size() : -1; }

}  // namespace krov
