// A FILES.BBS as other tools and sysops leave it. The input is a format
// line, a line of comment characters, then the list. Every entry stays
// within its widths. With one of the usual formats (a format line that is
// a digit picks one) a list K-Rov wrote is written again the same way:
// rewriting a list never makes it drift. Any other format line is used as
// the FileListFormat as it stands, and only has to do no harm: a format
// that runs name and description together cannot be read back.

#include <functional>

#include "filelist/filelist_text.h"
#include "fuzz/fuzz_support.h"

using krov::fuzz::check;

namespace {

krov::ListedFileFacts facts(const std::string& name) {
  std::size_t hash = std::hash<std::string>{}(name);
  if (hash % 3 == 0) return {};
  return {static_cast<std::int64_t>(hash % 100000), static_cast<std::uint16_t>(hash)};
}

// Layouts in which the name is followed by a blank.
const char* const usual_formats[] = {"~N ~D",         "~12N ~D",       "~12N ~8S ~D",
                                     "~N ~S ~40D",    "~N ~999D",      "~19N ~10S ~255D",
                                     "~15N ~S ~60D",  "~13N~9S  ~D",   "~12N ~999D",
                                     "~N  ~D"};

bool has_line_longer_than(std::string_view text, std::size_t width) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end - start > width) return true;
    start = end + 2;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = krov::fuzz::as_text(data, size);
  std::string_view format = krov::fuzz::take_line(rest);
  const bool usual = format.size() == 1 && format[0] >= '0' && format[0] <= '9';
  if (usual) format = usual_formats[format[0] - '0'];
  const std::string_view comment_chars = krov::fuzz::take_line(rest);

  krov::FilelistEntries entries = krov::parse_filelist(rest, comment_chars, facts);
  for (const krov::FilelistEntry& entry : entries) {
    if (entry.comment) continue;
    check(entry.name.size() <= krov::kListNameWidth, "a name longer than its width");
    check(entry.description.size() <= krov::kListDescriptionWidth, "a description too long");
  }
  krov::drop_duplicate_entries(entries);
  int illegal = 0;
  const std::string written = krov::format_filelist(entries, format, "", illegal);
  if (!usual) return 0;
  check(illegal == 0, "a usual format printed illegally");
  // A description word too long for any line is printed whole, and the
  // reader cuts lines beyond its width: such a word comes back split.
  if (has_line_longer_than(written, krov::kListLineWidth)) return 0;

  krov::FilelistEntries reread = krov::parse_filelist(written, comment_chars, facts);
  krov::drop_duplicate_entries(reread);
  const std::string rewritten = krov::format_filelist(reread, format, "", illegal);
  check(written == rewritten, "a written list is written differently the second time");
  return 0;
}
