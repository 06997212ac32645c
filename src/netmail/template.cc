#include "netmail/template.h"

#include <cstdio>

#include "core/version.h"

namespace krov {

namespace {

constexpr char high_h = static_cast<char>(0x8D);  // an 'H' with its high bit set
constexpr char ctrl_z = 0x1A;

char unhigh(char c) { return c == high_h ? 'H' : c; }

std::string formatted_date(const platform::LocalTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%d", t.day, t.month, t.year);
  return text;
}

std::string formatted_time(const platform::LocalTime& t) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

// The included file's bytes with 0x8D made 'H'; nothing else changes, so
// codes and Ctrl-Z bytes pass through. A file that cannot be read gives
// nothing.
std::string included_file(platform::Disk& disk, const std::string& name) {
  platform::File file;
  std::string bytes;
  if (!file.open(disk, name, platform::OpenMode::read, platform::Share::deny_none)) return bytes;
  static_cast<void>(file.read_all(bytes));  // a read error keeps what was read
  for (char& c : bytes) c = unhigh(c);
  return bytes;
}

// What a code letter prints; empty for a letter that is no code.
std::string code_value(char code, const Address& address, const TemplateContext& context) {
  const TemplateValues& v = context.values;
  switch (code) {
    case 'A': return format_address_4d(address.zone == 0 ? context.main_address : address);
    case 'C': return v.area_comment;
    case 'D': return formatted_date(context.now);
    case 'E': return v.area_tag;
    case 'G': return std::to_string(v.file_size);
    case 'L': return v.magic;
    case 'N': return v.file_name;
    case 'O': return v.description;
    case 'R': return v.replaces;
    case 'S': return v.origin;
    case 'T': return formatted_time(context.now);
    case 'U': return v.sender;
    case 'V': return std::string("K-Rov ver ") + krov_version + "." + krov_platform + ".";
    default: return {};
  }
}

}  // namespace

std::string literal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '~') out += literal_tilde_mark;
  }
  return out;
}

TemplateContext template_context_now(platform::Disk& disk, platform::Clock& clock,
                                     const TemplateValues& values, const Address& main_address) {
  return {values, main_address, platform::local_time(clock.now_seconds()), disk};
}

std::string expand_template_text(std::string_view text, const Address& address,
                                 const TemplateContext& context) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = unhigh(text[i++]);
    if (c == ctrl_z) continue;
    if (c != '~') {
      out += c;
      continue;
    }
    if (i == text.size()) break;  // a '~' at the very end is lost
    char code = text[i++];
    if (code == literal_tilde_mark) {
      out += '~';
      continue;
    }
    if (code != 'I') {
      out += code_value(code, address, context);
      continue;
    }
    // The rest of the line names the file, blanks and all; its CR is
    // consumed and one CR written in its place.
    std::size_t cr = text.find('\r', i);
    std::size_t end = cr == std::string_view::npos ? text.size() : cr;
    std::string name(text.substr(i, end - i));
    for (char& n : name) n = unhigh(n);
    i = cr == std::string_view::npos ? text.size() : cr + 1;
    out += included_file(context.disk, name);
    out += '\r';
  }
  return out;
}

ExpandResult expand_template(platform::File& in, platform::File& out, const Address& address,
                             const TemplateContext& context) {
  if (!in.is_open() || !out.is_open()) return ExpandResult::not_open;
  std::string text;
  static_cast<void>(in.read_all(text));  // a read error ends the template where it stopped
  if (!out.write(expand_template_text(text, address, context))) return ExpandResult::write_failed;
  return ExpandResult::expanded;
}

}  // namespace krov
