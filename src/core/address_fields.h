#pragma once
// The numbers of an address text (a configuration address, a SEEN-BY word),
// read as sscanf reads "%hd:%hd/%hd.%hd".

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace krov {

// Reads numbers joined by the literal characters of `separators` (one fewer
// than `fields`) from the start of `text`, which holds no blanks: each an
// optional '-' and at least one digit. The first mismatch ends the reading
// and the fields not reached keep their values. False when a number does
// not fit in 16 bits: a wrapped 65535 would turn into the wildcard -1.
bool scan_address_fields(std::string_view text, std::string_view separators,
                         std::initializer_list<std::int16_t*> fields);

}  // namespace krov
