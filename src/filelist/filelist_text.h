#pragma once
// A file list in memory: the text of a list read into entries, and the
// entries printed back. No disk access here; the file layer
// (filelist/filelist.h) supplies the text, the sizes and dates of the
// listed files, and writes the result.
//
// Reading keeps what other tools wrote as far as it is understood:
// - a file entry line starts with a name character and its name is name
//   characters up to a blank; the description starts with the first word
//   holding a letter, a byte 0x80-0xFE, '(' or '{' (words starting "(Lost"
//   are passed over); what stands before it (sizes, dates, counters) is
//   kept as the columns text and not printed again;
// - lines starting with a blank, '|', '+' or another character that is no
//   name character continue the description of the last file entry, joined
//   with one blank;
// - lines starting with a comment character, and empty lines, are kept in
//   place as comment entries;
// - a line whose name holds a character that is no name character is
//   dropped, and so are the comment and continuation lines after it up to
//   the next empty line or file entry line.
//
// Every pass is linear in the length of the list.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/filelist_format.h"

namespace krov {

inline constexpr std::size_t kListLineWidth = 599;      // longer lines are cut
inline constexpr std::size_t kListNameWidth = 19;
inline constexpr std::size_t kListDescriptionWidth = 3990;  // joined lines stay below
inline constexpr std::size_t kLookupDescriptionWidth = 248;

// Never written back to a list, whatever the list itself is called.
inline constexpr const char* kFilesBbs = "FILES.BBS";

using FilelistEntries = std::vector<FilelistEntry>;

// What the directory says about a listed file: size 0 and date 0 when it
// holds no such file.
struct ListedFileFacts {
  std::int64_t size = 0;
  std::uint16_t date = 0;
};
using ListedFileLookup = std::function<ListedFileFacts(const std::string& name)>;

// "!" to "Z" and "_" to "~", except *?;,=+<>|/[]\".
bool is_list_name_char(unsigned char c);

// The entries of a list's text. `comment_chars` are the characters that
// start a comment line (the FilelistComments setting); `facts` gives each
// listed file's size and date.
FilelistEntries parse_filelist(std::string_view text, std::string_view comment_chars,
                               const ListedFileLookup& facts);

// Whether the entry is one the lists never carry again: a file entry named
// FILES.BBS (any letter case).
bool is_files_bbs_entry(const FilelistEntry& entry);

// The text of the list, every line ending with CR LF. File entries named
// FILES.BBS, and those whose name matches `drop_mask` when it is not empty,
// are left out. `illegal_entries` counts the entries printed with an
// illegal format.
std::string format_filelist(const FilelistEntries& entries, std::string_view format,
                            std::string_view drop_mask, int& illegal_entries);

// Leaves one file entry of each name (letter case ignored): the first one
// with a description, or the last one when none has any.
void drop_duplicate_entries(FilelistEntries& entries);

// The description of the first file entry of that name (letter case
// ignored), cut to 248 characters; empty when the name is not listed.
std::string listed_description(const FilelistEntries& entries, std::string_view name);

}  // namespace krov
