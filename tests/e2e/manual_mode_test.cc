// Whole -Man runs of the real binary: requests typed on the command line
// for a configured node, the netmail they send and the links they leave in
// K-ROV.TBL.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/robot_node.h"

namespace krov {
namespace {

using test::Reply;
using test::RobotNode;

// Each expected reply body below ends with this tear line, appended straight after the report text
// and wrapped in bare carriage returns rather than CRLF.
const std::string tear = "\r--- K-Rov.NT 3.07\r";

// FILES starts with downlinks 1 and 2, which the tests that change nothing check is still there
// afterwards. Node 1's list shows only FILES and NEWS and the groups AB, so SECRET's group C lies
// outside what that node is offered.
const std::string table =
    "Path AREAS/FILES/\r\nArea FILES\r\nGroup A\r\nComment Files for all\r\nDownlinks 1 2\r\n\r\n"
    "Path AREAS/NEWS/\r\nArea NEWS\r\nGroup B\r\nComment News\r\n\r\n"
    "Path AREAS/SECRET/\r\nArea SECRET\r\nGroup C\r\nComment Not for everyone\r\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Keeps the replies in their order, so one comparison checks both which replies were made and the
// order they came in.
std::vector<std::string> subjects(const std::vector<Reply>& replies) {
  std::vector<std::string> s;
  for (const Reply& r : replies) s.push_back(r.subject);
  return s;
}

struct ManualNode : RobotNode {
  // The first argument holds extra control-file lines, as the rescan test shows; these nodes add
  // none.
  ManualNode() : RobotNode("", table) {}
  // The words are taken by value so that prepending -Man leaves the caller's vector alone. Every
  // run made through here is also checked for status 0 and for no leftover REPORT.TMP or
  // QUERY.TMP.
  test::RunResult man(std::vector<std::string> words) const {
    words.insert(words.begin(), "-Man");
    test::RunResult r = run(words);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("REPORT.TMP")));
    EXPECT_FALSE(std::filesystem::exists(path("QUERY.TMP")));
    return r;
  }
};

TEST(ManualModeE2eTest, AddressAloneOnlyLogsTheRequest) {
  ManualNode node;
  node.man({"2:5020/1"});
  EXPECT_TRUE(node.replies().empty());
  std::string log = node.log();
  EXPECT_TRUE(contains(log, " \x10 K-Rov Man request: \"2:5020/1\"\r\n")) << log;
  EXPECT_FALSE(contains(log, "K-Rov Man:"));
  EXPECT_FALSE(contains(log, "K-Rov Mgr:"));
  EXPECT_TRUE(contains(node.read("K-ROV.TBL"), " Downlinks    1 2\r\n"));
}

TEST(ManualModeE2eTest, ListThenReportOfUnlinkAndLink) {
  ManualNode node;
  // The bare "1" is completed from the node's own address 2:5020/100, so the replies go to
  // 2:5020/1.0.
  node.man({"1", "L", "-FILES", "+NEWS"});
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(subjects(replies), (std::vector<std::string>{"K-Rov List report", "K-Rov report"}));
  for (const Reply& r : replies) {
    EXPECT_EQ(r.to(), "2:5020/1.0");
    EXPECT_EQ(r.from(), "2:5020/100.0");
    EXPECT_EQ(r.to_name, "SysOp");
    EXPECT_EQ(r.attribute, 0x0381);  // +H
  }
  // The list reflects the state after -FILES and +NEWS were applied, even though L came first:
  // NEWS carries the '+' and FILES has lost it.
  EXPECT_EQ(replies[0].body(),
            "  FILES                 A       Files for all\r\n"
            " +NEWS                  B       News\r\n"
            "\r\n Total areas available: 2\r\n"
            " Groups available:      AB\r\n" +
                tear);
  EXPECT_EQ(replies[1].body(),
            "\r\nArea FILES unlinked for 2:5020/1.0\r\n"
            "Area NEWS (group B) linked for 2:5020/1.0\r\n" +
                tear);
  std::string log = node.log();
  EXPECT_TRUE(contains(log, " \x10 K-Rov Man request: \"1 L -FILES +NEWS\"\r\n"));
  EXPECT_TRUE(contains(log, " \x10 K-Rov Man: created LIST message to 2:5020/1.0.\r\n"));
  // The rewritten table writes each area's AKA and an empty Uplinks line, and moves node 1 from
  // FILES to NEWS.
  std::string tbl = node.read("K-ROV.TBL");
  EXPECT_TRUE(contains(tbl,
                       " Area         FILES\r\n AKA          2:5020/100.0\r\n Uplinks\r\n"
                       " Downlinks    2\r\n"))
      << tbl;
  EXPECT_TRUE(contains(tbl,
                       " Area         NEWS\r\n AKA          2:5020/100.0\r\n Uplinks\r\n"
                       " Downlinks    1\r\n"))
      << tbl;
}

