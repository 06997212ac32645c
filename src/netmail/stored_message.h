#pragma once
// The 190-byte header of a stored netmail message (*.MSG): fixed-width
// NUL-terminated texts, then 16-bit little-endian words, with the fill
// words used for zones and points. The message text follows it, ended by
// one NUL byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/address.h"

namespace krov {

// Attribute bits of the header.
namespace msg_attr {
inline constexpr std::uint16_t private_mail = 0x0001;
inline constexpr std::uint16_t file_attached = 0x0010;
inline constexpr std::uint16_t kill_sent = 0x0080;
inline constexpr std::uint16_t local = 0x0100;
inline constexpr std::uint16_t hold_for_pickup = 0x0200;
inline constexpr std::uint16_t is_return_receipt = 0x2000;
}  // namespace msg_attr

struct MessageHeader {
  static constexpr std::size_t size = 190;
  // Field widths; each text keeps room for its NUL.
  static constexpr std::size_t name_width = 36;
  static constexpr std::size_t subject_width = 72;
  static constexpr std::size_t date_width = 20;

  std::string from_user_name;
  std::string to_user_name;
  std::string subject;
  std::string date_time;
  std::uint16_t times_read = 0;
  std::uint16_t cost = 0;
  std::uint16_t reply_to = 0;
  std::uint16_t attribute = 0;
  std::uint16_t next_reply = 0;
  Address dest;  // zone, net, node, point
  Address orig;
};

// The header in the first 190 bytes of `bytes`; nothing when there are
// fewer. A text runs to its first NUL or, in a damaged header, to the end
// of its field, so the result is always bounded by the field widths.
std::optional<MessageHeader> parse_message_header(std::string_view bytes);

// Exactly 190 bytes. Texts too long for their field are cut so that each
// stays terminated; the rest of every field is zero.
std::string format_message_header(const MessageHeader& header);

}  // namespace krov
