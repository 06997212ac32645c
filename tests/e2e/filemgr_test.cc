// Whole -Mgr runs of the real binary: request messages written byte for
// byte into MAIL_IN of a configured node, replies read back from MAIL_OUT,
// the links checked in K-ROV.TBL as the run leaves it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "support/node_tree.h"
#include "support/robot_node.h"

namespace krov {
namespace {

using test::Reply;
using test::RobotNode;
using test::StoredMessage;

// Every report, query, list and help reply body ends with this tear line; only the "Node not
// found" replies end without it.
const std::string tear = "\r--- K-Rov.NT 3.07\r";
// Attribute word expected on a reply to a known node that lacks +H; the unknown-system test
// expects it alone.
const std::uint16_t reply_attribute = 0x0181;
// Flag OR-ed into the reply attribute when the node is configured +H, as the first test expects.
const std::uint16_t held = 0x0200;

// The value of a keyword line of the rewritten table in the entry of `area`.
std::string table_field(const std::string& table, const std::string& area,
                        const std::string& keyword) {
  // An entry is found by its Area line, with the tag padded to the fixed column. For example, "
  // Area         FILES" followed by CR LF. A tag that is only a prefix of another cannot match,
  // because CR LF must follow it.
  std::size_t entry = table.find(" Area         " + area + "\r\n");
  // Sentinel texts such as "<no area BOOKS>" make a failed EXPECT_EQ show what was missing, rather
  // than an empty string that could pass for an empty field.
  if (entry == std::string::npos) return "<no area " + area + ">";
  // The entry runs from the "K-Rov Entry" header before the Area line to the next header. For the
  // last entry, `end` is npos and the substring runs to the end of the table.
  std::size_t begin = table.rfind("K-Rov Entry", entry);
  std::size_t end = table.find("K-Rov Entry", entry);
  std::string text =
      table.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  // Matching CR LF, space and keyword ties the keyword to the start of a line inside this entry,
  // so a keyword in another entry is never read.
  std::size_t at = text.find("\r\n " + keyword);
  if (at == std::string::npos) return "<no " + keyword + ">";
  // The skip of 3 + keyword.size() passes CR, LF, the space and the keyword, then the column
  // spaces. For " Downlinks    1 2" the result is "1 2". If the keyword is followed directly by CR
  // LF, `at` lands on the CR and the value is "".
  at = text.find_first_not_of(' ', at + 3 + keyword.size());
  return text.substr(at, text.find("\r\n", at) - at);
}

// Collects reply subjects in order, so a whole sequence of replies can be checked in one
// assertion.
std::vector<std::string> subjects(const std::vector<Reply>& replies) {
  std::vector<std::string> s;
  for (const Reply& r : replies) s.push_back(r.subject);
  return s;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The MSGID control line gives the robot the sender 2:5020/1 and its zone. The rest of the header
// comes from StoredMessage as constructed; callers append their commands after this line.
StoredMessage from_node1(const std::string& subject, const std::string& text) {
  StoredMessage m;
  m.subject = subject;
  m.text = "\x01MSGID: 2:5020/1 12345678\r" + text;
  return m;
}

// The fixture holds no state; each test builds its own RobotNode, so runs never share a tree.
class FilemgrE2eTest : public ::testing::Test {
 protected:
  // Every run must exit 0. It must also not report "not built" on stderr, so a binary without the
  // Mgr part fails here rather than in a later reply check.
  void run_mgr(const RobotNode& node) {
    test::RunResult r = node.run({"-Mgr"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "not built")) << r.err;
  }
};

TEST_F(FilemgrE2eTest, PlusMinusAndPlainTagLinkUnlinkAndLink) {
  RobotNode node;
  // Plus links, minus unlinks, an empty line is skipped, and a tag with leading spaces links
  // again. The "--- " tear line ends the body, so BOOKS is never read; the checks on the table and
  // the log confirm this.
  node.request("1.MSG", from_node1("secret", "+FILES\r-FILES\r\r  FILES\r--- GoldED\rBOOKS\r"));
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  const Reply& r = replies[0];
  // A single request yields a single report, sent from the robot's name to the sysop named in the
  // node's configuration.
  EXPECT_EQ(r.subject, "K-Rov report");
  EXPECT_EQ(r.from_name, "K-Rov");
  EXPECT_EQ(r.to_name, "Sysop One");
  EXPECT_EQ(r.to(), "2:5020/1.0");
  EXPECT_EQ(r.from(), "2:5020/100.0");
  EXPECT_EQ(r.attribute, reply_attribute | held);  // the node has +H
  EXPECT_EQ(r.control("FLAGS"), "");
  // The INTL control line carries zone:net/node of both sides without points. It is written even
  // though both are in the same zone.
  EXPECT_EQ(r.control("INTL"), "INTL 2:5020/1 2:5020/100");
  // The report starts with an empty CR LF line. Each command adds one line in the order given, so
  // link, unlink, link gives exactly three lines.
  EXPECT_EQ(r.body(),
            "\r\nArea FILES (group A) linked for 2:5020/1.0\r\n"
            "Area FILES unlinked for 2:5020/1.0\r\n"
            "Area FILES (group A) linked for 2:5020/1.0\r\n" +
                tear);

  std::string table = node.read("K-ROV.TBL");
  // The downlinks are written as short node numbers within net 5020: node 1 added next to the 2
  // already linked.
  EXPECT_EQ(table_field(table, "FILES", "Downlinks"), "1 2");
  EXPECT_EQ(table_field(table, "BOOKS", "Downlinks"), "");
  // With the default configuration the answered request leaves NETMAIL/IN; compare the KillMsg No
  // test, which keeps it marked Recd.
  EXPECT_TRUE(node.inbox().empty());
  EXPECT_TRUE(contains(node.log(), " \x10 K-Rov Mgr: Area FILES unlinked for 2:5020/1.0\r\n"));
  EXPECT_FALSE(contains(node.log(), "BOOKS"));
  // The working files are gone.
  EXPECT_FALSE(std::filesystem::exists(node.path("REPORT.TMP")));
  EXPECT_FALSE(std::filesystem::exists(node.path("QUERY.TMP")));
}

TEST_F(FilemgrE2eTest, AllLinksTheAreasOfTheNodesGroups) {
  RobotNode node;
  // "All" links every area of the groups this node may use. The " * Origin:" line ends the body,
  // so "SECRET" after it is neither a tag nor a password.
  node.request("1.MSG", from_node1("SECRET", "All\r * Origin: somewhere (2:5020/1)\rSECRET\r"));
  run_mgr(node);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].body(),
            "\r\nArea FILES (group A) linked for 2:5020/1.0\r\n"
            "Area BOOKS (group B) linked for 2:5020/1.0\r\n" +
                tear);
  std::string table = node.read("K-ROV.TBL");
  EXPECT_EQ(table_field(table, "FILES", "Downlinks"), "1 2");
  EXPECT_EQ(table_field(table, "BOOKS", "Downlinks"), "1");
  // SECRET belongs to a group the node is not given, so "All" leaves it alone.
  EXPECT_EQ(table_field(table, "SECRET", "Downlinks"), "");
}

TEST_F(FilemgrE2eTest, QueryAndListComeAfterTheBodyWithTheNewLinks) {
  RobotNode node;
  // ~A in the query template is replaced by the robot's own address, as the expected body's first
  // line shows.
  node.write("K-ROV.QUE", "Areas linked at ~A:\r\n");
  // %L and %Q are written before BOOKS. Their replies still come after the report and already mark
  // BOOKS with "+", so they are built once the whole body has been processed.
  node.request("1.MSG", from_node1("SECRET", "%L\rBOOKS\r%Q\r"));
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(subjects(replies),
            (std::vector<std::string>{"K-Rov report", "K-Rov Query report", "K-Rov List report"}));
  EXPECT_EQ(replies[1].to(), "2:5020/1.0");
  EXPECT_EQ(replies[1].to_name, "Sysop One");
  EXPECT_EQ(replies[1].body(),
            "Areas linked at 2:5020/100.0:\r\n"
            " +BOOKS                 B       Books and texts\r\n"
            "\r\n Total areas linked: 1\r\n" +
                tear);
  // No K-ROV.LST: the list has no head.
  EXPECT_EQ(replies[2].body(),
            "  FILES                 A       Files for all\r\n"
            " +BOOKS                 B       Books and texts\r\n"
            "\r\n Total areas available: 2\r\n"
            " Groups available:      AB\r\n" +
                tear);
  std::string log = node.log();
  EXPECT_TRUE(contains(log, " \x10 K-Rov Mgr: created QUERY message to 2:5020/1.0.\r\n"));
  EXPECT_TRUE(contains(log, " \x10 K-Rov Mgr: created LIST message to 2:5020/1.0.\r\n"));
}

// Subject switches are accepted after leading spaces and in mixed case, so "-l -q" behaves like %L
// and %Q.
TEST_F(FilemgrE2eTest, SubjectSwitchesInAnyCase) {
  RobotNode node;
  node.write("K-ROV.HLP", "Help text of ~A\r\n");
  node.request("1.MSG", from_node1("  sEcReT -l -q", "BOOKS\r"));
  // "?" in the subject and %H in the body each ask for help, so this one request gives two help
  // replies.
  node.request("2.MSG", from_node1("secret ?", "%H\r"));
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(subjects(replies),
            (std::vector<std::string>{"K-Rov report", "K-Rov Query report", "K-Rov List report",
                                      "K-Rov Help", "K-Rov Help"}));
  EXPECT_TRUE(contains(replies[1].body(), " +BOOKS"));
  EXPECT_TRUE(contains(replies[2].body(), " +BOOKS"));
  for (int i : {3, 4}) {
    EXPECT_EQ(replies[i].to_name, "Sysop One");
    EXPECT_EQ(replies[i].body(), "Help text of 2:5020/100.0\r\n" + tear);
  }
}

// A password that does not match answers with help only under "Illegal Password". BOOKS and %L are
// ignored, the table is unchanged, and the request is still taken out of the inbox.
TEST_F(FilemgrE2eTest, WrongPasswordGetsHelpAndNothingElse) {
  RobotNode node;
  node.write("K-ROV.HLP", "Help\r\n");
  node.request("1.MSG", from_node1("OTHER", "BOOKS\r%L\r"));
  run_mgr(node);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, "Illegal Password");
  EXPECT_EQ(replies[0].to(), "2:5020/1.0");
  EXPECT_EQ(replies[0].body(), "Help\r\n" + tear);
  EXPECT_TRUE(contains(node.log(),
                       " ? K-Rov Mgr warning: Wrong password, created HELP message to "
                       "2:5020/1.0.\r\n"));
  EXPECT_EQ(table_field(node.read("K-ROV.TBL"), "BOOKS", "Downlinks"), "");
  EXPECT_TRUE(node.inbox().empty());
}

