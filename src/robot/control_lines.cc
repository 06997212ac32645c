/*
 * Fills in a request's two addresses from the header's nets and nodes and the 0x01 control lines
 * that open the message text. read_control_lines passes each of those lines to read_control_line,
 * which looks for TOPT, FMPT, MSGID and INTL anywhere in the line and writes what it finds into
 * one Sides, so a later line overwrites an earlier one. Zones still missing afterwards are
 * borrowed from the other side, then from the main address. read_short parses every number the way
 * sscanf's %hd does, but rejects values outside 16 bits.
 */
#include "robot/control_lines.h"

#include <optional>
#include <string>

namespace krov {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One "%hd" at `pos`: blanks skipped, a sign, digits. Nothing when there is
// no number or it does not fit 16 bits.
std::optional<std::int16_t> read_short(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::size_t digits = i;
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Adding digits stops once the value passes 32768, so a long digit run cannot overflow;
    // "999999" stops at 99999 and is rejected below, while "-32768" passes.
    if (value <= 32768) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return std::nullopt;
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  // pos moves only on success, so a failed field leaves the caller's position and its output
  // untouched.
  pos = i;
  return static_cast<std::int16_t>(value);
}

// The text after `word` and one separator character; nothing when the line
// does not hold the word.
std::optional<std::string_view> after_word(std::string_view line, std::string_view word) {
  std::size_t at = line.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + word.size());
  // Drops whatever single character follows the first match of the word, whether a blank or a
  // colon.
  if (!rest.empty()) rest.remove_prefix(1);
  return rest;
}

struct Sides {
  std::optional<std::int16_t> dest_zone, orig_zone;
  Address dest, orig;
};

// "%hd:%hd/%hd %hd:%hd/%hd": fields are taken up to the first that does
// not match, as sscanf takes them.
void read_intl(std::string_view text, Sides& s) {
  std::size_t pos = 0;
  auto expect = [&](char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  auto field = [&](std::int16_t& out) {
    std::optional<std::int16_t> v = read_short(text, pos);
    if (v) out = *v;
    return v.has_value();
  };
  std::int16_t value = 0;
  if (!field(value)) return;
  s.dest_zone = value;
  // A field that fails keeps the net or node already in s, which came from the header.
  if (!expect(':') || !field(s.dest.net)) return;
  if (!expect('/') || !field(s.dest.node)) return;
  if (!field(value)) return;  // the blank between is skipped as sscanf does
  s.orig_zone = value;
  if (!expect(':') || !field(s.orig.net)) return;
  if (!expect('/')) return;
  field(s.orig.node);
}

void read_control_line(std::string_view line, Sides& s) {
  if (auto rest = after_word(line, "TOPT")) {
    std::size_t pos = 0;
    if (auto point = read_short(*rest, pos)) s.dest.point = *point;
  }
  if (auto rest = after_word(line, "FMPT")) {
    std::size_t pos = 0;
    if (auto point = read_short(*rest, pos)) s.orig.point = *point;
  }
  if (auto rest = after_word(line, "MSGID")) {
    std::size_t pos = 0;
    // The MSGID zone is taken only when the text holds a colon, as an address with a zone does.
    if (rest->find(':') != std::string_view::npos) {
      if (auto zone = read_short(*rest, pos)) s.orig_zone = *zone;
    }
  }
  if (auto rest = after_word(line, "INTL")) read_intl(*rest, s);
}

}  // namespace

RequestAddresses read_control_lines(MessageLines& lines, const MessageHeader& header,
                                    const Address& main) {
  Sides s;
  s.dest = {0, header.dest.net, header.dest.node, 0};
  s.orig = {0, header.orig.net, header.orig.node, 0};
  std::string line;
  std::int64_t start = lines.position();
  // start is updated after each control line, so body_start is the offset of the first line that
  // is not one.
  while (lines.next(line) && !line.empty() && line[0] == '\x01') {
    read_control_line(line, s);
    start = lines.position();
  }
  // If only MSGID gives zone 2, both sides get zone 2; if no line gives a zone, both sides take
  // main.zone.
  if (!s.dest_zone) s.dest_zone = s.orig_zone;
  if (!s.orig_zone) s.orig_zone = s.dest_zone;
  if (!s.dest_zone) s.dest_zone = s.orig_zone = main.zone;
  RequestAddresses result;
  result.destination = s.dest;
  result.destination.zone = *s.dest_zone;
  result.origin = s.orig;
  result.origin.zone = *s.orig_zone;
  result.body_start = start;
  return result;
}

}  // namespace krov
