/*
 * Drives write_area_report with a fixture run state and node, and compares the report file byte
 * for byte. The list kind shows each tagged area of the node's groups, with a mark for how the
 * node is linked. The query kind shows each area the node is linked to, whatever its group. Both
 * end with a total line, and the list adds the node's groups. A head file, when present, is copied
 * first.
 */
#include "robot/area_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/captured_console.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Builds an area on AKA 2:5020/100.0 with path /files/<tag>; a null argument leaves that field
// unset rather than empty. Link lists hold short forms relative to that AKA, so " 1" names
// 2:5020/1, the fixture node.
AreaEntry area(const char* tag, const char* group, const char* comment,
               const char* downlinks = nullptr, const char* uplinks = nullptr) {
  AreaEntry e;
  e.AKA = {2, 5020, 100, 0};
  e.Path = std::string("/files/") + tag;
  e.Area = tag;
  if (group) e.Group = group;
  if (comment) e.Comment = comment;
  if (downlinks) e.Downlinks = downlinks;
  if (uplinks) e.Uplinks = uplinks;
  return e;
}

class AreaReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Head files in the scratch directory; a test that writes none gets a report that starts with
    // the area lines.
    run_.files.lst = dir_.dir() + "K-ROV.LST";
    run_.files.que = dir_.dir() + "K-ROV.QUE";
    run_.own.main = {2, 5020, 100, 0};
  }

  std::string report(AreaReport kind) {
    EXPECT_EQ(write_area_report(run_, node_, kind, dir_.dir() + "QUERY.TMP"), ReportWrite::written);
    return dir_.read_file("QUERY.TMP");
  }

  test::ScratchDir dir_;
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
  // The node 2:5020/1.0 with groups "AB" and no flags.
  NodeEntry node_{{2, 5020, 1, 0}, "pw", "AB", ""};
};

TEST_F(AreaReportTest, QueryWithoutLinksHasHeadAndZeroTotal) {
  dir_.write_file("K-ROV.QUE", "Linked areas of ~A\n");  // copied byte for byte
  run_.areas.entries = {area("FILES", "A", "Files", " 2")};
  EXPECT_EQ(report(AreaReport::query), "Linked areas of ~A\n\r\n Total areas linked: 0\r\n");
}

// Marks are + for a downlink only, * for an uplink only, & for both and a blank for none. SECRET
// is linked but outside the groups, and UNTAGGED has no tag, so neither is listed or counted. Tags
// are padded to 20 columns plus two blanks and groups to seven plus one; a line without a comment
// ends right after the group.
TEST_F(AreaReportTest, ListShowsTheGroupsOfTheNodeWithMarks) {
  dir_.write_file("K-ROV.LST", "Head\r\n");
  run_.areas.entries = {
      area("DOWN", "A", "Down only", " 1 2"),
      area("SECRET", "C", "Not for the node", " 1"),
      area("UP", "B", "Up only", nullptr, " 1"),
      area("BOTH", nullptr, "No group", " 2:5020/*", " 1"),
      area("NONE", "B", nullptr),
  };
  run_.areas.entries.push_back(area("UNTAGGED", nullptr, "x", " 1"));
  run_.areas.entries.back().Area.reset();
  EXPECT_EQ(report(AreaReport::list),
            "Head\r\n"
            " +DOWN                  A       Down only\r\n"
            " *UP                    B       Up only\r\n"
            " &BOTH                          No group\r\n"
            "  NONE                  B\r\n"
            "\r\n Total areas available: 4\r\n"
            " Groups available:      AB\r\n");
}

// The group column keeps only the first seven characters of a group.
TEST_F(AreaReportTest, QueryShowsOnlyLinkedAreasWhateverTheirGroup) {
  run_.areas.entries = {
      area("DOWN", "A", "Down only", " 1 2"),
      area("SECRET", "LONGGROUPNAME", "Linked anyway", " 1"),
      area("NONE", "B", "Not linked", " 2"),
  };
  EXPECT_EQ(report(AreaReport::query),
            " +DOWN                  A       Down only\r\n"
            " +SECRET                LONGGRO Linked anyway\r\n"
            "\r\n Total areas linked: 2\r\n");
}

// In names mode the area group files matches the node's FILES. The entry without a path ends the
// walk, so AFTER is neither listed nor counted.
TEST_F(AreaReportTest, GroupsLineDropsALeadingCommaAndWalkStopsAtAnEntryWithoutPath) {
  run_.group_names_mode = true;
  node_.groups = ",FILES,BBS";
  run_.areas.entries = {area("ONE", "files", nullptr), area("GAP", nullptr, nullptr),
                        area("AFTER", "BBS", nullptr)};
  run_.areas.entries[1].Path.reset();
  EXPECT_EQ(report(AreaReport::list),
            "  ONE                   files\r\n"
            "\r\n Total areas available: 1\r\n"
            " Groups available:      FILES,BBS\r\n");
}

// A line is broken at the last blank or underscore between its 79th and 42nd characters, which is
// dropped; the rest goes on an indented line. With the 25-letter tag the comment starts at column
// 38, so the blank after push is the 75th character and the one after this the 80th: the line
// breaks at the 75th.
TEST_F(AreaReportTest, LongLinesWrap) {
  const std::string x46(46, 'x');
  run_.areas.entries = {
      area("ABCDEFGHIJKLMNOPQRSTUVWXY", "A",
           "A comment that is long enough to push this line past the edge of the screen", " 1"),
      area("UNDERSCORE", "A",
           "Words_joined_by_underscores_only_so_that_the_break_falls_on_one_of_them_x", " 1"),
      // Blanks only before the 42nd character: written whole.
      area("NOBREAK", "A", (x46 + x46).c_str(), " 1"),
      // A blank as the 79th character is the first break looked at ...
      area("AT79", "A", (x46 + " tail").c_str(), " 1"),
      // ... one as the 80th is not looked at.
      area("AT80", "A", (x46 + "x tail").c_str(), " 1"),
      // The 42nd character is the last one looked at; the 41st is not.
      area("AT42", "A", ("xxxxxxxxx " + x46).c_str(), " 1"),
      area("AT41", "A", ("xxxxxxxx " + x46 + "x").c_str(), " 1"),
  };
  const std::string indent(32, ' ');
  EXPECT_EQ(report(AreaReport::query),
            " +ABCDEFGHIJKLMNOPQRSTUVWXY  A       A comment that is long enough to push\r\n" +
                indent + "this line past the edge of the screen\r\n" +
                " +UNDERSCORE            A       Words_joined_by_underscores_only_so_that_the\r\n" +
                indent + "break_falls_on_one_of_them_x\r\n" +
                " +NOBREAK               A       " + x46 + x46 + "\r\n" +
                " +AT79                  A       " + x46 + "\r\n" + indent + "tail\r\n" +
                " +AT80                  A       " + x46 + "x tail\r\n" +
                " +AT42                  A       xxxxxxxxx\r\n" + indent + x46 + "\r\n" +
                " +AT41                  A       xxxxxxxx " + x46 + "x\r\n" +
                "\r\n Total areas linked: 7\r\n");
}

// A directory that does not exist makes the file impossible to create, which comes back as
// not_written.
TEST_F(AreaReportTest, ReportThatCannotBeCreated) {
  EXPECT_EQ(write_area_report(run_, node_, AreaReport::list, dir_.dir() + "no/such/QUERY.TMP"),
            ReportWrite::not_written);
}

}  // namespace
}  // namespace krov
