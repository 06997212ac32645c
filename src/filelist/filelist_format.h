#pragma once
// How one entry of a file list (FILES.BBS) is printed: a prefix built from
// the FileListFormat setting, the description wrapped to a width with
// continuation lines indented under it, comment lines as they were read.
//
// FileListFormat codes (the letters in either case):
//   ~S        the size, "%8ld"
//   ~ww S     the size left-aligned, padded and cut to ww (at most 100)
//   ~N        the name at its full length
//   ~ww N     the name left-aligned, padded and cut to ww (at most 100)
//   ~D, ~ww D ends the prefix; sets the description width (none: 79 less
//             the prefix length; 999: no wrapping; at most 255 otherwise)
//   ~x        any other character: dropped
// A width is two or three digits; 255 and more count as 255, but 999 stays.
// A single width digit or a '~' without a code makes the format illegal.

#include <cstdint>
#include <string>
#include <string_view>

namespace krov {

// Printed in place of the name of an entry that has a size but no name.
inline constexpr const char* kNamelessEntry = "*********";
// A ~D width that turns wrapping off.
inline constexpr int kUnwrappedWidth = 999;

struct FilelistEntry {
  // A comment line (empty lines included): printed as `description` holds it.
  bool comment = false;
  std::string name;          // at most 19 characters, as listed
  std::int64_t size = 0;     // bytes
  std::uint16_t date = 0;    // packed DOS date; kept, not printed
  std::string description;   // lines read from the list joined with blanks
  std::string columns;       // what stood between name and description; never printed

  static FilelistEntry comment_line(std::string text) {
    FilelistEntry entry;
    entry.comment = true;
    entry.description = std::move(text);
    return entry;
  }
};

struct FilelistPrefix {
  std::string text;
  bool legal = true;
  bool has_width_code = false;  // the format reached a ~D
  int description_width = 0;    // from ~D: 0 none given, 999 no wrapping
};

// The prefix of one entry. For an illegal format the prefix is the text
// built before the offending code and no ~D is taken.
FilelistPrefix filelist_prefix(std::string_view format, std::string_view name,
                               std::int64_t size);

// Appends the lines of one entry to `out`, each ending with CR LF.
// `description_width` carries the width from entry to entry of one list:
// an entry whose format has no ~D keeps the width the last one left (0 when
// none was set: then this entry's prefix sets it). Returns false when the
// format is illegal; the entry is printed all the same.
bool filelist_write_entry(std::string_view format, const FilelistEntry& entry,
                          int& description_width, std::string& out);

}  // namespace krov