// Node 77 has no entry. The reply has no held flag and no tear line, and its body ends with
// "\n\r\n".
TEST_F(FilemgrE2eTest, UnknownSystemGetsNodeNotFound) {
  RobotNode node;
  StoredMessage m;
  m.orig_node = 77;
  m.subject = "WHATEVER -L";
  m.text = "FILES\r";
  node.request("1.MSG", m);
  run_mgr(node);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, "Node not found");
  EXPECT_EQ(replies[0].to(), "2:5020/77.0");
  EXPECT_EQ(replies[0].attribute, reply_attribute);
  EXPECT_EQ(replies[0].body(), "System 2:5020/77.0 unknown. Processing cancelled.\n\r\n");
  EXPECT_TRUE(
      contains(node.log(), " ? K-Rov Mgr error:  2:5020/77.0 unknown. Processing cancelled.\r\n"));
  EXPECT_EQ(table_field(node.read("K-ROV.TBL"), "FILES", "Downlinks"), "2");
  EXPECT_TRUE(node.inbox().empty());
}

TEST_F(FilemgrE2eTest, ModeratorSwitchesToAKnownAndThenAnUnknownSystem) {
  // The constructor's text is added to the node's configuration; here the plural keyword
  // "Moderators" names 2:5020/9.
  RobotNode node("Moderators 2:5020/9\r\n");
  StoredMessage m;
  m.from_name = "The Moderator";
  m.orig_node = 9;
  m.subject = "MODPASS";
  // The walk goes as follows. FILES is linked for the moderator. Lower-case %m switches to node 2,
  // then BOOKS and %L apply to node 2. %M 55 names an unknown node and ends processing, so SECRET
  // is never read.
  m.text = "FILES\r%m 2:5020/2\rBOOKS\r%L\r%M 55\rSECRET\r";
  node.request("1.MSG", m);
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  // The expected order: the moderator's own report is flushed at the switch, then node 2's list,
  // then the switched report twice, then "Node not found" for node 55.
  ASSERT_EQ(subjects(replies),
            (std::vector<std::string>{"K-Rov report", "K-Rov List report", "K-Rov report",
                                      "K-Rov report", "Node not found"}));
  // What was done before the switch goes to the moderator.
  EXPECT_EQ(replies[0].to(), "2:5020/9.0");
  EXPECT_EQ(replies[0].to_name, "The Moderator");
  EXPECT_EQ(replies[0].body(), "\r\nArea FILES (group A) linked for 2:5020/9.0\r\n" + tear);
  // The list of the system switched to goes to it, sent direct (+D).
  EXPECT_EQ(replies[1].to(), "2:5020/2.0");
  EXPECT_EQ(replies[1].to_name, "SysOp");
  EXPECT_EQ(replies[1].attribute, reply_attribute);
  // Node 2 is configured +D. Its reply is not held, and it carries a FLAGS DIR control line
  // instead.
  EXPECT_EQ(replies[1].control("FLAGS"), "FLAGS DIR");
  EXPECT_TRUE(contains(replies[1].body(), " +FILES"));
  EXPECT_TRUE(contains(replies[1].body(), " Groups available:      A\r\n"));
  // The report of the switched part goes to both.
  const std::string switched_report =
      "\r\nModerator switched address to 2:5020/2.0\r\n"
      "Area BOOKS (group B) linked for 2:5020/2.0\r\n"
      "Group B could not be managed by 2:5020/2.0.\r\n" +
      tear;
  EXPECT_EQ(replies[2].to(), "2:5020/2.0");
  EXPECT_EQ(replies[2].body(), switched_report);
  EXPECT_EQ(replies[3].to(), "2:5020/9.0");
  EXPECT_EQ(replies[3].to_name, "SysOp");
  EXPECT_EQ(replies[3].body(), switched_report);
  EXPECT_EQ(replies[4].to(), "2:5020/9.0");
  EXPECT_EQ(replies[4].body(), "System 2:5020/55.0 unknown. Processing cancelled.\n\r\n");

  std::string table = node.read("K-ROV.TBL");
  EXPECT_EQ(table_field(table, "FILES", "Downlinks"), "2 9");
  EXPECT_EQ(table_field(table, "BOOKS", "Downlinks"), "2");
  EXPECT_EQ(table_field(table, "SECRET", "Downlinks"), "");  // never read
  std::string log = node.log();
  EXPECT_TRUE(contains(log, " \x10 K-Rov Mgr: Moderator switched address to 2:5020/2.0\r\n"));
  EXPECT_TRUE(contains(log, " ? K-Rov Mgr error:  2:5020/55.0 unknown. Processing cancelled.\r\n"));
}

