// File masks of K-ROV.TBL and TIC Replaces lines, against received names.
// The input is a mask line, then a name. Every name matches itself in
// either letter case, and "*.*" matches every name.

#include "core/ascii_case.h"
#include "core/file_mask.h"
#include "fuzz/fuzz_support.h"

using krov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = krov::fuzz::as_text(data, size);
  const std::string_view mask = krov::fuzz::take_line(rest);
  const std::string_view name = rest;

  krov::match_mask(name, mask);
  krov::is_excluded(name, mask);
  const bool literal = name.find_first_of("*?%") == std::string_view::npos &&
                       name.find('\0') == std::string_view::npos;
  if (!name.empty() && literal) {
    check(krov::match_mask(name, name), "a name does not match itself");
    check(krov::match_mask(krov::upper_case(name), name), "a name does not match itself upper-cased");
    check(krov::match_mask(name, "*.*"), "*.* does not match a name");
  }
  return 0;
}
