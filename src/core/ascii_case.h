#pragma once
// ASCII letter case: tags, keywords and file names compare without regard
// to it, as on the Windows file systems K-Rov's formats come from. Bytes
// outside A-Z and a-z are compared as they are.

#include <string>
#include <string_view>

namespace krov {

char ascii_upper(char c);
char ascii_lower(char c);
std::string upper_case(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, ignoring letter case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace krov