TEST_F(FilemgrE2eTest, ModeratorPendingReportsAreServedAtTheFirstSwitch) {
  // The singular keyword "Moderator" is accepted as well.
  RobotNode node("Moderator 2:5020/9\r\n");
  StoredMessage m;
  m.orig_node = 9;
  // The -Q switch of the moderator's own subject is pending when the first %M arrives. Its query
  // is sent then, before anything done for node 2.
  m.subject = "MODPASS -Q";
  // The second %M has an address that cannot be parsed. It closes the first switch's report and
  // ends the body, so the final FILES is never linked; the table's FILES stays "2".
  m.text = "%M 2:5020/2\r%Q\r%M bad/address\rFILES\r";
  node.request("1.MSG", m);
  run_mgr(node);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(subjects(replies),
            (std::vector<std::string>{"K-Rov Query report", "K-Rov Query report", "K-Rov report",
                                      "K-Rov report", "K-Rov report"}));
  EXPECT_EQ(replies[0].to(), "2:5020/9.0");  // the moderator's own query, first
  EXPECT_TRUE(contains(replies[0].body(), " Total areas linked: 0\r\n"));
  EXPECT_EQ(replies[1].to(), "2:5020/2.0");
  EXPECT_TRUE(contains(replies[1].body(), " +FILES"));
  // The second switch sends the report of the first to both sides.
  EXPECT_EQ(replies[2].to(), "2:5020/2.0");
  EXPECT_EQ(replies[3].to(), "2:5020/9.0");
  EXPECT_EQ(replies[3].body(), "\r\nModerator switched address to 2:5020/2.0\r\n" + tear);
  // The invalid address ends the body; its report goes to the moderator only.
  EXPECT_EQ(replies[4].to(), "2:5020/9.0");
  // The invalid address is reported in upper case, and only to the moderator.
  EXPECT_EQ(replies[4].body(), "\r\nInvalid address BAD/ADDRESS. Processing cancelled.\r\n" + tear);
  EXPECT_TRUE(contains(
      node.log(), " ? K-Rov Mgr error: Invalid address BAD/ADDRESS. Processing cancelled.\r\n"));
  EXPECT_EQ(table_field(node.read("K-ROV.TBL"), "FILES", "Downlinks"), "2");
}

