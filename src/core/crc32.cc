#include "core/crc32.h"

#include <array>
#include <vector>

#include "platform/file.h"

namespace krov {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// tables[0] is the classic byte table; tables[k][b] is the CRC of byte b
// followed by k zero bytes, which lets eight bytes be folded per step.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables make_tables() {
  SliceTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][b] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t b = 0; b < 256; ++b)
      t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr SliceTables kTables = make_tables();

// Bytes are combined one at a time into the word so the result does not
// depend on the machine's byte order.
std::uint32_t load_le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

std::uint32_t crc32_update(const void* bytes, std::size_t length, std::uint32_t crc) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (length >= 8) {
    std::uint32_t lo = load_le32(p) ^ crc;
    std::uint32_t hi = load_le32(p + 4);
    crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^
          kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
          kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
          kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
  return crc;
}

std::uint32_t crc32_string(std::string_view text) {
  return ~crc32_update(text.data(), text.size(), 0xFFFFFFFFu);
}

std::uint32_t crc32_file(platform::Disk& disk, const std::string& path) {
  platform::File file;
  if (!file.open(disk, path, platform::OpenMode::read, platform::Share::deny_none)) return 0;
  std::vector<unsigned char> buffer(64 * 1024);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    long got = file.read(buffer.data(), buffer.size());
    if (got < 0) return 0;
    if (got == 0) break;
    crc = crc32_update(buffer.data(), static_cast<std::size_t>(got), crc);
  }
  return ~crc;
}

}  // namespace krov
