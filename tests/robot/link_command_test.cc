/*
 * Tests group_allowed and link_command against a fixed set of areas and the node 2:5020/1.0 with
 * groups A and B. Each command changes the downlink and uplink lists of areas in run_.areas,
 * writes lines to an optional report file and returns a LinkResult; the cases check all three.
 * Link lists hold entries relative to the area AKA, so " 1" under 2:5020/100.0 is the node itself.
 * The fixture logs to k-rov.log in a scratch directory and captures console output.
 */
#include "robot/link_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/captured_console.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

struct GroupCase {
  const char* area_group;
  const char* node_groups;
  bool names_mode;
  bool allowed;
};

TEST(GroupAllowed, LettersAndNames) {
  // An empty area group is open to every node, and an empty node list closes every grouped area.
  // Outside names mode a one-letter group must be among the node's letters in exact case. In names
  // mode, or for a group longer than one letter, whole names compare ignoring case, so FIL and
  // FILES,BBS fail and "A" does not match "AB".
  const GroupCase cases[] = {
      {"", "", false, true},           // an area without group is open to all
      {"", "AB", true, true},
      {"B", "", false, false},         // a node without groups: no grouped area
      {"FILES", "", true, false},
      {"B", "AB", false, true},
      {"A", "AB", false, true},
      {"C", "AB", false, false},
      {"b", "AB", false, false},       // letters are compared in exact case
      {"FILES", "FILES,BBS", true, true},
      {"files", "FILES,BBS", true, true},
      {"Files", "FILES,BBS", true, true},
      {"bbs", "FILES,BBS", true, true},
      {"FIL", "FILES,BBS", true, false},
      {"FILES,BBS", "FILES,BBS", true, false},
      {"A", "AB", true, false},        // names mode: a letter is a whole name
      {"A", "A,B", true, true},
      {"ab", "AB", false, true},       // longer groups are names even so
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(group_allowed(c.area_group, c.node_groups, c.names_mode), c.allowed)
        << "group '" << c.area_group << "' for '" << c.node_groups << "' names "
        << c.names_mode;
  }
}

// Same AKA and path as for the area report; flags such as "+Y" are set only when given.
AreaEntry area(const char* tag, const char* group, const char* downlinks,
               const char* uplinks = nullptr, const char* flags = nullptr) {
  AreaEntry e;
  e.AKA = {2, 5020, 100, 0};
  e.Path = std::string("/files/") + tag;
  e.Area = tag;
  if (group) e.Group = group;
  if (downlinks) e.Downlinks = downlinks;
  if (uplinks) e.Uplinks = uplinks;
  if (flags) e.Flags = flags;
  return e;
}

class LinkCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.log.set_file(dir_.dir() + "k-rov.log", krov::test::real_disk());
    run_.own.main = {2, 5020, 100, 0};
    reset();
  }

  // The areas, the node and an empty report as every case starts with them.
  void reset() {
    // FILES has the node as a downlink, MASKED through a mask and UPONLY as an uplink only;
    // SECRET's group C is not among the node's groups.
    run_.areas.entries = {
        area("FILES", "A", " 1 2 3"),
        area("BOOKS", "B", nullptr),
        area("SECRET", "C", " 7"),
        area("OPEN", nullptr, " 2"),
        area("MASKED", "A", " 2:5020/*"),
        area("UPONLY", "B", " 2", " 1"),
        area("TWOWAY", "A", nullptr, nullptr, "+Y"),
    };
    node_ = {{2, 5020, 1, 0}, "pw", "AB", ""};
    ASSERT_TRUE(report_.create(krov::test::real_disk(), dir_.dir() + "REPORT.TMP"));
  }

  // Throws when no area has the tag, so a case naming a wrong area fails instead of checking
  // another one; every area here has a tag.
  AreaEntry& find(const char* tag) {
    for (AreaEntry& e : run_.areas.entries) {
      if (*e.Area == tag) return e;
    }
    throw std::runtime_error(tag);
  }
  // Closes the report so that all its lines reach the file; it must be created again, as reset
  // does, before another command writes to it.
  std::string report() {
    report_.close();
    return dir_.read_file("REPORT.TMP");
  }
  std::string console() { return captured_.console(); }

  test::ScratchDir dir_;
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
  NodeEntry node_;
  ReportFile report_;
};