TEST_F(FilemgrE2eTest, TableReportForAModeratorOnly) {
  RobotNode node("Moderator 2:5020/9\r\n");
  const std::string table_before = node.read("K-ROV.TBL");
  StoredMessage mod;
  mod.from_name = "Mod";
  mod.orig_node = 9;
  mod.subject = "MODPASS";
  // %T asks for the entry table. It is only honoured for a moderator; for anyone else it ends the
  // body.
  mod.text = "%T\rBOOKS\r";
  node.request("1.MSG", mod);
  node.request("2.MSG", from_node1("SECRET", "FILES\r%T\rBOOKS\r"));
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(subjects(replies),
            (std::vector<std::string>{"K-Rov report", "K-Rov Entry table report", "K-Rov report"}));
  EXPECT_EQ(replies[1].to(), "2:5020/9.0");
  EXPECT_EQ(replies[1].to_name, "Mod");
  // The table report is the K-ROV.TBL read before the run, byte for byte, plus the tear line. The
  // link of BOOKS made in the same message is not in it.
  EXPECT_EQ(replies[1].body(), table_before + tear);  // the file as it was on disk
  // The non-moderator's %T ends its body: BOOKS after it is not linked.
  EXPECT_EQ(replies[2].to(), "2:5020/1.0");
  EXPECT_EQ(replies[2].body(),
            "\r\nArea FILES (group A) linked for 2:5020/1.0\r\n"
            "Moderator mode is not allowed for 2:5020/1.0.\r\n" +
                tear);
  std::string log = node.log();
  EXPECT_TRUE(contains(log, " \x10 K-Rov Mgr: created AREAS report to 2:5020/9.0.\r\n"));
  EXPECT_TRUE(contains(log, " \x10 K-Rov Mgr: Moderator mode is not allowed for 2:5020/1.0.\r\n"));
  std::string table = node.read("K-ROV.TBL");
  // The moderator's BOOKS was linked, but node 1's BOOKS after its refused %T was not.
  EXPECT_EQ(table_field(table, "BOOKS", "Downlinks"), "9");
  EXPECT_EQ(table_field(table, "FILES", "Downlinks"), "1 2");
}

