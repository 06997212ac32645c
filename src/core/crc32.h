#pragma once
// CRC-32 of IEEE 802.3, the CRC of zip files: reflected polynomial
// 0xEDB88320, initial value all ones, final complement. TIC "Crc" lines,
// the file index keys and the CRC-named busy flags all use it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace krov {

// Feeds `length` bytes into a running CRC (no initial value or final
// complement applied here): start with 0xFFFFFFFF, complement at the end.
std::uint32_t crc32_update(const void* bytes, std::size_t length, std::uint32_t crc);

// The finished CRC-32 of the text's bytes; 0 for an empty text.
std::uint32_t crc32_string(std::string_view text);

// The finished CRC-32 of the file's contents; 0 when it cannot be opened
// or read, which callers take as "no CRC".
std::uint32_t crc32_file(platform::Disk& disk, const std::string& path);

}  // namespace krov