TEST(ManualModeE2eTest, ModeratorRightsOutsideTheGroupsButNotForAll) {
  ManualNode node;
  // A bare area name links it. SECRET is linked even though the reply and the log both say group C
  // cannot be managed by node 2, and "all" finds nothing to do.
  node.man({"2:5020/2", "SECRET", "all"});
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  // Node 2's +D shows up both as this FLAGS line and as an attribute word that differs from node
  // 1's.
  EXPECT_EQ(replies[0].control("FLAGS"), "FLAGS DIR");  // +D
  EXPECT_EQ(replies[0].attribute, 0x0181);
  EXPECT_EQ(replies[0].body(),
            "\r\nArea SECRET (group C) linked for 2:5020/2.0\r\n"
            "Group C could not be managed by 2:5020/2.0.\r\n"
            "Nothing to do with all.\r\n" +
                tear);
  EXPECT_TRUE(
      contains(node.log(), " ? K-Rov Warning: Group C could not be managed by 2:5020/2.0.\r\n"));
}

TEST(ManualModeE2eTest, OptionLettersInEitherCaseAndTheOrderOfReplies) {
  ManualNode node;
  node.write("K-ROV.HLP", "Help\r\n");
  // The option letters are given in lower case and in an order that differs from the replies', and
  // "QL" is read as an area name, not as Q and L.
  node.man({"2:5020/1", "l", "h", "QL", "q"});
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(subjects(replies), (std::vector<std::string>{"K-Rov Query report", "K-Rov Help",
                                                         "K-Rov List report", "K-Rov report"}));
  // Only the help reply is addressed to "Sysop"; the other tests expect "SysOp".
  EXPECT_EQ(replies[1].to_name, "Sysop");
  EXPECT_EQ(replies[1].body(), "Help\r\n" + tear);
  EXPECT_EQ(replies[3].body(), "\r\nArea QL not found.\r\n" + tear);
  std::string log = node.log();
  EXPECT_TRUE(contains(log, " \x10 K-Rov Man: created QUERY message to 2:5020/1.0.\r\n"));
  EXPECT_TRUE(contains(log, " \x10 K-Rov Man: created HELP message to 2:5020/1.0.\r\n"));
}

TEST(ManualModeE2eTest, RefusedRequestsSendNothing) {
  struct Case {
    std::vector<std::string> words;
    const char* log_line;
  };
  // One case is an address no configured node has and one cannot be parsed. Both must leave the
  // table and the outbound untouched.
  const Case cases[] = {
      {{"2:5020/77", "L", "FILES"},
       " ? K-Rov Man warning:  system 2:5020/77.0 is unknown for K-Rov.\r\n"},
      {{"x/y", "L"}, " ? K-Rov Man Error: invalid address x/y\r\n"},
  };
  for (const Case& c : cases) {
    ManualNode node;
    node.man(c.words);
    EXPECT_TRUE(node.replies().empty());
    EXPECT_TRUE(contains(node.log(), c.log_line)) << node.log();
    EXPECT_TRUE(contains(node.read("K-ROV.TBL"), " Downlinks    1 2\r\n"));
  }
}

// A reply the writer could not store is logged as such and never as created.
TEST(ManualModeE2eTest, RepliesThatCannotBeStoredAreNotLoggedAsCreated) {
  ManualNode node;
  node.write("K-ROV.HLP", "Help\r\n");
  std::filesystem::remove(node.path("NETMAIL/OUT"));
  // A plain file now stands where the netmail directory was, so none of the Q, H or L replies can
  // be stored.
  node.write("NETMAIL/OUT", "a file where the directory should be");
  node.man({"2:5020/1", "Q", "H", "L"});
  const std::string log = node.log();
  EXPECT_TRUE(contains(log, " ? K-Rov Error: unable to create new message\r\n")) << log;
  EXPECT_FALSE(contains(log, "created")) << log;
}

// The rescan flag tells the mail software that this run stored netmail: a
// run that sends nothing leaves it alone, one that sends makes it empty.
TEST(ManualModeE2eTest, OnlyARunThatStoredNetmailMakesTheRescanFlag) {
  RobotNode node("FlagRescanNetmail RESCAN.FLG\r\n", table);
  node.write("RESCAN.FLG", "left by the mail software");
  // A run that only logs the request stores no netmail, so the flag file keeps the mail software's
  // text.
  ASSERT_EQ(node.run({"-Man", "2:5020/1"}).exit_status, 0);
  EXPECT_TRUE(node.replies().empty());
  EXPECT_EQ(node.read("RESCAN.FLG"), "left by the mail software");

  // A run that stores a reply leaves the flag file empty, replacing whatever was in it.
  ASSERT_EQ(node.run({"-Man", "2:5020/1", "L"}).exit_status, 0);
  EXPECT_EQ(node.replies().size(), 1u);
  EXPECT_EQ(node.read("RESCAN.FLG"), "");
}

}  // namespace
}  // namespace krov