TEST_F(FilemgrE2eTest, DebugLinesGoToStandardOutputOnly) {
  RobotNode node("Moderator 2:5020/9\r\n");
  StoredMessage m;
  m.orig_node = 9;
  m.subject = "MODPASS";
  m.text = "FILES\r-FILES\r";
  node.request("1.MSG", m);
  // With -Debug, trace lines go to standard output in processing order: sender, moderator mode,
  // body. They never go to the log file.
  test::RunResult r = node.run({"-Mgr", "-Debug"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::size_t from = r.out.find("Message from 2:5020/9.0\n");
  std::size_t moderator = r.out.find("Moderator mode ON\n");
  std::size_t body = r.out.find("Processing message body\n");
  ASSERT_NE(from, std::string::npos) << r.out;
  ASSERT_NE(moderator, std::string::npos) << r.out;
  ASSERT_NE(body, std::string::npos) << r.out;
  EXPECT_LT(from, moderator);
  EXPECT_LT(moderator, body);
  EXPECT_TRUE(contains(r.out, "Analysing 2:5020/2.0\n")) << r.out;
  EXPECT_FALSE(contains(node.log(), "Processing message body"));
  // Without -Debug the lines are not written.
  node.request("2.MSG", m);
  EXPECT_EQ(node.run({"-Mgr"}).out, "");
}

TEST_F(FilemgrE2eTest, NonModeratorSwitchIsRefused) {
  RobotNode node("Moderator 2:5020/9\r\n");
  // A %M from a non-moderator is refused and ends the body, so FILES after it is not linked.
  node.request("1.MSG", from_node1("SECRET", "%M 2:5020/2\rFILES\r"));
  run_mgr(node);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].body(), "\r\nModerator mode is not allowed for 2:5020/1.0.\r\n" + tear);
  EXPECT_EQ(table_field(node.read("K-ROV.TBL"), "FILES", "Downlinks"), "2");
}

TEST_F(FilemgrE2eTest, AddressesFromControlLines) {
  RobotNode node;
  // A point without INTL: zone from MSGID, point from FMPT.
  StoredMessage point;
  point.subject = "POINTPW";
  // Without INTL, the zone is taken from the MSGID address and the point from the FMPT control
  // line. The reply goes back to that point with TOPT 5.
  point.text =
      "\x01MSGID: 2:5020/1.5 abcd1234\r\x01"
      "FMPT 5\rFILES\r";
  node.request("1.MSG", point);
  // Another zone: INTL gives both sides; the reply comes from that AKA.
  StoredMessage zone1;
  zone1.orig_net = 1;
  zone1.orig_node = 2;
  zone1.dest_net = 1;
  zone1.dest_node = 1;
  zone1.subject = "ZONEONE";
  // INTL names both sides in zone 1. The reply is sent from the node's address in that zone,
  // 1:1/1, not from its main address.
  zone1.text = "\x01INTL 1:1/1 1:1/2\rFILES\r";
  node.request("2.MSG", zone1);
  // Neither INTL nor MSGID: the main zone, whatever the header's zone words say.
  StoredMessage plain;
  // With no INTL and no MSGID, the zone and point words of the header are ignored. The reply goes
  // to 2:5020/1.0 in the main zone.
  plain.dest_zone = plain.orig_zone = 7;
  plain.dest_point = plain.orig_point = 3;
  plain.subject = "SECRET";
  plain.text = "BOOKS\r";
  node.request("3.MSG", plain);
  // Sent to a point of this node, which is not one of its addresses: left alone.
  StoredMessage to_point = from_node1("SECRET", "\x01TOPT 3\rBOOKS\r");
  node.request("4.MSG", to_point);
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].to(), "2:5020/1.5");
  EXPECT_EQ(replies[0].control("TOPT"), "TOPT 5");
  EXPECT_EQ(replies[0].control("INTL"), "INTL 2:5020/1 2:5020/100");
  EXPECT_EQ(replies[0].body(), "\r\nArea FILES (group A) linked for 2:5020/1.5\r\n" + tear);
  EXPECT_EQ(replies[1].to(), "1:1/2.0");
  EXPECT_EQ(replies[1].from(), "1:1/1.0");
  EXPECT_EQ(replies[1].control("INTL"), "INTL 1:1/2 1:1/1");
  EXPECT_EQ(replies[1].body(), "\r\nArea FILES (group A) linked for 1:1/2.0\r\n" + tear);
  EXPECT_EQ(replies[2].to(), "2:5020/1.0");
  EXPECT_EQ(replies[2].from(), "2:5020/100.0");
  EXPECT_EQ(replies[2].control("TOPT"), "");
  EXPECT_EQ(node.inbox(), std::vector<std::string>{"4.MSG"});
  std::string table = node.read("K-ROV.TBL");
  // Downlinks from another zone are written in full, and a point as "node.point" within the net.
  EXPECT_EQ(table_field(table, "FILES", "Downlinks"), "1:1/2 1.5 2");
  EXPECT_EQ(table_field(table, "BOOKS", "Downlinks"), "1");
}