// One command and what it must leave: the result, the whole report, and the two lists of one area,
// where a list that is unset must stay unset.
struct LinkCase {
  const char* name;
  const char* tag;
  bool link;
  bool moderator;
  LinkResult result;
  const char* report;  // REPORT.TMP after the command, CR LF line ends
  const char* area;    // the area whose lists are checked
  const char* downlinks;
  const char* uplinks;  // nullptr: no Uplinks
};

TEST_F(LinkCommandTest, OneTag) {
  // A link appends a blank and the node's short form, so OPEN's " 2" becomes " 2 1". An unlink
  // rewrites the list as each kept entry followed by a blank, so " 1 2 3" becomes "2 3 ". Tags
  // match in any case and only the first word counts. A moderator may link outside the groups,
  // with a second report line.
  const LinkCase cases[] = {
      {"link within the groups", "BOOKS", true, false, LinkResult::linked,
       "Area BOOKS (group B) linked for 2:5020/1.0\r\n", "BOOKS", " 1", nullptr},
      {"tag in other case, text after it", "books please", true, false, LinkResult::linked,
       "Area BOOKS (group B) linked for 2:5020/1.0\r\n", "BOOKS", " 1", nullptr},
      {"area without group", "OPEN", true, false, LinkResult::linked,
       "Area OPEN (group ) linked for 2:5020/1.0\r\n", "OPEN", " 2 1", nullptr},
      {"group not of the node", "SECRET", true, false, LinkResult::refused,
       "Area SECRET (group C) is not accessable.\r\n", "SECRET", " 7", nullptr},
      {"moderator outside the groups", "SECRET", true, true, LinkResult::linked,
       "Area SECRET (group C) linked for 2:5020/1.0\r\n"
       "Group C could not be managed by 2:5020/1.0.\r\n",
       "SECRET", " 7 1", nullptr},
      {"already in the list", "FILES", true, false, LinkResult::refused,
       "Area FILES is already linked.\r\n", "FILES", " 1 2 3", nullptr},
      {"already through a mask", "MASKED", true, false, LinkResult::refused,
       "Area MASKED is already linked.\r\n", "MASKED", " 2:5020/*", nullptr},
      {"area flag +Y makes an uplink too", "TWOWAY", true, false, LinkResult::linked,
       "Area TWOWAY (group A) linked for 2:5020/1.0\r\n", "TWOWAY", " 1", " 1"},
      {"unknown tag", "NOPE", true, false, LinkResult::area_not_found, "Area NOPE not found.\r\n",
       "FILES", " 1 2 3", nullptr},
      {"unlink from a short list", "FILES", false, false, LinkResult::unlinked,
       "Area FILES unlinked for 2:5020/1.0\r\n", "FILES", "2 3 ", nullptr},
      {"unlink an uplink only", "UPONLY", false, false, LinkResult::refused,
       "Area UPONLY unlinked for 2:5020/1.0\r\n", "UPONLY", " 2", ""},
      {"unlink what is not linked", "BOOKS", false, false, LinkResult::refused,
       "Area BOOKS is not linked.\r\n", "BOOKS", nullptr, nullptr},
      {"unlink outside the groups", "SECRET", false, false, LinkResult::refused,
       "Area SECRET (group C) is not accessable.\r\n", "SECRET", " 7", nullptr},
      {"unlink unknown tag", "NOPE", false, false, LinkResult::area_not_found,
       "Area NOPE not found.\r\n", "FILES", " 1 2 3", nullptr},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same areas and an empty report, so changes from earlier cases
    // don't carry over.
    reset();
    EXPECT_EQ(link_command(run_, node_, c.tag, c.link, &report_, c.moderator), c.result);
    EXPECT_EQ(report(), c.report);
    const AreaEntry& e = find(c.area);
    // A list that was unset, like BOOKS's downlinks on an unlink, must not turn into an empty
    // string.
    EXPECT_EQ(e.Downlinks.has_value(), c.downlinks != nullptr);
    if (c.downlinks && e.Downlinks) {
      EXPECT_EQ(*e.Downlinks, c.downlinks);
    }
    EXPECT_EQ(e.Uplinks.has_value(), c.uplinks != nullptr);
    if (c.uplinks && e.Uplinks) {
      EXPECT_EQ(*e.Uplinks, c.uplinks);
    }
  }
}

