// Address texts from TICs, requests, K-ROV.CTL and K-ROV.TBL. The input is
// a context address line, then the text. A plain address reads back from
// its printed form; a normalised list normalises to itself.

#include "core/address.h"
#include "fuzz/fuzz_support.h"

using krov::fuzz::check;

namespace {

bool plain(const krov::Address& a) {
  return a.zone > 0 && a.net >= 0 && a.node >= 0 && a.point >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = krov::fuzz::as_text(data, size);
  const std::string_view context_text = krov::fuzz::take_line(rest);
  const krov::Address fallback{2, 5020, 100, 0};
  krov::Address context = krov::parse_address(context_text, fallback).value_or(fallback);
  if (!plain(context)) context = fallback;

  if (const auto address = krov::parse_address(rest, context)) {
    if (plain(*address)) {
      const auto back = krov::parse_address(krov::format_address(*address, context), context);
      check(back && *back == *address, "a printed address does not read back");
      const auto full = krov::parse_address(krov::format_address_4d(*address), context);
      check(full && *full == *address, "a 4D address does not read back");
      check(krov::match_address_list(krov::format_address_4d(*address), *address, context),
            "an address is not in a list of itself");
    }
    check(krov::compare_addresses(*address, *address) == 0, "an address differs from itself");
    krov::is_own_address(*address, krov::OwnAddresses{});
    krov::match_address_list(rest, *address, context);
  }
  const std::string normalised = krov::normalise_address_list(rest, context);
  check(krov::normalise_address_list(normalised, context) == normalised,
        "a normalised list changes when normalised again");
  krov::looks_like_address(rest);
  return 0;
}