TEST_F(FilemgrE2eTest, OnlyMessagesForTheRobotAreTaken) {
  // The node gets an alias, FileMgr, and ignores mail whose sender matches Spam.
  RobotNode node("Alias FileMgr\r\nIgnoreMsgFrom Spam\r\n");
  struct Case {
    const char* file;
    StoredMessage message;
  };
  // Each case starts from a valid BOOKS request and changes one thing, so exactly that change
  // decides whether it is taken.
  auto with = [](auto change) {
    StoredMessage m = from_node1("SECRET", "BOOKS\r");
    change(m);
    return m;
  };
  const std::vector<Case> skipped = {
      {"1.MSG", with([](StoredMessage& m) { m.attribute |= 0x0004; })},  // Recd
      {"2.MSG", with([](StoredMessage& m) { m.attribute |= 0x0008; })},  // Sent
      {"3.MSG", with([](StoredMessage& m) { m.to_name = "Someone"; })},
      {"4.MSG", with([](StoredMessage& m) { m.to_name = "K-Rovx"; })},
      {"5.MSG", with([](StoredMessage& m) { m.from_name = "SPAMMER"; })},
      {"6.MSG", with([](StoredMessage& m) { m.dest_node = 101; })},
      {"7.MSG", with([](StoredMessage& m) { m.to_name = "File"; })},
  };
  for (const Case& c : skipped) node.request(c.file, c.message);
  // A file cut short at 189 bytes is skipped and left where it is.
  node.request_bytes("8.MSG", test::message_bytes(from_node1("SECRET", "BOOKS\r")).substr(0, 189));
  node.request("9.MSG", with([](StoredMessage& m) { m.to_name = "k-rov"; }));
  node.request("10.MSG", with([](StoredMessage& m) {
                 m.to_name = "filemgr of the node";
                 m.text = "FILES\r";
               }));
  run_mgr(node);

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 2u);
  // Directory order: 10.MSG before 9.MSG.
  EXPECT_EQ(replies[0].body(), "\r\nArea FILES (group A) linked for 2:5020/1.0\r\n" + tear);
  EXPECT_EQ(replies[1].body(), "\r\nArea BOOKS (group B) linked for 2:5020/1.0\r\n" + tear);
  // Every skipped request stays in the inbox, and the loop below checks that its bytes are
  // unchanged.
  EXPECT_EQ(node.inbox(), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG",
                                                    "6.MSG", "7.MSG", "8.MSG"}));
  for (const Case& c : skipped) {
    EXPECT_EQ(node.read(std::string("NETMAIL/IN/") + c.file), test::message_bytes(c.message))
        << c.file;
  }
}

TEST_F(FilemgrE2eTest, WithoutKillMsgARequestIsMarkedReceivedAndNotTakenAgain) {
  // With KillMsg No, the answered request keeps its name and gains the Recd bit. Because of that
  // bit, the second run skips it and sends nothing new.
  RobotNode node("KillMsg No\r\n");
  StoredMessage m = from_node1("SECRET", "BOOKS\r");
  node.request("1.MSG", m);
  run_mgr(node);
  ASSERT_EQ(node.replies().size(), 1u);
  StoredMessage marked = m;
  marked.attribute |= 0x0004;
  EXPECT_EQ(node.read("NETMAIL/IN/1.MSG"), test::message_bytes(marked));
  run_mgr(node);
  EXPECT_EQ(node.replies().size(), 1u);
}

