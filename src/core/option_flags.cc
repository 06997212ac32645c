/*
 * evaluate_flags splits a flag string at blanks and checks any bracketed mask list against the
 * address. It then hands each token to apply_flag_token, which walks the letter table in order, so
 * a later letter's change overrides an earlier one on shared bits.
 */
#include "core/option_flags.h"

#include <array>

namespace krov {
namespace {

struct FlagToken {
  char letter;
  std::uint32_t bits;
};

// In the order tokens are applied: it decides which form wins when one
// token names letters that share bits (+B and -9).
constexpr std::array<FlagToken, 19> flag_tokens{{
    {'H', flag::hold},
    {'T', flag::tic},
    {'E', flag::replace},
    {'Z', flag::always_delay},
    {'W', flag::receive_nothing},
    {'P', flag::passive},
    {'D', flag::direct},
    {'A', flag::create_areas},
    {'C', flag::crc},
    {'B', flag::file_box},
    {'9', flag::file_box | flag::long_box_names},
    {'X', flag::tobesent},
    {'S', flag::seenby_4d},
    {'U', flag::hatch_untic},
    {'I', flag::flow_files},
    {'K', flag::content_crc},
    {'G', flag::passthrough},
    {'@', flag::read_only},
    {'Y', flag::two_way},
}};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Searches the whole token for the sign-letter pair at any position, so "+T+D" holds both +T and
// +D.
bool holds(std::string_view token, char sign, char letter) {
  const char form[] = {sign, letter};
  return token.find(std::string_view(form, 2)) != std::string_view::npos;
}

}  // namespace

std::uint32_t apply_flag_token(std::string_view token, std::uint32_t flags) {
  for (const FlagToken& t : flag_tokens) {
    // For "+B-9", B first sets 0x40, then -9 clears 0x40 and 0x200000, leaving file_box off.
    // "-9+B" gives the same result, because the table order decides and the token's own order does
    // not.
    if (holds(token, '+', t.letter)) {
      flags |= t.bits;
    } else if (holds(token, '-', t.letter)) {
      flags &= ~t.bits;
    }
  }
  return flags;
}

std::uint32_t evaluate_flags(std::string_view flag_string, std::uint32_t flags,
                             const Address& address, const Address& context) {
  std::size_t pos = 0;
  while (true) {
    while (pos < flag_string.size() && is_blank(flag_string[pos])) ++pos;
    if (pos >= flag_string.size()) return flags;

    std::size_t end = pos;
    // A token ends at a blank or at '[', which opens its mask list.
    while (end < flag_string.size() && !is_blank(flag_string[end]) && flag_string[end] != '[') {
      ++end;
    }
    std::string_view token = flag_string.substr(pos, end - pos);
    if (end >= flag_string.size() || is_blank(flag_string[end])) {
      flags = apply_flag_token(token, flags);
      pos = end;
      continue;
    }

    // Text right after ']' starts the next token even without a blank: "+H[1:*]+T" yields the
    // token "+T".
    std::size_t close = flag_string.find(']', end + 1);
    if (close == std::string_view::npos) return flags;
    std::string_view masks = flag_string.substr(end + 1, close - end - 1);
    if (address.zone == 0 || match_address_list(masks, address, context)) {
      flags = apply_flag_token(token, flags);
    }
    pos = close + 1;
  }
}

}  // namespace krov
