#include "core/file_mask.h"

#include "core/ascii_case.h"
#include "platform/file.h"

namespace krov {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The form in which names and masks are compared: cut to the width, with
// a '.' appended when there is none. A view, as this runs for every entry
// of long lists.
class Comparable {
 public:
  explicit Comparable(std::string_view text)
      : text_(text.substr(0, kMaskWidth)), dot_(text_.find('.') == std::string_view::npos) {}
  std::size_t size() const { return text_.size() + (dot_ ? 1 : 0); }
  char operator[](std::size_t i) const { return i < text_.size() ? text_[i] : '.'; }

 private:
  std::string_view text_;
  bool dot_;
};

bool char_matches(char mask_char, char name_char) {
  if (mask_char == '?') return true;
  if (mask_char == '%') return name_char >= '0' && name_char <= '9';
  return ascii_upper(mask_char) == ascii_upper(name_char);
}

// Glob match with backtracking to the last '*' only: every '*' may take any
// run, and since the other mask characters each take exactly one name
// character, retrying from the latest '*' finds a match whenever one exists.
// That keeps the cost at O(name x mask) even for masks full of '*'.
bool glob_match(const Comparable& name, const Comparable& mask) {
  std::size_t n = 0, m = 0;
  std::size_t star = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (m < mask.size() && char_matches(mask[m], name[n])) {
      ++m;
      ++n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool match_mask(std::string_view name, std::string_view mask) {
  if (name.empty() || mask.empty()) return false;
  return glob_match(Comparable(name), Comparable(mask));
}

bool is_excluded(std::string_view name, std::string_view mask_list) {
  if (name.empty()) return false;
  bool excluded = false;
  std::size_t pos = 0;
  while (pos < mask_list.size()) {
    while (pos < mask_list.size() && is_blank(mask_list[pos])) ++pos;
    std::size_t end = pos;
    while (end < mask_list.size() && !is_blank(mask_list[end])) ++end;
    std::string_view mask = mask_list.substr(pos, end - pos);
    pos = end;
    if (mask.empty()) continue;
    const bool negative = mask.front() == '!';
    if (negative) mask.remove_prefix(1);
    if (match_mask(name, mask)) excluded = !negative;
  }
  return excluded;
}

std::string read_list_file(platform::Disk& disk, const std::string& directory,
                           const std::string& name) {
  platform::File file;
  if (!file.open(disk, directory + name, platform::OpenMode::read, platform::Share::deny_none))
    return {};
  std::string text(kListFileWidth, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    long got = file.read(text.data() + filled, text.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  // The list is text: a NUL byte ends it, as it would end any C string
  // the list is handed on as.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == ',') c = ' ';
  return text;
}

}  // namespace krov