// Tossers such as crashmail store what they toss in marked Sent: skipped
// as before unless TakeSentMsg asks for it; Recd stays final either way.
TEST_F(FilemgrE2eTest, TakeSentMsgAlsoAnswersRequestsMarkedSent) {
  // The default and TakeSentMsg No keep skipping Sent. The keyword value is read in any case, and
  // a Recd bit wins over TakeSentMsg.
  struct Case {
    const char* ctl;
    std::uint16_t attribute;
    bool answered;
  } cases[] = {
      {"", 0x0009, false},
      {"TakeSentMsg No\r\n", 0x0009, false},
      {"TakeSentMsg Yes\r\n", 0x0009, true},
      {"TakeSentMsg yes\r\n", 0x0001, true},
      {"TakeSentMsg Yes\r\n", 0x0005, false},  // Recd
      {"TakeSentMsg Yes\r\n", 0x000D, false},  // Recd and Sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ctl) + std::to_string(c.attribute));
    RobotNode node(c.ctl);
    StoredMessage m = from_node1("SECRET", "BOOKS\r");
    m.attribute = c.attribute;
    node.request("2.msg", m);
    run_mgr(node);
    const std::vector<Reply> replies = node.replies();
    if (c.answered) {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0].body(), "\r\nArea BOOKS (group B) linked for 2:5020/1.0\r\n" + tear);
      EXPECT_EQ(node.inbox(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(replies.size(), 0u);
      // A skipped request is left byte for byte; an answered one is removed, since KillMsg has its
      // default here.
      EXPECT_EQ(node.read("NETMAIL/IN/2.msg"), test::message_bytes(m));
    }
  }
}

TEST_F(FilemgrE2eTest, WithTakeSentMsgAndWithoutKillMsgARequestIsAnsweredOnce) {
  RobotNode node("TakeSentMsg Yes\r\nKillMsg No\r\n");
  StoredMessage m = from_node1("SECRET", "BOOKS\r");
  // 0x0009 includes the Sent bit 0x0008. After the answer the Recd bit is added, so the second run
  // skips the message even though TakeSentMsg accepts Sent.
  m.attribute = 0x0009;
  node.request("2.msg", m);
  run_mgr(node);
  ASSERT_EQ(node.replies().size(), 1u);
  StoredMessage marked = m;
  marked.attribute |= 0x0004;
  EXPECT_EQ(node.read("NETMAIL/IN/2.msg"), test::message_bytes(marked));
  run_mgr(node);
  EXPECT_EQ(node.replies().size(), 1u);
}

TEST_F(FilemgrE2eTest, TenRepliesOfOneRunCarryTenDifferentMsgids) {
  RobotNode node;
  for (int i = 1; i <= 10; ++i)
    node.request(std::to_string(i) + ".MSG", from_node1("SECRET", i % 2 ? "BOOKS\r" : "-BOOKS\r"));
  run_mgr(node);
  const std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 10u);
  std::set<std::string> msgids;
  for (const Reply& r : replies) {
    // Each MSGID is the robot's full address followed by eight lower-case hex digits; the set
    // below proves that no two repeat within one run.
    EXPECT_TRUE(std::regex_match(r.control("MSGID"),
                                 std::regex("MSGID: 2:5020/100\\.0 [0-9a-f]{8}")))
        << r.control("MSGID");
    msgids.insert(r.control("MSGID"));
  }
  EXPECT_EQ(msgids.size(), 10u);
}

