/*
 * Checks the CRC-32 code against fixed check values, against a bit-by-bit reference on random
 * data, across piecewise updates and over files. crc32_update works on the raw register, started
 * at 0xFFFFFFFF and not inverted. crc32_string and crc32_file return the finished value, which is
 * that register inverted.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// The plain byte-at-a-time CRC-32, computed bit by bit: the reference the
// fast version must agree with.
std::uint32_t reference_update(const unsigned char* p, std::size_t n, std::uint32_t crc) {
  while (n-- > 0) {
    crc ^= *p++;
    // Shifts right and folds in the reflected polynomial 0xEDB88320 whenever the bit falling out
    // is 1, one bit per step and eight steps per byte.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(Crc32, KnownValues) {
  struct Case {
    const char* text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  // 0xCBF43926 for "123456789" is the standard CRC-32 check value; the empty string gives 0
  // because the start value 0xFFFFFFFF is inverted back.
  for (const Case& c : cases) EXPECT_EQ(crc32_string(c.text), c.crc) << '"' << c.text << '"';
}

TEST(Crc32, AgreesWithReferenceOnRandomDataAtEveryAlignment) {
  std::mt19937 rng(20240611);
  std::vector<unsigned char> data(70000);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  // Lengths sit around 8, 16 and 32768, and the start is moved by 0 to 7 bytes, so short,
  // unaligned and block-straddling inputs are all compared with the reference.
  const std::size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 1000, 32767, 32768, 69990};
  for (std::size_t offset = 0; offset < 8; ++offset)
    for (std::size_t length : lengths) {
      const unsigned char* p = data.data() + offset;
      EXPECT_EQ(crc32_update(p, length, 0xFFFFFFFFu), reference_update(p, length, 0xFFFFFFFFu))
          << "offset " << offset << " length " << length;
    }
}

TEST(Crc32, PiecewiseUpdatesEqualOneUpdate) {
  std::mt19937 rng(7);
  std::string data(10000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t pos = 0;
  while (pos < data.size()) {
    // Pieces of 0 to 36 bytes, zero-length ones included, must chain: each call takes the register
    // the previous one left.
    std::size_t piece = std::min<std::size_t>(rng() % 37, data.size() - pos);
    crc = crc32_update(data.data() + pos, piece, crc);
    pos += piece;
  }
  EXPECT_EQ(~crc, crc32_string(data));
}

TEST(Crc32, FileEqualsStringOfItsBytes) {
  test::ScratchDir dir;
  std::mt19937 rng(99);
  std::string big(200001, '\0');  // several read blocks and a ragged end
  for (char& c : big) c = static_cast<char>(rng());
  dir.write_file("BIG.BIN", big);
  dir.write_file("CHECK.TXT", "123456789");
  dir.write_file("EMPTY", "");
  EXPECT_EQ(crc32_file(krov::test::real_disk(), dir.dir() + "BIG.BIN"), crc32_string(big));
  // The file was written as CHECK.TXT, so this also shows the name is found regardless of letter
  // case.
  EXPECT_EQ(crc32_file(krov::test::real_disk(), dir.dir() + "check.txt"), 0xCBF43926u);
  // An empty, a missing or a directory path all give 0, the same value as an empty string, so 0
  // alone does not tell these apart.
  EXPECT_EQ(crc32_file(krov::test::real_disk(), dir.dir() + "EMPTY"), 0u);
  EXPECT_EQ(crc32_file(krov::test::real_disk(), dir.dir() + "MISSING"), 0u);
  EXPECT_EQ(crc32_file(krov::test::real_disk(), dir.dir()), 0u) << "a directory has no CRC";
}

}  // namespace
}  // namespace krov
