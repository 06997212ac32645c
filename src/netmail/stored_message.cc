/*
 * Reads and writes the fixed 190-byte stored-message header as a byte string, each field at a
 * fixed offset. Texts are read up to their first NUL and written cut to their width minus one, and
 * words are stored as two little-endian bytes. Both directions visit the same offsets, so a text
 * of at most width minus one characters and a word read back come out as they went in.
 */
#include "netmail/stored_message.h"

#include <algorithm>

namespace krov {

namespace {

// Offsets of the fields.
constexpr std::size_t from_at = 0;
// Each offset is the previous one plus its width: 0 + 36 = 36, 36 + 36 = 72, 72 + 72 = 144, 144 +
// 20 = 164, then two bytes per word up to 188 + 2 = 190.
constexpr std::size_t to_at = 36;
constexpr std::size_t subject_at = 72;
constexpr std::size_t date_at = 144;
constexpr std::size_t times_read_at = 164;
constexpr std::size_t dest_node_at = 166;
constexpr std::size_t orig_node_at = 168;
constexpr std::size_t cost_at = 170;
constexpr std::size_t orig_net_at = 172;
constexpr std::size_t dest_net_at = 174;
constexpr std::size_t dest_zone_at = 176;
constexpr std::size_t orig_zone_at = 178;
constexpr std::size_t dest_point_at = 180;
constexpr std::size_t orig_point_at = 182;
constexpr std::size_t reply_to_at = 184;
constexpr std::size_t attribute_at = 186;
constexpr std::size_t next_reply_at = 188;

// The substr is bounded by the width, so a field without a NUL gives all of its bytes; the
// caller's size check keeps at in range.
std::string text_at(std::string_view bytes, std::size_t at, std::size_t width) {
  std::string_view field = bytes.substr(at, width);
  return std::string(field.substr(0, field.find('\0')));
}

// Low byte first: bytes 0x34 0x12 give 0x1234; the unsigned char casts keep a high-bit byte from
// sign-extending.
std::uint16_t word_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Two's complement: the word 0xFFFF gives -1.
std::int16_t signed_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::int16_t>(word_at(bytes, at));
}

void put_text(std::string& out, std::size_t at, std::size_t width, const std::string& text) {
  // Leaving out the last byte keeps the field NUL-terminated: a 40-character name in a 36-byte
  // field keeps 35.
  std::size_t length = std::min(text.size(), width - 1);
  // Replacing length bytes with length bytes keeps out at its size; the zero fill supplies the
  // terminator.
  out.replace(at, length, text, 0, length);
}

void put_word(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

void put_signed(std::string& out, std::size_t at, std::int16_t value) {
  put_word(out, at, static_cast<std::uint16_t>(value));
}

}  // namespace

std::optional<MessageHeader> parse_message_header(std::string_view bytes) {
  // With fewer bytes the word reads near the end would run past the input.
  if (bytes.size() < MessageHeader::size) return std::nullopt;
  MessageHeader h;
  h.from_user_name = text_at(bytes, from_at, MessageHeader::name_width);
  h.to_user_name = text_at(bytes, to_at, MessageHeader::name_width);
  h.subject = text_at(bytes, subject_at, MessageHeader::subject_width);
  h.date_time = text_at(bytes, date_at, MessageHeader::date_width);
  h.times_read = word_at(bytes, times_read_at);
  h.dest.node = signed_at(bytes, dest_node_at);
  h.orig.node = signed_at(bytes, orig_node_at);
  h.cost = word_at(bytes, cost_at);
  h.orig.net = signed_at(bytes, orig_net_at);
  h.dest.net = signed_at(bytes, dest_net_at);
  h.dest.zone = signed_at(bytes, dest_zone_at);
  h.orig.zone = signed_at(bytes, orig_zone_at);
  h.dest.point = signed_at(bytes, dest_point_at);
  h.orig.point = signed_at(bytes, orig_point_at);
  h.reply_to = word_at(bytes, reply_to_at);
  h.attribute = word_at(bytes, attribute_at);
  h.next_reply = word_at(bytes, next_reply_at);
  return h;
}

std::string format_message_header(const MessageHeader& h) {
  // Zero fill: every byte not written below, including the rest of each text field, stays NUL.
  std::string out(MessageHeader::size, '\0');
  put_text(out, from_at, MessageHeader::name_width, h.from_user_name);
  put_text(out, to_at, MessageHeader::name_width, h.to_user_name);
  put_text(out, subject_at, MessageHeader::subject_width, h.subject);
  put_text(out, date_at, MessageHeader::date_width, h.date_time);
  put_word(out, times_read_at, h.times_read);
  // The header's field order is not address order, so each part is put at its own offset.
  put_signed(out, dest_node_at, h.dest.node);
  put_signed(out, orig_node_at, h.orig.node);
  put_word(out, cost_at, h.cost);
  put_signed(out, orig_net_at, h.orig.net);
  put_signed(out, dest_net_at, h.dest.net);
  put_signed(out, dest_zone_at, h.dest.zone);
  put_signed(out, orig_zone_at, h.orig.zone);
  put_signed(out, dest_point_at, h.dest.point);
  put_signed(out, orig_point_at, h.orig.point);
  put_word(out, reply_to_at, h.reply_to);
  put_word(out, attribute_at, h.attribute);
  put_word(out, next_reply_at, h.next_reply);
  return out;
}

}  // namespace krov
