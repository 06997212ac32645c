#include "tic/tic_reader.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ascii_case.h"
#include "core/config_line.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {

namespace {

std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view skip_leading_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading hexadecimal digits (after an optional 0x), as a 32-bit number.
// Nothing when there are none or they do not fit 32 bits.
std::optional<std::uint32_t> parse_crc(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      hex_digit(text[2]) >= 0)
    text.remove_prefix(2);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : text) {
    int d = hex_digit(c);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// One unsigned decimal field of at most 32767; advances `text` past it.
std::optional<std::int16_t> take_number(std::string_view& text) {
  long value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    if (value > 32767) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return static_cast<std::int16_t>(value);
}

// A "Size" value: decimal digits, blanks around them allowed; nothing for
// anything else or a number beyond 64 bits.
std::optional<std::uint64_t> parse_size(std::string_view text) {
  text = trim_trailing_blanks(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "zone:net/node" with an optional ".point". A receipt goes out as netmail,
// so a partial or out-of-range address gives none rather than a guess.
Address parse_receipt_address(std::string_view text) {
  Address a;
  auto zone = take_number(text);
  if (!zone || !take_char(text, ':')) return {};
  auto net = take_number(text);
  if (!net || !take_char(text, '/')) return {};
  auto node = take_number(text);
  if (!node) return {};
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  if (take_char(text, '.')) {
    auto point = take_number(text);
    if (point) a.point = *point;
  }
  if (a.zone == 0) return {};
  return a;
}

void take_to(std::string_view value, TicRecord& record, const OwnAddresses& own) {
  std::size_t blank = value.rfind(' ');
  std::string_view word = blank == std::string_view::npos ? value : value.substr(blank + 1);
  auto address = parse_address(word, own.main);
  record.to = address ? *address : Address{};
}

void take_destination(std::string_view value, TicRecord& record,
                      const OwnAddresses& own) {
  // The text before the comma is parsed as it stands: a blank before the
  // comma makes no address, and the line changes nothing.
  std::size_t comma = value.rfind(',');
  if (comma != std::string_view::npos) value = value.substr(0, comma);
  auto address = parse_address(value, own.main);
  if (address && is_own_address(*address, own)) record.to = *address;
}

void take_line(std::string_view line, TicRecord& record, const OwnAddresses& own) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return;
  std::string_view keyword = line.substr(0, blank);
  std::string_view value = skip_leading_blanks(line.substr(blank + 1));

  if (equals_ignoring_case(keyword, "File")) {
    record.set_file_name(value);
  } else if (equals_ignoring_case(keyword, "Desc")) {
    if (record.description.empty()) record.set_description(value);
  } else if (equals_ignoring_case(keyword, "crc")) {
    if (auto crc = parse_crc(value)) record.crc = *crc;
  } else if (equals_ignoring_case(keyword, "Area")) {
    record.set_area(value);
  } else if (equals_ignoring_case(keyword, "Replaces")) {
    // A path would let the sender reach files outside the area.
    if (value.find_first_of("\\/") == std::string_view::npos) record.set_replaces(value);
  } else if (equals_ignoring_case(keyword, "Magic")) {
    record.set_magic(value);
  } else if (equals_ignoring_case(keyword, "SeenBy")) {
    record.append_seen_by(value);
  } else if (equals_ignoring_case(keyword, "Path")) {
    record.append_path_line(value);
  } else if (equals_ignoring_case(keyword, "Origin")) {
    record.set_origin(value);
  } else if (equals_ignoring_case(keyword, "From")) {
    record.set_from(value);
  } else if (equals_ignoring_case(keyword, "To")) {
    take_to(value, record, own);
  } else if (equals_ignoring_case(keyword, "Destination")) {
    take_destination(value, record, own);
  } else if (equals_ignoring_case(keyword, "PW")) {
    record.set_password(value);
  } else if (equals_ignoring_case(keyword, "Size")) {
    record.size = parse_size(value);
  } else if (equals_ignoring_case(keyword, "RRQ")) {
    record.receipt = parse_receipt_address(value);
  }
}

}  // namespace

TicRead read_tic(platform::Disk& disk, const std::string& path, TicRecord& record,
                 const OwnAddresses& own, Log& log) {
  record.clear();
  if (path.empty()) return TicRead::cannot_open;
  log.debug("Opening tic %s\n", path.c_str());
  // Read-only refuses an update open on Windows whoever runs K-Rov; a
  // privileged POSIX user would get it anyway, so ask first.
  auto info = disk.stat_path(path);
  if (!info || info->read_only) return TicRead::cannot_open;
  platform::File file;
  if (!file.open(disk, path, platform::OpenMode::update, platform::Share::deny_all))
    return TicRead::cannot_open;
  log.debug("Reading tic %s\n", path.c_str());
  while (auto line = read_config_line(file, tic_line_length)) take_line(*line, record, own);
  return TicRead::read;
}

}  // namespace krov
