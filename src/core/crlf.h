#pragma once
// Files written as text end their lines with CR LF on every platform.

#include <string>
#include <string_view>

namespace krov {

// `text` with a CR put before every LF.
std::string with_crlf(std::string_view text);

}  // namespace krov
