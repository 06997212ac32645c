/*
 * Answers match_address_list through a cache: each list text keeps its compiled masks per context
 * address, compiled on the first ask and reused after that.
 */
#include "core/link_list_cache.h"

namespace krov {

bool LinkListCache::matches(std::string_view list, const Address& address,
                            const Address& context) {
  auto it = lists_.find(list);
  if (it == lists_.end()) {
    // count_ counts compiled list and context pairs, not texts; at the limit the whole cache is
    // dropped at once.
    if (count_ >= kMostLists) {
      lists_.clear();
      count_ = 0;
    }
    it = lists_.emplace(std::string(list), Parsed{}).first;
  }
  Parsed& parsed = it->second;
  for (const auto& [parsed_context, masks] : parsed)
    if (parsed_context == context) return match_address_masks(masks, address);
  parsed.emplace_back(context, compile_address_list(list, context));
  ++count_;
  return match_address_masks(parsed.back().second, address);
}

}  // namespace krov
