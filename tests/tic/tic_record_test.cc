/*
 * Checks init_tic_record, which fills a TicRecord for a new file from an area entry, and checks
 * that seen_by grows without a ceiling. The area helper builds an AreaEntry with a tag and an AKA,
 * and each test compares the fields after the call.
 */
#include "tic/tic_record.h"

#include <gtest/gtest.h>

namespace krov {
namespace {

// Only AKA and Area are compared against the record here; no assertion depends on Path.
AreaEntry area(const char* tag, Address aka) {
  AreaEntry entry;
  entry.AKA = aka;
  entry.Area = tag;
  entry.Path = "/files/utils/*.*";
  return entry;
}

TEST(InitTicRecord, MakesAFreshRecordFromTheArea) {
  TicRecord r;
  // Leftovers of an earlier TIC must not leak into the hatched one.
  r.set_description("old");
  r.set_magic("OLD");
  r.set_replaces("OLD.ZIP");
  r.set_from("2:1/1");
  r.set_password("pw");
  r.append_path_line("2:1/1 1 x");
  r.append_seen_by("2:1/1");
  r.crc = 0x1234;
  r.to = Address{2, 1, 1, 0};
  r.receipt = Address{2, 1, 1, 0};

  // The file name is upper-cased, the tag copied and the origin formatted from the AKA, while
  // every other field is reset.
  init_tic_record(r, "newfile.zip", area("UTILS", Address{2, 5020, 100, 0}));
  EXPECT_EQ(r.file_name, "NEWFILE.ZIP");
  EXPECT_EQ(r.area, "UTILS");
  EXPECT_EQ(r.origin, "2:5020/100");
  EXPECT_EQ(r.description, "");
  EXPECT_EQ(r.magic, "");
  EXPECT_EQ(r.replaces, "");
  EXPECT_EQ(r.from, "");
  EXPECT_EQ(r.password, "");
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.seen_by, "");
  EXPECT_EQ(r.crc, 0u);
  EXPECT_EQ(r.to, Address{});
  EXPECT_EQ(r.receipt, Address{});
}

TEST(InitTicRecord, OriginShowsAPointOnlyWhenThereIsOne) {
  TicRecord r;
  init_tic_record(r, "a", area("A", Address{2, 5020, 100, 3}));
  // A zero point is left out of the origin text.
  EXPECT_EQ(r.origin, "2:5020/100.3");
  init_tic_record(r, "a", area("A", Address{1, 2, 3, 0}));
  EXPECT_EQ(r.origin, "1:2/3");
}

TEST(InitTicRecord, LongNamesAndTagsAreCut) {
  TicRecord r;
  init_tic_record(r, std::string(60, 'n') + ".zip",
                  area(std::string(100, 'A').c_str(), Address{2, 5020, 100, 0}));
  // The name is cut to its first 39 characters, all n's, so the extension never appears.
  EXPECT_EQ(r.file_name, std::string(39, 'N'));
  EXPECT_EQ(r.area, std::string(79, 'A'));
}

TEST(InitTicRecord, AreaWithoutTagGivesAnEmptyTag) {
  TicRecord r;
  AreaEntry entry;
  entry.AKA = Address{2, 5020, 100, 0};
  init_tic_record(r, "a.zip", entry);
  EXPECT_EQ(r.area, "");
  EXPECT_EQ(r.origin, "2:5020/100");
}

TEST(TicRecord, SeenByGrowsWithoutCeiling) {
  TicRecord r;
  // Each append adds the value and one blank, so 20000 values exceed 200000 characters.
  for (int i = 0; i < 20000; ++i) r.append_seen_by("2:5020/" + std::to_string(i));
  EXPECT_GT(r.seen_by.size(), 200000u);
  EXPECT_EQ(r.seen_by.substr(0, 18), "2:5020/0 2:5020/1 ");
  EXPECT_EQ(r.seen_by.substr(r.seen_by.size() - 13), "2:5020/19999 ");
}

}  // namespace
}  // namespace krov
