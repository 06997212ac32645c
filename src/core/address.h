#pragma once
// FidoNet 4D addresses: parsing, printing, own-address test, address lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krov {

// -1 in any field is the wildcard; zone 0 means "no address".
struct Address {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;

  bool valid() const { return zone != 0; }
  friend bool operator==(const Address&, const Address&) = default;
};

// The main address and the AKA addresses, in configuration order.
struct OwnAddresses {
  static constexpr int max_akas = 100;
  Address main{9999, 9999, 9999, 9999};
  std::vector<Address> akas;
};

// Reads a full or relative address text, completed from `context`.
// Leading blanks are skipped, at most 39 characters are read and a domain
// after '@' is dropped. Nothing when the text is refused, which includes a
// number that does not fit in 16 bits.
std::optional<Address> parse_address(std::string_view text, const Address& context);

// The shortest form of `address` relative to `context`.
std::string format_address(const Address& address, const Address& context);

// "zone:net/node.point", all four fields.
std::string format_address_4d(const Address& address);

bool is_own_address(const Address& address, const OwnAddresses& own);

// Whether `address` is in the blank-separated mask list ('!' masks
// negative, the last matching mask decides).
bool match_address_list(std::string_view list, const Address& address,
                        const Address& context);

// A mask list parsed once, for asking it about many addresses: the same
// answers as match_address_list.
struct AddressMask {
  Address mask;
  bool negative = false;
};
std::vector<AddressMask> compile_address_list(std::string_view list, const Address& context);
bool match_address_masks(const std::vector<AddressMask>& masks, const Address& address);

// Sorts the list, drops refused words, zone-0 addresses and repeats, and
// rewrites it in the shortest forms, each preceded by one blank. The list
// is taken whole, however long. A text of only blanks comes back as it is.
std::string normalise_address_list(std::string_view list, const Address& context);

bool looks_like_address(std::string_view text);

int compare_addresses(const Address& a, const Address& b);

}  // namespace krov
