/*
 * Checks sort_area_entries and sort_areas on AreaTable entries: tags are ordered without regard to
 * letter case, untagged entries move ahead of the tagged ones in their own order, and only the
 * entries before the first one with no Path are sorted. Each entry moves with all its fields, its
 * comments and trailing text included, while the table's header text stays put.
 */
#include "areas/area_sort.h"
#include "support/captured_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "support/test_disk.h"

namespace krov {
namespace {

AreaEntry area(const std::string& path, AreaText tag) {
  AreaEntry entry;
  entry.Path = path;
  entry.Area = std::move(tag);
  return entry;
}

// Lists each entry's Path, writing "(none)" for an entry without one so that its place in the
// order shows.
std::vector<std::string> paths(const AreaTable& table) {
  std::vector<std::string> result;
  for (const AreaEntry& e : table.entries) result.push_back(e.Path.value_or("(none)"));
  return result;
}

TEST(AreaSort, OrdersTagsIgnoringLetterCase) {
  struct Case {
    std::vector<std::string> tags;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {{"files", "BBS", "Apps"}, {"Apps", "BBS", "files"}},
      // Letters compare as lower case: '_' comes before them, digits first.
      {{"a", "Z", "_x", "1"}, {"1", "_x", "a", "Z"}},
      // A prefix comes first; bytes above 127 after ASCII.
      {{"books", "\xe9t\xe9", "BOOK", "book_s"}, {"BOOK", "book_s", "books", "\xe9t\xe9"}},
  };
  for (const Case& c : cases) {
    AreaTable table;
    // Each tag also names its entry's path; the result is read back from the tags.
    for (const std::string& tag : c.tags) table.entries.push_back(area("/" + tag, tag));
    sort_area_entries(table);
    std::vector<std::string> got;
    for (const AreaEntry& e : table.entries) got.push_back(*e.Area);
    EXPECT_EQ(got, c.sorted);
  }
}

TEST(AreaSort, UntaggedAreasMoveToTheTopInTheirOrder) {
  AreaTable table;
  table.entries.push_back(area("/b", "B"));
  table.entries.push_back(area("/none1", std::nullopt));
  table.entries.push_back(area("/a", "A"));
  table.entries.push_back(area("/none2", std::nullopt));
  sort_area_entries(table);
  EXPECT_EQ(paths(table), (std::vector<std::string>{"/none1", "/none2", "/a", "/b"}));
}

TEST(AreaSort, EntriesMoveWithTheirCommentsAndKeptText) {
  AreaTable table;
  table.header_text = "\r\n; table head";
  table.entries.push_back(area("/z", "Z"));
  table.entries.back().Area_comment = " last";
  table.entries.back().trailing_text = "\r\n; about Z";
  table.entries.push_back(area("/a", "A"));
  table.entries.back().Downlinks = " 7";
  sort_area_entries(table);
  EXPECT_EQ(table.header_text, "\r\n; table head");
  EXPECT_EQ(table.entries[0].Path, "/a");
  EXPECT_EQ(table.entries[0].Downlinks, " 7");
  // The comment text after Z moved with Z, not with the position it held, so the entry now first
  // has none.
  EXPECT_EQ(table.entries[0].trailing_text, "");
  EXPECT_EQ(table.entries[1].Path, "/z");
  EXPECT_EQ(table.entries[1].Area_comment, " last");
  EXPECT_EQ(table.entries[1].trailing_text, "\r\n; about Z");
}

TEST(AreaSort, StopsAtTheFirstEntryWithoutPath) {
  AreaTable table;
  table.entries.push_back(area("/c", "C"));
  table.entries.push_back(area("/b", "B"));
  table.entries.emplace_back();
  table.entries.push_back(area("/a", "A"));
  sort_area_entries(table);
  // The empty entry ends the sorted range: /c and /b swap, while /a behind it keeps its place at
  // the end.
  EXPECT_EQ(paths(table), (std::vector<std::string>{"/b", "/c", "(none)", "/a"}));

  AreaTable first_free;
  first_free.entries.emplace_back();
  first_free.entries.push_back(area("/b", "B"));
  first_free.entries.push_back(area("/a", "A"));
  // With the pathless entry first nothing is sorted, so /b stays ahead of /a.
  sort_area_entries(first_free);
  EXPECT_EQ(paths(first_free), (std::vector<std::string>{"(none)", "/b", "/a"}));
}

TEST(AreaSort, SortAreasLogsEvenForAnEmptyTable) {
  RunState run{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured(run.log, test::CapturedConsole::Output::with_console);
  sort_areas(run);
  run.areas.entries.push_back(area("/b", "B"));
  run.areas.entries.push_back(area("/a", "A"));
  sort_areas(run);
  EXPECT_EQ(paths(run.areas), (std::vector<std::string>{"/a", "/b"}));
  // One identical log line per call, the first from the empty table before any entry was added.
  EXPECT_EQ(captured.console(),
            " \x04 K-Rov Sort: sorting fileareas by tags.\n"
            " \x04 K-Rov Sort: sorting fileareas by tags.\n");
}

}  // namespace
}  // namespace krov
