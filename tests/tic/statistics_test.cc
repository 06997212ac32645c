/*
 * Checks the byte layouts the statistics writers produce and how they are appended to files in the
 * program directory. The two encode functions are compared byte for byte with hand-built tables.
 * The fixture points run_.files.program_dir at a scratch directory, calls record_traffic or
 * record_loop, and reads the files back raw. It then checks sizes, fields at fixed offsets and the
 * console text captured from run_.log. Each call must return StatsWrite::recorded, or not_recorded
 * together with one error line naming the file.
 */
#include "tic/statistics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "support/captured_console.h"
#include "support/scratch_dir.h"
#include "support/node_tree.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Copies an encoded record into a vector so it can be compared with, and sliced like, the expected
// bytes.
template <std::size_t N>
Bytes to_bytes(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// Builds a fixed-width text field: the text's bytes cut at width, then zeros to the end. Callers
// pass at most width - 1 characters, so the last byte stays zero, as the encoders keep it.
Bytes text_field(const std::string& text, std::size_t width) {
  Bytes b(width, 0);
  for (std::size_t i = 0; i < text.size() && i < width; ++i)
    b[i] = static_cast<std::uint8_t>(text[i]);
  return b;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(TrafficRecordBytes, LayoutIsLittleEndianWithZeroFilledTexts) {
  TrafficRecord r;
  r.address = Address{2, 5020, -1, 258};
  r.date = RecordDate{8, 11, 1999};
  r.file_size = 0x01020304;
  r.crc = 0xDEADBEEF;
  r.file_name = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  r.area = "NODEDIFF";

  // Each address part is a 16-bit little-endian value: 5020 is 0x139C, stored 9C 13; -1 becomes FF
  // FF; 258 is 0x0102, stored 02 01. The date is day, month and year in the same form, with 1999
  // being 0x07CF.
  Bytes expected = {0x02, 0x00, 0x9C, 0x13, 0xFF, 0xFF, 0x02, 0x01,  // address
                    0x08, 0x00, 0x0B, 0x00, 0xCF, 0x07,              // 8 Nov 1999
                    0x04, 0x03, 0x02, 0x01,                          // size
                    0xEF, 0xBE, 0xAD, 0xDE};                         // CRC
  // The 25-character name keeps only its first 19 characters in a 20-byte field, and the area
  // takes 40 bytes: 8 + 6 + 4 + 4 + 20 + 40 = 82.
  append(expected, text_field("ABCDEFGHIJKLMNOPQRS", 20));
  append(expected, text_field("NODEDIFF", 40));
  ASSERT_EQ(expected.size(), 82u);
  EXPECT_EQ(to_bytes(encode_traffic_record(r)), expected);
}

TEST(TrafficRecordBytes, AreaTagKeepsItsLastByteZero) {
  TrafficRecord r;
  r.area = std::string(45, 'T');
  Bytes bytes = to_bytes(encode_traffic_record(r));
  // A 45-character tag gives 39 characters in the 40-byte field that starts at offset 42, so the
  // record still ends in a zero byte.
  EXPECT_EQ(Bytes(bytes.begin() + 42, bytes.end()), text_field(std::string(39, 'T'), 40));
}

TEST(LoopRecordBytes, Layout) {
  LoopRecord r;
  r.address = Address{2, 463, 5, 0};
  r.date = RecordDate{31, 12, 2025};
  r.file_name = "FPC-2.6.ZIP";
  r.area = std::string(45, 'D');
  r.crc = 0x89ABCDEF;

  // A loop record has no size field. The name sits at offset 14, the area at 34 and the CRC last
  // at 74, giving 8 + 6 + 20 + 40 + 4 = 78 bytes.
  Bytes expected = {0x02, 0x00, 0xCF, 0x01, 0x05, 0x00, 0x00, 0x00,
                    0x1F, 0x00, 0x0C, 0x00, 0xE9, 0x07};
  append(expected, text_field("FPC-2.6.ZIP", 20));
  append(expected, text_field(std::string(39, 'D'), 40));
  append(expected, {0xEF, 0xCD, 0xAB, 0x89});
  ASSERT_EQ(expected.size(), 78u);
  EXPECT_EQ(to_bytes(encode_loop_record(r)), expected);
}

class StatisticsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File names are appended to program_dir as plain text, so it serves as a prefix and must end
    // with a separator.
    run_.files.program_dir = scratch_.dir();
  }

  // Returns the whole file as bytes, or an empty vector when it cannot be opened, so a missing
  // file shows up as a size mismatch.
  Bytes file_bytes(const std::string& name) {
    platform::File file;
    if (!file.open(krov::test::real_disk(), run_.files.program_dir + name, platform::OpenMode::read,
                   platform::Share::deny_none))
      return {};
    std::string text;
    EXPECT_TRUE(file.read_all(text));
    return Bytes(text.begin(), text.end());
  }

  std::string console_text() { return captured_.console(); }

  // Today as the writers stamp it; a test that straddles midnight may see
  // either day.
  static bool dated_today(const Bytes& record) {
    // Day, month and year sit at offsets 8, 10 and 12 as little-endian 16-bit values, right after
    // the 8-byte address.
    auto today = platform::local_time(krov::test::real_clock().now_seconds());
    int day = record[8] | record[9] << 8;
    int month = record[10] | record[11] << 8;
    int year = record[12] | record[13] << 8;
    return day == today.day && month == today.month && year == today.year;
  }

  // Member order matters: dir_ is initialized from scratch_, and captured_ hooks run_.log, so each
  // must be declared after the member it uses.
  test::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST_F(StatisticsFileTest, TrafficRecordsAreAppended) {
  ASSERT_EQ(record_traffic(run_, Address{2, 5020, 1, 0}, "NODEDIFF.Z46", "NODEDIFF", 18734,
                           0x1A2B3C4D),
            StatsWrite::recorded);
  ASSERT_EQ(record_traffic(run_, Address{2, 5020, 100, 7}, "FPC-2.6.ZIP", "DEVTOOLS",
                           0x123456789ull, 0),
            StatsWrite::recorded);
  Bytes bytes = file_bytes("K-ROV.STA");
  ASSERT_EQ(bytes.size(), 2 * 82u);
  Bytes first(bytes.begin(), bytes.begin() + 82);
  Bytes second(bytes.begin() + 82, bytes.end());
  ASSERT_TRUE(dated_today(first));
  ASSERT_TRUE(dated_today(second));

  TrafficRecord expected;
  // The date is taken from the written record, which is already checked to be today, so only the
  // other fields are compared. Day and month fit in their low bytes.
  expected.date = RecordDate{first[8], first[10], first[12] | first[13] << 8};
  expected.address = Address{2, 5020, 1, 0};
  expected.file_size = 18734;
  expected.crc = 0x1A2B3C4D;
  expected.file_name = "NODEDIFF.Z46";
  expected.area = "NODEDIFF";
  EXPECT_EQ(first, to_bytes(encode_traffic_record(expected)));
  // A size beyond 32 bits is stored as the largest one.
  EXPECT_EQ(Bytes(second.begin() + 14, second.begin() + 18), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // Offset 22 is the file name field, after address, date, size and CRC.
  EXPECT_EQ(Bytes(second.begin() + 22, second.begin() + 42), text_field("FPC-2.6.ZIP", 20));
  // Traffic records are written without any console line.
  EXPECT_EQ(console_text(), "");
}

TEST_F(StatisticsFileTest, DamagedFileIsAppendedToAllTheSame) {
  {
    platform::File file;
    ASSERT_TRUE(file.open(krov::test::real_disk(), run_.files.program_dir + "K-ROV.STA",
                          platform::OpenMode::write, platform::Share::deny_none));
    ASSERT_TRUE(file.write("12345"));
  }
  // The five stray bytes are not a multiple of 82. The record is added after them without trimming
  // or realigning, so it begins at offset 5.
  ASSERT_EQ(record_traffic(run_, Address{2, 5020, 1, 0}, "A.ZIP", "A", 1, 2), StatsWrite::recorded);
  Bytes bytes = file_bytes("K-ROV.STA");
  ASSERT_EQ(bytes.size(), 5 + 82u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{'1', '2', '3', '4', '5'}));
  EXPECT_EQ(Bytes(bytes.begin() + 5 + 22, bytes.begin() + 5 + 42), text_field("A.ZIP", 20));
}

TEST_F(StatisticsFileTest, FindsAnExistingFileWhateverItsLetterCase) {
  {
    platform::File file;
    ASSERT_TRUE(file.open(krov::test::real_disk(), run_.files.program_dir + "k-rov.sta",
                          platform::OpenMode::write, platform::Share::deny_none));
  }
  // The existing lower-case file is appended to; no second, upper-case file is created.
  ASSERT_EQ(record_traffic(run_, Address{2, 5020, 1, 0}, "A.ZIP", "A", 1, 2), StatsWrite::recorded);
  EXPECT_EQ(fs::file_size(dir_ / "k-rov.sta"), 82u);
  EXPECT_FALSE(fs::exists(dir_ / "K-ROV.STA"));
}

TEST_F(StatisticsFileTest, LoopRecordsGoToTheirDirection) {
  ASSERT_EQ(record_loop(run_, LoopDirection::incoming, Address{2, 463, 5, 1}, "FPC-2.6.ZIP",
                        "DEVTOOLS", 0x89ABCDEF),
            StatsWrite::recorded);
  // An incoming loop record is announced on the console with the sender's address, the file and
  // the area.
  EXPECT_EQ(console_text(),
            " \x10 K-Rov Loop Stat: Node 2:463/5.1 got file FPC-2.6.ZIP (area DEVTOOLS)\n");
  ASSERT_EQ(record_loop(run_, LoopDirection::outgoing, Address{2, 5020, 1, 0}, "A.ZIP", "A",
                        7),
            StatsWrite::recorded);
  ASSERT_EQ(record_loop(run_, LoopDirection::outgoing, Address{2, 5020, 2, 0}, "B.ZIP", "B",
                        8),
            StatsWrite::recorded);
  // Only the incoming record is announced.
  EXPECT_EQ(console_text(),
            " \x10 K-Rov Loop Stat: Node 2:463/5.1 got file FPC-2.6.ZIP (area DEVTOOLS)\n");

  Bytes in = file_bytes("KROVLOOP.IN");
  ASSERT_EQ(in.size(), 78u);
  ASSERT_TRUE(dated_today(in));
  LoopRecord expected;
  expected.address = Address{2, 463, 5, 1};
  expected.date = RecordDate{in[8], in[10], in[12] | in[13] << 8};
  expected.file_name = "FPC-2.6.ZIP";
  expected.area = "DEVTOOLS";
  expected.crc = 0x89ABCDEF;
  EXPECT_EQ(in, to_bytes(encode_loop_record(expected)));

  Bytes out = file_bytes("KROVLOOP.OUT");
  ASSERT_EQ(out.size(), 2 * 78u);
  EXPECT_EQ(Bytes(out.begin() + 14, out.begin() + 34), text_field("A.ZIP", 20));
  EXPECT_EQ(Bytes(out.begin() + 78 + 14, out.begin() + 78 + 34), text_field("B.ZIP", 20));
  // Offset 74 of the second record is the low byte of its CRC, which is 8.
  EXPECT_EQ(out[78 + 74], 8);
}

TEST_F(StatisticsFileTest, ReceiptWithoutNameOrAreaRecordsNothing) {
  // A loop record with an empty area or an empty file name is skipped: the call still reports
  // recorded, yet no file is created and nothing is printed.
  EXPECT_EQ(record_loop(run_, LoopDirection::incoming, Address{2, 463, 5, 0}, "A.ZIP", "", 1),
            StatsWrite::recorded);
  EXPECT_EQ(record_loop(run_, LoopDirection::outgoing, Address{2, 463, 5, 0}, "", "AREA", 1),
            StatsWrite::recorded);
  EXPECT_FALSE(fs::exists(dir_ / "KROVLOOP.IN"));
  EXPECT_FALSE(fs::exists(dir_ / "KROVLOOP.OUT"));
  EXPECT_EQ(console_text(), "");
}

TEST_F(StatisticsFileTest, MissingDirectoryFailsAndIsReported) {
  // The trailing slash is needed because program_dir is used as a prefix, so the error line must
  // show the full file name.
  const std::string dir = (dir_ / "no" / "such" / "dir").string() + "/";
  run_.files.program_dir = dir;
  EXPECT_EQ(record_traffic(run_, Address{2, 5020, 1, 0}, "A.ZIP", "A", 1, 2),
            StatsWrite::not_recorded);
  EXPECT_EQ(record_loop(run_, LoopDirection::outgoing, Address{2, 5020, 1, 0}, "A.ZIP", "A", 2),
            StatsWrite::not_recorded);
  // Each failed call logs one error naming the file it tried. The loop record goes to KROVLOOP.OUT
  // because its direction is outgoing.
  EXPECT_EQ(console_text(), " ? K-Rov Error: Cannot write file " + dir + "K-ROV.STA\n"
                            " ? K-Rov Error: Cannot write file " + dir + "KROVLOOP.OUT\n");
}

TEST_F(StatisticsFileTest, FailedWriteIsReported) {
  // The filler is twice the size of the 64 KB file system, so no room is left for the record.
  // Where such a file system cannot be mounted, the test is skipped.
  test::SmallFileSystem disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  test::write_bytes(disk.path() + "/FILLER", std::string(128 * 1024, 'x'));
  run_.files.program_dir = disk.path() + "/";
  EXPECT_EQ(record_traffic(run_, Address{2, 5020, 1, 0}, "A.ZIP", "A", 1, 2),
            StatsWrite::not_recorded);
  EXPECT_EQ(console_text(),
            " ? K-Rov Error: Cannot write file " + run_.files.program_dir + "K-ROV.STA\n");
}

}  // namespace
}  // namespace krov
