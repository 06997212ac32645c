#pragma once
// The line reader of K-Rov's text files (K-ROV.CTL, the Security file, put
// description files, TIC files).

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file.h"

namespace krov {

// Buffer lengths: lines are read in pieces of at most length - 1 characters.
constexpr std::size_t config_line_length = 199;  // K-ROV.CTL, Security, put
constexpr std::size_t tic_line_length = 299;     // TIC files

// One line as the reader gives it: cut at the first ';' (comment), CR, LF
// and NUL, tabs turned into blanks, leading and trailing blanks removed.
std::string clean_config_line(std::string piece);

// Reads the next piece of at most length - 1 characters (a longer line
// comes in several pieces, each a line of its own) and cleans it. Nothing
// at the end of the file.
std::optional<std::string> read_config_line(platform::File& file, std::size_t length);

}  // namespace krov
