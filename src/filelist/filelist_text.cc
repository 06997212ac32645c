#include "filelist/filelist_text.h"

#include <unordered_map>

#include "core/ascii_case.h"
#include "core/file_mask.h"

namespace krov {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr char kDosEndOfFile = '\x1a';

// A character that may open a description.
bool starts_description(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xfe) ||
         c == '(' || c == '{';
}

// Where the description begins in the text after the name: at the word that
// holds its first letter. "(Lost" words (what some tools print for a missing
// file) are columns, not description. The end of the text when none.
std::size_t description_start(std::string_view rest) {
  std::size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && rest[pos] == ' ') ++pos;
    const std::size_t word_start = pos;
    while (pos < rest.size() && rest[pos] != ' ') ++pos;
    const std::string_view word = rest.substr(word_start, pos - word_start);
    if (word.empty() || word.starts_with("(Lost")) continue;
    for (char c : word)
      if (starts_description(static_cast<unsigned char>(c))) return word_start;
  }
  return rest.size();
}

// One physical line as the reader sees it: cut to the line width and at a
// CR, tabs as blanks, no trailing blanks.
std::string clean_line(std::string_view raw) {
  raw = raw.substr(0, kListLineWidth);
  raw = raw.substr(0, raw.find('\r'));
  std::string line(raw);
  for (char& c : line)
    if (c == '\t') c = ' ';
  const std::size_t last = line.find_last_not_of(' ');
  line.resize(last == std::string::npos ? 0 : last + 1);
  return line;
}

class ListReader {
 public:
  ListReader(std::string_view comment_chars, const ListedFileLookup& facts)
      : comment_chars_(comment_chars), facts_(facts) {}

  void take_line(const std::string& line) {
    if (line.empty()) {
      close_description();
      entries_.push_back(FilelistEntry::comment_line(""));
      continuation_allowed_ = true;
      return;
    }
    const unsigned char first = static_cast<unsigned char>(line[0]);
    const bool comment = comment_chars_.find(line[0]) != std::string_view::npos;
    if (!continuation_allowed_) {
      // After a line that failed as a file entry only a good one is taken;
      // a comment line is none, even when it starts with a name character.
      if (!comment && is_list_name_char(first)) take_entry_line(line);
      return;
    }
    if (comment) {
      close_description();
      entries_.push_back(FilelistEntry::comment_line(line));
    } else if (is_list_name_char(first)) {
      close_description();
      take_entry_line(line);
    } else {
      take_continuation(line);
    }
  }

  FilelistEntries finish() {
    close_description();
    return std::move(entries_);
  }

 private:
  void close_description() {
    if (current_ == kNone || !pending_) return;
    entries_[current_].description = accumulator_;
    pending_ = false;
  }

  void take_entry_line(const std::string& line) {
    std::size_t name_end = 0;
    while (name_end < line.size() && is_list_name_char(static_cast<unsigned char>(line[name_end])))
      ++name_end;
    if (name_end < line.size() && line[name_end] != ' ') {
      // Not a name: the line goes, and with it what follows it until an
      // empty line or the next good entry, which nothing may join.
      continuation_allowed_ = false;
      current_ = kNone;
      return;
    }
    const std::string name = line.substr(0, name_end);
    const ListedFileFacts facts = facts_(name);
    FilelistEntry entry;
    entry.name = name.substr(0, kListNameWidth);
    entry.size = facts.size;
    entry.date = facts.date;
    const std::string_view rest = std::string_view(line).substr(name_end);
    const std::size_t start = description_start(rest);
    entry.columns = std::string(rest.substr(0, start));
    accumulator_.assign(rest.substr(start));
    entries_.push_back(std::move(entry));
    current_ = entries_.size() - 1;
    pending_ = true;
    continuation_allowed_ = true;
  }

  void take_continuation(const std::string& line) {
    const std::size_t text_start = line.find_first_not_of(' ');
    if (current_ == kNone || text_start == std::string::npos) return;
    const std::string_view text = std::string_view(line).substr(text_start);
    if (accumulator_.size() + 1 + text.size() >= kListDescriptionWidth) return;
    accumulator_ += ' ';
    accumulator_.append(text);
    pending_ = true;
  }

  std::string_view comment_chars_;
  const ListedFileLookup& facts_;
  FilelistEntries entries_;
  std::string accumulator_;
  std::size_t current_ = kNone;  // the file entry continuation lines extend
  bool pending_ = false;         // the accumulator holds more than the entry
  bool continuation_allowed_ = true;
};

}  // namespace

bool is_list_name_char(unsigned char c) {
  if (!((c >= 0x21 && c <= 0x5a) || (c >= 0x5f && c <= 0x7e))) return false;
  return std::string_view("*?;,=+<>|/[]\\\"").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

FilelistEntries parse_filelist(std::string_view text, std::string_view comment_chars,
                               const ListedFileLookup& facts) {
  // A DOS editor's end-of-file mark is no line of the list.
  while (!text.empty() && text.back() == kDosEndOfFile) text.remove_suffix(1);
  ListReader reader(comment_chars, facts);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    reader.take_line(clean_line(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return reader.finish();
}

bool is_files_bbs_entry(const FilelistEntry& entry) {
  return !entry.comment && equals_ignoring_case(entry.name, kFilesBbs);
}

std::string format_filelist(const FilelistEntries& entries, std::string_view format,
                            std::string_view drop_mask, int& illegal_entries) {
  std::string out;
  int description_width = 0;
  illegal_entries = 0;
  for (const FilelistEntry& entry : entries) {
    if (is_files_bbs_entry(entry)) continue;
    if (!entry.comment && !drop_mask.empty() && match_mask(entry.name, drop_mask)) continue;
    if (!filelist_write_entry(format, entry, description_width, out)) ++illegal_entries;
  }
  return out;
}

void drop_duplicate_entries(FilelistEntries& entries) {
  // The survivor of each name: the first entry with a description, else the
  // last one of the name.
  std::unordered_map<std::string, std::size_t> survivor;
  survivor.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].comment) continue;
    auto [it, inserted] = survivor.try_emplace(upper_case(entries[i].name), i);
    if (!inserted && entries[it->second].description.empty()) it->second = i;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].comment && survivor.at(upper_case(entries[i].name)) != i) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

std::string listed_description(const FilelistEntries& entries, std::string_view name) {
  for (const FilelistEntry& entry : entries)
    if (!entry.comment && equals_ignoring_case(entry.name, name))
      return entry.description.substr(0, kLookupDescriptionWidth);
  return {};
}

}  // namespace krov
