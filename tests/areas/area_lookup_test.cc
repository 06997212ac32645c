/*
 * Checks find_area on an AreaTable: a tag matches only whole and regardless of letter case, the
 * first of two matching entries is returned, the search ends at the first entry with no Path, and
 * entries with no tag are passed over.
 */
#include "areas/area_lookup.h"

#include <gtest/gtest.h>

#include <string>

namespace krov {
namespace {

// Builds an entry with only Path and Area set; the tag may be std::nullopt.
AreaEntry area(const std::string& path, const AreaText& tag) {
  AreaEntry entry;
  entry.Path = path;
  entry.Area = tag;
  return entry;
}

TEST(AreaLookup, FindsTheFirstAreaOfATagWhateverItsCase) {
  AreaTable table;
  table.entries.push_back(area("/files/a/*.*", "UTILS"));
  table.entries.push_back(area("/files/b/*.*", "Files.Util"));
  table.entries.push_back(area("/files/c/*.*", "FILES.UTIL"));  // a twin: the first wins

  EXPECT_EQ(find_area(table, "utils"), &table.entries[0]);
  EXPECT_EQ(find_area(table, "FILES.util"), &table.entries[1]);
  EXPECT_EQ(find_area(table, "FILES.UTI"), nullptr);
  EXPECT_EQ(find_area(table, "FILES.UTILS"), nullptr);

  // Through a const reference the lookup returns the address of the same entry.
  const AreaTable& same = table;
  EXPECT_EQ(find_area(same, "files.util"), &table.entries[1]);
}

TEST(AreaLookup, StopsAtTheFirstEntryWithoutPathAndSkipsEntriesWithoutTag) {
  AreaTable table;
  table.entries.push_back(area("/files/a/*.*", std::nullopt));
  table.entries.push_back(area("/files/b/*.*", "NODELIST"));
  AreaEntry unused;
  unused.Area = "LATER";
  table.entries.push_back(unused);
  table.entries.push_back(area("/files/d/*.*", "BEHIND"));

  EXPECT_EQ(find_area(table, "nodelist"), &table.entries[1]);
  EXPECT_EQ(find_area(table, "LATER"), nullptr);
  EXPECT_EQ(find_area(table, "BEHIND"), nullptr);
  EXPECT_EQ(find_area(table, ""), nullptr);  // no entry has an empty tag

  // An empty tag is still a tag: once the first entry is given one, it matches the empty lookup.
  table.entries[0].Area = "";
  EXPECT_EQ(find_area(table, ""), &table.entries[0]);
}

}  // namespace
}  // namespace krov
