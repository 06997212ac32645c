/*
 * Reads signed 16-bit numbers joined by fixed separator characters, in the way a scanf "%hd"
 * pattern reads them. read_number does one conversion. scan_address_fields walks the fields in
 * order and stops quietly at the first missing separator or number.
 */
#include "core/address_fields.h"

namespace krov {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class NumberRead { ok, none, out_of_range };

// One "%hd" conversion. A number outside -32768..32767 is reported rather
// than wrapped.
NumberRead read_number(std::string_view text, std::size_t& pos, std::int16_t& out) {
  std::size_t i = pos;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= text.size() || !is_digit(text[i])) return NumberRead::none;
  long magnitude = 0;
  bool too_large = false;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The cap keeps the magnitude bounded for any number of digits; it is 32768 rather than 32767
    // so that "-32768" still fits while "32768" is out_of_range.
    if (magnitude > 32768) {
      too_large = true;
      magnitude = 32768;  // keep consuming digits without overflowing
    }
  }
  pos = i;
  long value = negative ? -magnitude : magnitude;
  if (too_large || value > 32767) return NumberRead::out_of_range;
  out = static_cast<std::int16_t>(value);
  return NumberRead::ok;
}

}  // namespace

bool scan_address_fields(std::string_view text, std::string_view separators,
                         std::initializer_list<std::int16_t*> fields) {
  std::size_t pos = 0;
  std::size_t index = 0;
  for (std::int16_t* field : fields) {
    if (index > 0) {
      // separators[index - 1] is the character before this field. When it is missing, the scan
      // ends as a success: with ":/." and "2:5020", zone and net are set and node and point keep
      // their values.
      if (pos >= text.size() || text[pos] != separators[index - 1]) return true;
      ++pos;
    }
    switch (read_number(text, pos, *field)) {
      case NumberRead::ok: break;
      case NumberRead::none: return true;
      case NumberRead::out_of_range: return false;
    }
    ++index;
  }
  return true;
}

}  // namespace krov
