#include "core/config_line.h"

#include <algorithm>

namespace krov {

std::string clean_config_line(std::string piece) {
  // A NUL ends the text as it would in a C buffer, and keeps stray bytes
  // of a damaged file from reaching messages.
  const std::size_t cut = piece.find_first_of(std::string_view(";\r\n\0", 4));
  if (cut != std::string::npos) piece.resize(cut);
  std::replace(piece.begin(), piece.end(), '\t', ' ');
  const std::size_t last = piece.find_last_not_of(' ');
  if (last == std::string::npos) return {};
  piece.resize(last + 1);
  return piece.substr(piece.find_first_not_of(' '));
}

std::optional<std::string> read_config_line(platform::File& file, std::size_t length) {
  std::string piece;
  if (length < 2 || !file.read_piece(piece, length - 1)) return std::nullopt;
  return clean_config_line(std::move(piece));
}

}  // namespace krov
