/*
 * Converts an IndexRecord to and from its 16 on-disk bytes one byte at a time, so the
 * little-endian layout holds whatever the host's byte order or struct padding.
 */
#include "areas/index_record.h"

namespace krov {
namespace {

std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t get16(const unsigned char* p) {
  // The OR is computed in int and the cast keeps the low 16 bits. For example, bytes 0x34, 0x12
  // give 0x1234.
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put32(std::uint32_t value, unsigned char* p) {
  // Byte i takes bits 8i to 8i+7, so 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void put16(std::uint16_t value, unsigned char* p) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

IndexRecord read_index_record(const unsigned char* bytes) {
  IndexRecord record;
  record.name_key = get32(bytes);
  record.tic_number = get32(bytes + 4);
  record.file_time = get16(bytes + 8);
  record.file_date = get16(bytes + 10);
  record.content_crc = get32(bytes + 12);
  return record;
}

void write_index_record(const IndexRecord& record, unsigned char* bytes) {
  put32(record.name_key, bytes);
  put32(record.tic_number, bytes + 4);
  put16(record.file_time, bytes + 8);
  put16(record.file_date, bytes + 10);
  put32(record.content_crc, bytes + 12);
}

}  // namespace krov
