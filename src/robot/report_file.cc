#include "robot/report_file.h"

#include "core/crlf.h"

#include "netmail/template.h"

namespace krov {

bool ReportFile::create(platform::Disk& disk, const std::string& path) {
  file_.close();
  return file_.open(disk, path, platform::OpenMode::write, platform::Share::deny_write);
}

void ReportFile::write(std::string_view text) {
  if (!file_.is_open()) return;
  // A line lost here shortens the reply; the reply still goes with the rest.
  static_cast<void>(file_.write(with_crlf(literal_text(text))));
}

std::int64_t ReportFile::size() const { return file_.is_open() ? file_.size() : -1; }

}  // namespace krov