// With the node flag +Y both lists change, and an unlink leaves them empty rather than unset. The
// report holds both lines because it is not recreated in between.
TEST_F(LinkCommandTest, NodeFlagPlusYLinksAndUnlinksBothWays) {
  node_.flags = "+Y";
  EXPECT_EQ(link_command(run_, node_, "BOOKS", true, &report_, false), LinkResult::linked);
  EXPECT_EQ(*find("BOOKS").Downlinks, " 1");
  EXPECT_EQ(*find("BOOKS").Uplinks, " 1");
  EXPECT_EQ(link_command(run_, node_, "BOOKS", false, &report_, false), LinkResult::unlinked);
  EXPECT_EQ(*find("BOOKS").Downlinks, "");
  EXPECT_EQ(*find("BOOKS").Uplinks, "");
  EXPECT_EQ(report(),
            "Area BOOKS (group B) linked for 2:5020/1.0\r\n"
            "Area BOOKS unlinked for 2:5020/1.0\r\n");
}

// Entries are written relative to the area AKA 2:5030/1.0. The point 2:5020/1.3 is in the same
// zone and drops the zone, while the node in zone 1 is kept in full. A null report is allowed.
TEST_F(LinkCommandTest, ShortFormIsRelativeToTheAreaAka) {
  find("BOOKS").AKA = {2, 5030, 1, 0};
  NodeEntry point{{2, 5020, 1, 3}, "pw", "B", ""};
  NodeEntry other_zone{{1, 1, 1, 0}, "pw", "B", ""};
  ASSERT_EQ(link_command(run_, point, "BOOKS", true, nullptr, false), LinkResult::linked);
  ASSERT_EQ(link_command(run_, other_zone, "BOOKS", true, nullptr, false), LinkResult::linked);
  EXPECT_EQ(*find("BOOKS").Downlinks, " 5020/1.3 1:1/1");
  ASSERT_EQ(link_command(run_, point, "BOOKS", false, nullptr, false), LinkResult::unlinked);
  EXPECT_EQ(*find("BOOKS").Downlinks, "1:1/1 ");
}

// All 599 other entries of a list far longer than one line survive, each rewritten in short form.
TEST_F(LinkCommandTest, UnlinkKeepsEveryOtherEntryOfALongList) {
  std::string list;
  for (int node = 1; node <= 600; ++node) list += " 2:5020/" + std::to_string(node);
  find("BOOKS").Downlinks = list;
  EXPECT_EQ(link_command(run_, node_, "BOOKS", false, nullptr, false), LinkResult::unlinked);
  std::string expected;
  for (int node = 2; node <= 600; ++node) expected += std::to_string(node) + " ";
  EXPECT_EQ(*find("BOOKS").Downlinks, expected);
}

// Every entry equal to the node is removed, 2:5020/1 and 2:5020/1.0 alike. 2:5020/7.0 is shortened
// to 7, 1:1/1 is kept, and x is not written back.
TEST_F(LinkCommandTest, UnlinkWritesTheOtherEntriesBackInListOrderAndShortForm) {
  find("BOOKS").Downlinks = "3 2:5020/1 2:5020/7.0 1:1/1  x 2:5020/1.0";
  EXPECT_EQ(link_command(run_, node_, "BOOKS", false, nullptr, false), LinkResult::unlinked);
  EXPECT_EQ(*find("BOOKS").Downlinks, "3 7 1:1/1 ");
}

// ALL links, in list order, each area the groups allow that is not yet linked. SECRET is outside
// the groups, and FILES and MASKED are already linked.
TEST_F(LinkCommandTest, AllLinksEveryAreaOfTheGroupsNotYetLinked) {
  EXPECT_EQ(link_command(run_, node_, "ALL", true, &report_, false), LinkResult::linked);
  EXPECT_EQ(report(),
            "Area BOOKS (group B) linked for 2:5020/1.0\r\n"
            "Area OPEN (group ) linked for 2:5020/1.0\r\n"
            "Area UPONLY (group B) linked for 2:5020/1.0\r\n"
            "Area TWOWAY (group A) linked for 2:5020/1.0\r\n");
  EXPECT_EQ(*find("SECRET").Downlinks, " 7");
  EXPECT_EQ(*find("UPONLY").Downlinks, " 2 1");
  EXPECT_EQ(*find("FILES").Downlinks, " 1 2 3");
}

