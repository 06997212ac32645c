#include "filelist/filelist_format.h"

#include <algorithm>
#include <cstdio>

#include "core/ascii_case.h"

namespace krov {
namespace {

constexpr int kMaxWidth = 255;
constexpr std::size_t kMaxFieldWidth = 100;  // a padded ~S or ~N field
constexpr int kLineWidth = 79;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int capped_width(int width) {
  if (width == kUnwrappedWidth) return width;
  return std::min(width, kMaxWidth);
}

// Left-aligned, padded with blanks and cut to the width.
std::string padded_field(std::string_view text, int width) {
  const std::size_t field = std::min<std::size_t>(static_cast<std::size_t>(width), kMaxFieldWidth);
  std::string out(text.substr(0, field));
  out.resize(field, ' ');
  return out;
}

std::string right_aligned_size(std::int64_t size) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%8lld", static_cast<long long>(size));
  return buffer;
}

bool only_blanks(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

// Appends the description wrapped to `width` characters per line; every
// line after the first starts with `indent` blanks.
//
// No line of blanks alone is printed: the list reader takes one for an
// empty line of its own, which would then be written back after the entry
// and grow by one on every rewrite. So a blank that would end an empty
// line is dropped, and blanks at the end of the description are not
// printed on a line of their own.
void wrap_description(std::string_view rest, std::size_t width, std::size_t indent,
                      std::string& out) {
  while (true) {
    if (rest.size() <= width) {
      out.append(rest);
      out += "\r\n";
      return;
    }
    std::string_view line;
    const std::size_t blank = rest.substr(0, width).rfind(' ');
    if (blank == 0) {
      rest.remove_prefix(1);
      continue;
    }
    if (blank != std::string_view::npos) {
      line = rest.substr(0, blank);
      rest.remove_prefix(blank + 1);
    } else {
      line = rest.substr(0, width);
      rest.remove_prefix(width);
    }
    out.append(line);
    out += "\r\n";
    if (only_blanks(rest)) return;
    out.append(indent, ' ');
  }
}

}  // namespace

FilelistPrefix filelist_prefix(std::string_view format, std::string_view name,
                               std::int64_t size) {
  FilelistPrefix prefix;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '~') {
      prefix.text += c;
      continue;
    }
    int width = -1;
    std::size_t digits = 0;
    while (digits < 3 && i + digits < format.size() && is_digit(format[i + digits])) ++digits;
    if (digits == 1 || i + digits >= format.size()) {
      prefix.legal = false;
      return prefix;
    }
    if (digits > 0) {
      width = capped_width(std::stoi(std::string(format.substr(i, digits))));
      i += digits;
    }
    switch (ascii_upper(format[i++])) {
      case 'S':
        prefix.text += width < 0 ? right_aligned_size(size)
                                 : padded_field(std::to_string(size), width);
        break;
      case 'N':
        prefix.text += width < 0 ? std::string(name) : padded_field(name, width);
        break;
      case 'D':
        prefix.has_width_code = true;
        prefix.description_width = width < 0 ? 0 : width;
        return prefix;
      default:
        break;  // an unknown code is dropped
    }
  }
  return prefix;
}

bool filelist_write_entry(std::string_view format, const FilelistEntry& entry,
                          int& description_width, std::string& out) {
  if (entry.comment) {
    out += entry.description;
    out += "\r\n";
    return true;
  }
  const FilelistPrefix prefix =
      filelist_prefix(format, entry.name.empty() ? kNamelessEntry : entry.name, entry.size);
  out += prefix.text;
  if (prefix.has_width_code) description_width = prefix.description_width;

  const int prefix_length = static_cast<int>(prefix.text.size());
  if (description_width == 0) description_width = kLineWidth - prefix_length;
  // A prefix of 79 characters or more leaves no room to wrap in: such a
  // description stays on the entry's line, as with ~999D.
  if (description_width == kUnwrappedWidth || description_width <= 0) {
    out += entry.description;
    out += "\r\n";
    return prefix.legal;
  }
  if (entry.description.empty()) {
    out += "\r\n";
    return prefix.legal;
  }
  wrap_description(entry.description, static_cast<std::size_t>(description_width),
                   prefix.text.size(), out);
  return prefix.legal;
}

}  // namespace krov
