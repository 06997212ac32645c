/*
 * Checks the two AreaTable helpers the reader and writer lean on. in_use is the run of entries
 * from the start that have a Path. free_entry hands out the first entry without a Path, cleared,
 * or else a new one until capacity, and after that null.
 */
#include "areas/area_table.h"

#include <gtest/gtest.h>

#include <string>

namespace krov {
namespace {

TEST(AreaTable, InUseIsTheLeadingRunOfEntriesWithPath) {
  AreaTable table;
  EXPECT_TRUE(table.in_use().empty());
  for (const char* path : {"/a", "/b"}) table.free_entry()->Path = path;
  // An entry with no Path ends the run, so /d after it is not counted.
  table.entries.emplace_back();
  table.entries.emplace_back().Path = "/d";
  ASSERT_EQ(table.in_use().size(), 2u);
  EXPECT_EQ(table.in_use()[1].Path, "/b");
}

TEST(AreaTable, FreeEntryReusesTheFirstGapClearedAndStopsAtCapacity) {
  AreaTable table;
  table.entries.emplace_back().Path = "/a";
  AreaEntry& gap = table.entries.emplace_back();
  gap.Area = "OLD";
  table.entries.emplace_back().Path = "/c";
  AreaEntry* fresh = table.free_entry();
  EXPECT_EQ(fresh, &gap);
  EXPECT_EQ(fresh->Area, std::nullopt);

  fresh->Path = "/b";
  const AreaEntry* first = &table.entries[0];
  while (AreaEntry* e = table.free_entry()) e->Path = "/more";
  EXPECT_EQ(table.entries.size(), AreaTable::capacity);
  EXPECT_EQ(table.in_use().size(), AreaTable::capacity);
  EXPECT_EQ(first, &table.entries[0]);  // entries never moved while adding
}

}  // namespace
}  // namespace krov
