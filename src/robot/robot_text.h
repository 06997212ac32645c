#pragma once
// Small text helpers of the file manager robot: printf into a string, and
// the letter-case comparisons it uses everywhere.

#include <string>
#include <string_view>

#include "core/ascii_case.h"

namespace krov {

// The printf-style text, of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));


}  // namespace krov
