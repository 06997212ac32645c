#include "core/link_list_cache.h"

namespace krov {

bool LinkListCache::matches(std::string_view list, const Address& address,
                            const Address& context) {
  std::string key = format_address_4d(context);
  key += '|';
  key += list;
  auto it = lists_.find(key);
  if (it == lists_.end()) {
    if (lists_.size() >= kMostLists) lists_.clear();
    it = lists_.emplace(std::move(key), compile_address_list(list, context)).first;
  }
  return match_address_masks(it->second, address);
}

}  // namespace krov
