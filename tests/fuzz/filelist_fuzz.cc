// A FILES.BBS as other tools and sysops leave it. The input is a format
// line, a line of comment characters, then the list. Every entry stays
// within its widths. With one of the usual formats (a format line that is
// a digit picks one), a list K-Rov wrote reads back with the same files in
// the same order: rewriting loses none and invents none. (Descriptions may
// change on the way, as the layout prescribes: a word wider than a line is
// broken in two, and one with no letter is read as columns.) Any
// other format line is used as the FileListFormat as it stands and only
// has to do no harm: a format that runs name and description together
// cannot be read back.

#include <functional>
#include <vector>

#include "filelist/filelist_text.h"
#include "fuzz/fuzz_support.h"

using krov::fuzz::check;

namespace {

krov::ListedFileFacts facts(const std::string& name) {
  std::size_t hash = std::hash<std::string>{}(name);
  if (hash % 3 == 0) return {};
  return {static_cast<std::int64_t>(hash % 100000), static_cast<std::uint16_t>(hash)};
}

// Layouts in which the name, never cut, is followed by a blank.
const char* const usual_formats[] = {"~N ~D",          "~19N ~D",        "~19N ~08S ~D",
                                     "~N ~S ~40D",     "~N ~999D",       "~19N ~10S ~255D",
                                     "~20N ~S ~60D",   "~19N~09S  ~D",    "~19N ~999D",
                                     "~N  ~D"};

// The names of the files, in list order; FILES.BBS itself is never listed.
std::vector<std::string> files_of(const krov::FilelistEntries& entries) {
  std::vector<std::string> names;
  for (const krov::FilelistEntry& entry : entries)
    if (!entry.comment && !krov::is_files_bbs_entry(entry)) names.push_back(entry.name);
  return names;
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
  krov::FilelistEntries reread = krov::parse_filelist(written, comment_chars, facts);
  check(files_of(reread) == files_of(entries), "a written list reads back with other files");
  return 0;
}
