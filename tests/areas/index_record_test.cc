/*
 * Checks the fixed-size byte layout of an index record. Writing puts each field at its offset with
 * the low byte first, and reading those bytes back gives an equal record. Bytes of 0xFF read back
 * as all-ones unsigned values.
 */
#include "areas/index_record.h"

#include <gtest/gtest.h>

#include <array>

namespace krov {
namespace {

TEST(IndexRecord, FieldsSitAtTheirOffsetsLittleEndian) {
  IndexRecord record;
  // Stored low byte first: 0x5C7CFCB7 becomes B7 FC 7C 5C in the expected bytes below.
  record.name_key = 0x5C7CFCB7;
  record.tic_number = 0x0A1B2C3D;
  record.file_time = 0x8421;
  record.file_date = 0x5A3F;
  record.content_crc = 0xDEADBEEF;

  std::array<unsigned char, kIndexRecordSize> bytes{};
  write_index_record(record, bytes.data());
  const std::array<unsigned char, kIndexRecordSize> expected = {
      0xB7, 0xFC, 0x7C, 0x5C,  // name key
      0x3D, 0x2C, 0x1B, 0x0A,  // saved TIC number
      0x21, 0x84,              // file time
      0x3F, 0x5A,              // file date
      0xEF, 0xBE, 0xAD, 0xDE,  // content CRC
  };
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(read_index_record(bytes.data()), record);
}

TEST(IndexRecord, ReadsHighBytesWithoutSignTrouble) {
  std::array<unsigned char, kIndexRecordSize> bytes;
  // Every byte is 0xFF, so each field must be built from unsigned bytes to come out as exactly
  // 0xFFFF or 0xFFFFFFFF.
  bytes.fill(0xFF);
  const IndexRecord record = read_index_record(bytes.data());
  EXPECT_EQ(record.name_key, 0xFFFFFFFFu);
  EXPECT_EQ(record.tic_number, 0xFFFFFFFFu);
  EXPECT_EQ(record.file_time, 0xFFFF);
  EXPECT_EQ(record.file_date, 0xFFFF);
  EXPECT_EQ(record.content_crc, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace krov
