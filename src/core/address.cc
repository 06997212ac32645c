#include "core/address.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/address_fields.h"

namespace krov {
namespace {

// Address texts are at most this long; anything after is not looked at.
constexpr std::size_t max_address_text = 39;
// looks_like_address looks at no more than this.
constexpr std::size_t max_probe_text = 99;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

// Calls `take` for every blank-separated word of `list`.
template <typename Take>
void for_each_word(std::string_view list, Take take) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_blank(list[i])) ++i;
    std::size_t start = i;
    while (i < list.size() && !is_blank(list[i])) ++i;
    if (i > start) take(list.substr(start, i - start));
  }
}

// Brings a relative text to a form the number reader can take: drops the
// domain, turns "/7" into "7.0" and '*' into -1, and adds the point a
// text leaves out. Empty when the text is refused.
std::string complete_address_text(std::string_view text) {
  text = skip_blanks(text).substr(0, max_address_text);
  text = text.substr(0, text.find('@'));

  std::string t(text);
  if (!t.empty() && t[0] == '/') {
    t.erase(0, 1);
    if (!contains(t, '.')) t += (!t.empty() && t[0] == '*') ? ".*" : ".0";
  }

  std::string wild;
  for (char c : t) {
    if (c == '*') {
      wild += "-1";
    } else {
      wild += c;
    }
  }
  if (wild.empty()) return {};
  for (char c : wild) {
    if (!is_digit(c) && !contains("/:.-#", c)) return {};
  }

  bool has_dot = contains(wild, '.');
  bool has_slash = contains(wild, '/');
  bool has_colon = contains(wild, ':');
  if (!has_dot && !has_slash && !has_colon && is_digit(wild[0])) {
    wild += ".0";
  } else if (!has_dot && has_slash) {
    std::string_view from_slash = std::string_view(wild).substr(wild.find('/'));
    wild += from_slash.find("-1") != std::string_view::npos ? ".-1" : ".0";
  }
  return wild;
}

}  // namespace

// Fields that a text leaves out (the node of "2:5020", the fields after an
// early stop as in "2:5020.1") are 0; a text that gives only a node (as '*'
// does) gets point -1 when that node is the wildcard, else 0.
std::optional<Address> parse_address(std::string_view text, const Address& context) {
  std::string t = complete_address_text(text);
  if (t.empty()) return std::nullopt;

  Address a;  // all fields 0
  bool fits = true;
  if (contains(t, ':') && contains(t, '.')) {
    fits = scan_address_fields(t, ":/.", {&a.zone, &a.net, &a.node, &a.point});
  } else if (contains(t, ':')) {
    fits = scan_address_fields(t, ":/", {&a.zone, &a.net, &a.node});
  } else {
    a.zone = context.zone;
    if (contains(t, '/')) {
      fits = scan_address_fields(t, "/.", {&a.net, &a.node, &a.point});
    } else if (t[0] == '.') {
      a.net = context.net;
      a.node = context.node;
      fits = scan_address_fields(std::string_view(t).substr(1), "", {&a.point});
    } else if (contains(t, '.')) {
      a.net = context.net;
      fits = scan_address_fields(t, ".", {&a.node, &a.point});
    } else {
      a.net = context.net;
      a.node = context.node;
      fits = scan_address_fields(t, "", {&a.node});
      a.point = a.node == -1 ? -1 : 0;
    }
  }
  if (!fits) return std::nullopt;
  return a;
}

std::string format_address(const Address& address, const Address& context) {
  std::string text;
  if (address.zone != context.zone) {
    text = std::to_string(address.zone) + ':' + std::to_string(address.net) + '/' +
           std::to_string(address.node);
  } else if (address.net == context.net) {
    text = std::to_string(address.node);
  } else {
    text = std::to_string(address.net) + '/' + std::to_string(address.node);
  }
  // The reader completes a node text holding "-1" without a point to point
  // -1, so a negative node keeps its point 0 in print: 2:5020/*.0 must not
  // widen to every point when a link list is written and read again.
  if (address.point != 0 || address.node < 0) text += '.' + std::to_string(address.point);
  return text;
}

std::string format_address_4d(const Address& address) {
  return std::to_string(address.zone) + ':' + std::to_string(address.net) + '/' +
         std::to_string(address.node) + '.' + std::to_string(address.point);
}

bool is_own_address(const Address& address, const OwnAddresses& own) {
  auto same = [&address](const Address& mine) {
    return (address.zone == -1 || address.zone == mine.zone) && address.net == mine.net &&
           address.node == mine.node && (address.point == -1 || address.point == mine.point);
  };
  if (same(own.main)) return true;
  std::size_t count = std::min<std::size_t>(own.akas.size(), OwnAddresses::max_akas);
  for (std::size_t i = 0; i < count; ++i) {
    if (own.akas[i].zone == 0) break;
    if (same(own.akas[i])) return true;
  }
  return false;
}

namespace {

bool mask_matches(const Address& mask, const Address& address) {
  return (mask.zone == address.zone || mask.zone == -1 || address.zone == -1) &&
         (mask.net == address.net || mask.net == -1) &&
         (mask.node == address.node || mask.node == -1) &&
         (mask.point == address.point || mask.point == -1 || address.point == -1);
}

}  // namespace

bool match_address_list(std::string_view list, const Address& address,
                        const Address& context) {
  bool result = false;
  for_each_word(list, [&](std::string_view word) {
    bool negative = word[0] == '!';
    if (negative) word.remove_prefix(1);
    std::optional<Address> mask = parse_address(word, context);
    if (mask && mask_matches(*mask, address)) result = !negative;
  });
  return result;
}

std::vector<AddressMask> compile_address_list(std::string_view list, const Address& context) {
  std::vector<AddressMask> masks;
  for_each_word(list, [&](std::string_view word) {
    bool negative = word[0] == '!';
    if (negative) word.remove_prefix(1);
    if (std::optional<Address> mask = parse_address(word, context))
      masks.push_back(AddressMask{*mask, negative});
  });
  return masks;
}

bool match_address_masks(const std::vector<AddressMask>& masks, const Address& address) {
  bool result = false;
  for (const AddressMask& m : masks)
    if (mask_matches(m.mask, address)) result = !m.negative;
  return result;
}

// Link lists are taken whole: no cut at a width and no cap on the number
// of addresses, since either would unlink systems without a word.
std::string normalise_address_list(std::string_view list, const Address& context) {
  if (skip_blanks(list).empty()) return std::string(list);

  std::vector<Address> kept;
  for_each_word(list, [&](std::string_view word) {
    if (std::optional<Address> a = parse_address(word, context)) kept.push_back(*a);
  });
  std::sort(kept.begin(), kept.end(),
            [](const Address& a, const Address& b) { return compare_addresses(a, b) < 0; });

  std::string text;
  const Address* written = nullptr;
  for (const Address& a : kept) {
    if (a.zone == 0 || (written && a == *written)) continue;
    text += ' ';
    text += format_address(a, context);
    written = &a;
  }
  return text;
}

bool looks_like_address(std::string_view text) {
  if (text.empty()) return false;
  text = text.substr(0, max_probe_text);
  text = skip_blanks(text.substr(0, text.find('@')));
  if (text.empty()) return false;
  if (contains(text, ':') && !contains(text, '/')) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_digit(c) || c == ':' || c == '/' || c == '.'; });
}

int compare_addresses(const Address& a, const Address& b) {
  const std::array<int, 4> x{a.zone, a.net, a.node, a.point};
  const std::array<int, 4> y{b.zone, b.net, b.node, b.point};
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace krov
