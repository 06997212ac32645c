#pragma once
// Link lists parsed once per run. A robot's area reports ask every area's
// Uplinks and Downlinks about one system after another; parsing the lists
// again for every report made the reports' cost grow with the number of
// areas times the number of requests. A list is found by its text and its
// context address, so a list changed in the run is simply parsed anew.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/address.h"

namespace krov {

class LinkListCache {
 public:
  // match_address_list(list, address, context).
  bool matches(std::string_view list, const Address& address, const Address& context);

 private:
  // Parsed lists held at most; past it the cache starts again.
  static constexpr std::size_t kMostLists = 65536;

  // Looked up by the list's text without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using Parsed = std::vector<std::pair<Address, std::vector<AddressMask>>>;  // by context
  std::unordered_map<std::string, Parsed, TextHash, std::equal_to<>> lists_;
  std::size_t count_ = 0;
};

}  // namespace krov
