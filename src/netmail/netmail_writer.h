#pragma once
// Writing stored netmail messages into the MAIL_OUT directory: the next
// free message number, the header, the control lines, the text or the
// expanded body file, the tear line and the closing NUL.

#include <cstdint>
#include <optional>
#include <string>

#include "areas/run_state.h"
#include "core/address.h"

namespace krov {

// Bits of the FLAGS word: the words of the FLAGS control line.
namespace netmail_flags {
inline constexpr std::uint8_t dir = 0x01;  // direct
inline constexpr std::uint8_t kfs = 0x02;  // kill file when sent
inline constexpr std::uint8_t tfs = 0x04;  // truncate file when sent
}  // namespace netmail_flags

struct Netmail {
  Address destination;
  Address origin;  // one of the node's own addresses
  std::string to_name;  // cut to 35 characters
  std::string subject;  // cut to 71 characters
  std::optional<std::string> text;  // written as it is, then CR LF
  std::string body_file;  // a template expanded into the message; empty: none
  std::uint16_t attribute = 0;  // msg_attr bits, stored as they are
  std::uint8_t flags = 0;       // netmail_flags bits; 0: no FLAGS line
};

// Whether create_netmail stored the message. not_stored is logged by
// create_netmail, and no message is left behind.
enum class [[nodiscard]] NetmailWrite { stored, not_stored };

// The stored message in the MAIL_OUT directory, named N.msg; once it is
// written completely the run's message count goes up. A body file that
// cannot be opened leaves out body and tear line; the message is still
// written.
NetmailWrite create_netmail(RunState& run, const Netmail& message);

// Takes the next message number in `dir` (ending with '/') and reserves it
// by creating the empty file `dir` + number + `extension`: the largest
// number that a name matching "*" + extension begins with (case-blind),
// plus one; 1 when there is none. With `last_taken` > 0 the directory is
// not listed and the search starts after that number. A number taken
// meanwhile by another writer is passed over. None when no number up to
// 32767 is free or the file cannot be created; nothing is logged.
[[nodiscard]] std::optional<int> next_message_number(platform::Disk& disk, const std::string& dir,
                                                     const std::string& extension,
                                                     int last_taken = 0);

// Stores `bytes` as `dir` + number + `extension` under the number that
// next_message_number would give, the message appearing whole at once:
// it is written under a temporary name first and then given its number.
// The number; none, unlogged, when no number is free or the bytes cannot
// be written.
[[nodiscard]] std::optional<int> store_message(platform::Disk& disk, const std::string& dir,
                                               const std::string& extension,
                                               const std::string& bytes, int last_taken = 0);

}  // namespace krov
