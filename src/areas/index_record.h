#pragma once
// One record of the file index K-ROV.BIN: 16 bytes per area file, no
// header, little-endian.
//
//   offset 0  4 bytes  name key: CRC-32 of the upper-cased full path,
//                      without its final complement
//   offset 4  4 bytes  saved TIC number, 0 for none
//   offset 8  2 bytes  DOS packed time of the last write, 0 when unknown
//   offset 10 2 bytes  DOS packed date of the last write, 0 when unknown
//   offset 12 4 bytes  CRC-32 of the contents, 0 when unknown

#include <cstddef>
#include <cstdint>

namespace krov {

inline constexpr std::size_t kIndexRecordSize = 16;

struct IndexRecord {
  std::uint32_t name_key = 0;
  std::uint32_t tic_number = 0;
  std::uint16_t file_time = 0;
  std::uint16_t file_date = 0;
  std::uint32_t content_crc = 0;

  bool operator==(const IndexRecord&) const = default;
};

// `bytes` points at kIndexRecordSize bytes.
IndexRecord read_index_record(const unsigned char* bytes);
void write_index_record(const IndexRecord& record, unsigned char* bytes);

}  // namespace krov