TEST_F(LinkCommandTest, AllTwiceHasNothingToDoTheSecondTime) {
  // After the first ALL every allowed area is linked, so the second finds nothing and refuses; the
  // word is matched in any case.
  ASSERT_EQ(link_command(run_, node_, "all", true, nullptr, false), LinkResult::linked);
  ASSERT_TRUE(report_.create(krov::test::real_disk(), dir_.dir() + "REPORT.TMP"));
  EXPECT_EQ(link_command(run_, node_, "ALL", true, &report_, false), LinkResult::refused);
  EXPECT_EQ(report(), "Nothing to do with ALL.\r\n");
}

TEST_F(LinkCommandTest, StarFromAModeratorKeepsToTheGroups) {
  // * acts as ALL, and a moderator's right to link outside the groups does not reach it.
  EXPECT_EQ(link_command(run_, node_, "*", true, &report_, true), LinkResult::linked);
  EXPECT_EQ(*find("SECRET").Downlinks, " 7");
  EXPECT_EQ(report().find("could not be managed"), std::string::npos);
}

// An ALL unlink goes through every area, SECRET included. MASKED, set to " 2", does not hold the
// node and is not reported.
TEST_F(LinkCommandTest, AllUnlinkLooksAtEveryAreaWhateverItsGroup) {
  find("SECRET").Downlinks = " 1 7";
  find("MASKED").Downlinks = " 2";
  EXPECT_EQ(link_command(run_, node_, "All", false, &report_, false), LinkResult::unlinked);
  EXPECT_EQ(report(),
            "Area FILES unlinked for 2:5020/1.0\r\n"
            "Area SECRET unlinked for 2:5020/1.0\r\n"
            "Area UPONLY unlinked for 2:5020/1.0\r\n");
  EXPECT_EQ(*find("FILES").Downlinks, "2 3 ");
  EXPECT_EQ(*find("SECRET").Downlinks, "7 ");
  EXPECT_EQ(*find("UPONLY").Uplinks, "");
}

// In names mode groups compare as whole names ignoring case, so files and Files pass and FILESX
// does not.
TEST_F(LinkCommandTest, GroupNamesMode) {
  run_.group_names_mode = true;
  node_.groups = "FILES,BBS";
  find("BOOKS").Group = "files";
  find("OPEN").Group = "Files";
  find("SECRET").Group = "FILESX";
  EXPECT_EQ(link_command(run_, node_, "BOOKS", true, nullptr, false), LinkResult::linked);
  EXPECT_EQ(link_command(run_, node_, "OPEN", true, nullptr, false), LinkResult::linked);
  EXPECT_EQ(link_command(run_, node_, "SECRET", true, nullptr, false), LinkResult::refused);
  EXPECT_EQ(*find("BOOKS").Downlinks, " 1");
  EXPECT_EQ(*find("OPEN").Downlinks, " 2 1");
  EXPECT_EQ(*find("SECRET").Downlinks, " 7");
}

TEST_F(LinkCommandTest, LogLinesCarryTheirMarkers) {
  // Links and missing areas both reach the log file with their own prefixes, even without a
  // report.
  ASSERT_EQ(link_command(run_, node_, "BOOKS", true, nullptr, false), LinkResult::linked);
  ASSERT_EQ(link_command(run_, node_, "NOPE", true, nullptr, false), LinkResult::area_not_found);
  EXPECT_EQ(dir_.read_file("k-rov.log"),
            " \x10 K-Rov Mgr: Area BOOKS (group B) linked for 2:5020/1.0\r\n"
            " ? K-Rov Warning: Area NOPE not found.\r\n");
}

TEST_F(LinkCommandTest, DebugShowsTheRebuiltLists) {
  // With debug on, each list entry is shown as it is analysed and each rebuilt list after it; this
  // goes to the console only.
  run_.log.set_debug(true);
  find("FILES").Uplinks = " 1 5";
  ASSERT_EQ(link_command(run_, node_, "FILES", false, nullptr, false), LinkResult::unlinked);
  std::string shown = console();
  EXPECT_NE(shown.find("Analysing 2:5020/1.0\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Analysing 2:5020/5.0\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("New uplink list 5 \n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("New downlink list 2 3 \n"), std::string::npos) << shown;
  // Debug lines stay out of the log file.
  EXPECT_EQ(dir_.read_file("k-rov.log").find("Analysing"), std::string::npos);
}

}  // namespace
}  // namespace krov
