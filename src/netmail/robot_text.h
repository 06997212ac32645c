#pragma once
// Small text helpers of the file manager robot: printf into a string and
// ASCII letter-case comparisons.

#include <string>
#include <string_view>

namespace krov {

// The printf-style text, of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string upper_case(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, ignoring letter case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace krov