// A request whose replies could not all be written stays as it was, is
// never reported as answered, and is answered by the next run.
TEST_F(FilemgrE2eTest, RequestStaysUntilItsRepliesAreWritten) {
  for (const std::string kill_msg : {"Yes", "No"}) {
    SCOPED_TRACE(kill_msg);
    // A 64 KiB file system can be filled quickly. Without root it cannot be mounted, and the test
    // is skipped.
    test::SmallFileSystem small(64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "a small file system needs root";
    RobotNode node("KillMsg " + kill_msg + "\r\n");
    std::filesystem::remove_all(node.path("NETMAIL/OUT"));
    std::filesystem::create_directory(small.path() + "/out");
    // MAIL_OUT becomes a symlink into the small file system, so reply writing fails when that file
    // system is full.
    std::filesystem::create_directory_symlink(small.path() + "/out", node.path("NETMAIL/OUT"));
    const StoredMessage m = from_node1("SECRET -L", "BOOKS\r%Q\r");
    node.request("1.MSG", m);

    // The filler stays out of MAIL_OUT, where every name is a message.
    std::optional<test::DiskFiller> full(std::in_place, small.path());
    run_mgr(node);
    EXPECT_TRUE(node.replies().empty());
    EXPECT_EQ(node.read("NETMAIL/IN/1.MSG"), test::message_bytes(m));
    const std::string log = node.log();
    EXPECT_TRUE(contains(log, " ? K-Rov Error: unable to create new message\r\n")) << log;
    // No "created" line may appear: a reply that could not be written is never logged as sent.
    EXPECT_FALSE(contains(log, "created")) << log;
    EXPECT_TRUE(contains(log, " ? K-Rov Mgr error: Not every reply to NETMAIL/IN/1.MSG was "
                              "written; it stays for the next run.\r\n"))
        << log;

    // With space freed, the next run answers the untouched request in full. The third run finds it
    // deleted or marked Recd, depending on KillMsg, and adds nothing.
    full.reset();
    run_mgr(node);
    EXPECT_EQ(subjects(node.replies()),
              (std::vector<std::string>{"K-Rov report", "K-Rov Query report", "K-Rov List report"}));
    EXPECT_TRUE(contains(node.log(), " \x10 K-Rov Mgr: created LIST message to 2:5020/1.0.\r\n"));
    // Answered once: a third run has nothing to do.
    run_mgr(node);
    EXPECT_EQ(node.replies().size(), 3u);
  }
}

TEST_F(FilemgrE2eTest, ReceiptGoesToTheLoopStatistics) {
  RobotNode node;
  StoredMessage m;
  // A receipt from K-Rov, with subject "file area hex", is not a request. It is answered with
  // nothing and removed from the inbox.
  m.from_name = "K-Rov";
  m.subject = "foo.zip files 1a2b3c4d";
  m.attribute = 0x2001;
  m.text = "\x01MSGID: 2:5020/1 00000001\r";
  node.request("1.MSG", m);
  run_mgr(node);
  EXPECT_TRUE(node.replies().empty());
  EXPECT_TRUE(node.inbox().empty());
  std::string loop = node.read("KROVLOOP.IN");
  // The loop record is 78 bytes. The file name is upper-cased and NUL-padded at offset 14, and the
  // area at 34. The last four bytes hold the subject's hex value 1a2b3c4d, low byte first.
  ASSERT_EQ(loop.size(), 78u);
  EXPECT_EQ(loop.substr(14, 8), std::string("FOO.ZIP\0", 8));
  EXPECT_EQ(loop.substr(34, 6), std::string("FILES\0", 6));
  EXPECT_EQ(loop.substr(74, 4), "\x4d\x3c\x2b\x1a");
  EXPECT_TRUE(contains(node.log(),
                       " \x10 K-Rov Loop Stat: Node 2:5020/1.0 got file FOO.ZIP (area FILES)\r\n"));
}

TEST_F(FilemgrE2eTest, HostileMessagesAreHandledOrSkipped) {
  RobotNode node;
  // 100 bytes of 'x' are not a valid message; it is skipped and is the only file left in the
  // inbox.
  node.request_bytes("1.MSG", std::string(100, 'x'));
  // No NUL, no CR after the last line.
  StoredMessage no_nul = from_node1("SECRET", "BOOKS");
  no_nul.nul = false;
  node.request("2.MSG", no_nul);
  // A control line of 10,000 characters: its tail is not a command.
  node.request("3.MSG",
               from_node1("SECRET", "\x01PATH: " + std::string(10000, 'A') + " SECRET\rFILES\r"));
  // Header texts that fill their fields without NUL.
  StoredMessage unterminated = from_node1("SECRET " + std::string(65, 'Q'), "");
  unterminated.from_name = std::string(36, 'N');
  unterminated.date = std::string(20, '9');
  node.request("4.MSG", unterminated);
  // A body line of 100,000 characters and 100,000 short lines.
  std::string many = std::string(100000, 'Z') + "\r";
  // 100,000 alternating control and empty lines, plus one 100,000-character line, must be handled
  // within the 20-second limit checked below.
  for (int i = 0; i < 100000; ++i) many += i % 2 ? "\r\n" : "\x01kludge\r";
  many += "FILES\r";
  node.request("5.MSG", from_node1("SECRET", many));

  auto start = std::chrono::steady_clock::now();
  run_mgr(node);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].body(), "\r\nArea BOOKS (group B) linked for 2:5020/1.0\r\n" + tear);
  EXPECT_EQ(replies[1].body(), "\r\nArea FILES (group A) linked for 2:5020/1.0\r\n" + tear);
  // 4.MSG has no commands, so no report; 5.MSG's long line is read in
  // pieces of 79 characters, each a tag that no area has.
  const std::string& big = replies[2].body();
  EXPECT_TRUE(contains(big, "Area " + std::string(79, 'Z') + " not found.\r\n"));
  // FILES was already linked by 3.MSG earlier in the same run, so 5.MSG's final FILES reports it
  // as already linked.
  EXPECT_TRUE(contains(big, "Area FILES is already linked.\r\n"));
  EXPECT_EQ(replies[2].to_name, "Sysop One");
  EXPECT_EQ(node.inbox(), std::vector<std::string>{"1.MSG"});
}

}  // namespace
}  // namespace krov
