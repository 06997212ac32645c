// Two FidoNet nodes on one machine with the netmail tosser and mailer that
// Debian packages: crashmail keeps each node's netmail as *.msg in one
// directory, K-Rov's MAIL_IN and MAIL_OUT, and binkd carries the packets
// on loopback ports. B's sysop writes to the robot of A; the request and
// the replies travel the whole way, binkd's exec lines running crashmail
// and K-Rov as a node runs them. The test skips only when the packages are
// not installed (make test and .ci/run install them).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/binkd_peer.h"
#include "support/crashmail_peer.h"
#include "support/robot_node.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One node: binkd, crashmail with its netmail directory, and K-Rov, whose
// program directory is the node directory.
struct Node {
  Node(const std::string& dir, const std::string& address, const std::string& link)
      : dir(dir), binkd(dir, address), crashmail(dir, address, link) {
    crashmail.write(binkd.inbound(), binkd.outbound());
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string read(const std::string& name) const { return test::read_bytes(path(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    test::write_bytes(path(name), bytes);
  }

  // The messages of the netmail directory but crashmail's 1.msg, by number.
  std::vector<test::Reply> netmail() const {
    std::vector<std::pair<int, std::string>> numbered;
    for (const std::string& name : test::list_names(crashmail.netmail())) {
      if (name != "1.msg") numbered.emplace_back(std::stoi(name), name);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<test::Reply> messages;
    for (const auto& [number, name] : numbered)
      messages.push_back(test::parse_reply(name, read("NETMAIL/" + name)));
    return messages;
  }

  std::string dir;
  test::BinkdConfig binkd;
  test::CrashmailNode crashmail;
};

// The robot's node: K-Rov reads and writes the netmail that crashmail
// keeps, and takes the requests crashmail marks Sent when it tosses them.
void set_up_robot(const Node& a) {
  const std::string netmail = a.crashmail.netmail() + "/";
  a.write("K-ROV.CTL", "ADDRESS 2:5020/1\r\n"
                       "INBOUND " + a.binkd.inbound() + "/\r\n"
                       "BinkOutBOUND " + a.binkd.outbound() + "/\r\n"
                       "MAIL_IN " + netmail + "\r\n"
                       "MAIL_OUT " + netmail + "\r\n"
                       "TakeSentMsg Yes\r\n"
                       "LogName K-ROV.LOG\r\n"
                       "WaitPrompt 0\r\n"
                       "Node 2:5020/2 SECRET A +I\r\n");
  a.write("K-ROV.TBL", "Path " + a.path("AREAS/FILES/") + "\r\nArea FILES\r\nGroup A\r\n"
                       "Comment Files for everyone\r\n\r\n"
                       "Path " + a.path("AREAS/BOOKS/") + "\r\nArea BOOKS\r\nGroup A\r\n"
                       "Comment Books and texts\r\n");
  a.write("K-ROV.LST", "Areas of ~A:\r\n");
  a.write("K-ROV.HLP", "Help of ~A\r\n");
  fs::create_symlink(KROV_BINARY, a.path("k-rov"));
}

class CrashmailNodes : public ::testing::Test {
 protected:
  CrashmailNodes()
      : a_(root_.file("A"), "2:5020/1", "2:5020/2"), b_(root_.file("B"), "2:5020/2", "2:5020/1") {}

  void SetUp() override {
    if (test::binkd_program().empty() || test::crashmail_program().empty() ||
        test::crashwrite_program().empty())
      GTEST_SKIP() << "binkd or crashmail is not installed "
                      "(apt-get install binkd crashmail; make test and .ci/run do)";
    set_up_robot(a_);
    // After a session that brought packets, A tosses them, answers the
    // robot's requests and packs the replies; B only tosses.
    // binkd hands a command with ';' to the shell.
    const std::string a_exec = a_.crashmail.command("TOSS") + "; " + a_.path("k-rov") + " -Mgr; " +
                               a_.crashmail.command("SCAN");
    a_.binkd.write({{"2:5020/2", b_.binkd.port(), "SECRET", ""}},
                   "exec \"" + a_exec + "\" *.pkt\n");
    b_.binkd.write({{"2:5020/1", a_.binkd.port(), "SECRET", ""}},
                   "exec \"" + b_.crashmail.command("TOSS") + "\" *.pkt\n");
  }

  // One session in which `caller` calls `server`; a fatal failure unless
  // both sides ended it well and the server's exec lines have run.
  static void session(Node& caller, Node& server) {
    const std::size_t log_before = server.binkd.log().size();
    const std::size_t caller_log_before = caller.binkd.log().size();
    test::BinkdServer listening(server.binkd);
    ASSERT_TRUE(listening.listening()) << server.binkd.log();
    const test::RunResult call = caller.binkd.call();
    ASSERT_EQ(call.exit_status, 0) << caller.binkd.log();
    ASSERT_TRUE(contains(caller.binkd.log().substr(caller_log_before), ", OK"))
        << caller.binkd.log();
    ASSERT_TRUE(
        test::wait_for_text(server.binkd.log_path(), "rc(", milliseconds(20000), log_before))
        << server.binkd.log();
  }

  test::ScratchDir root_;
  Node a_, b_;
};

TEST_F(CrashmailNodes, RequestWrittenAtBIsAnsweredByAsRobotAndTheRepliesReachB) {
  const test::RunResult written =
      b_.crashmail.write_netmail("Sysop B", "K-Rov", "SECRET", "+FILES\n%LIST\n");
  ASSERT_EQ(written.exit_status, 0) << written.out << written.err;
  ASSERT_EQ(test::list_names(b_.binkd.outbound()), std::vector<std::string>{"139c0001.out"})
      << b_.crashmail.log();

  ASSERT_NO_FATAL_FAILURE(session(b_, a_));
  // A: crashmail tossed the request into the netmail directory, marked
  // Sent; K-Rov answered it and deleted it; crashmail packed the replies.
  EXPECT_TRUE(contains(a_.read("K-ROV.LOG"),
                       " \x10 K-Rov Mgr: Area FILES (group A) linked for 2:5020/2.0\r\n"))
      << a_.read("K-ROV.LOG") << a_.binkd.log() << a_.crashmail.log();
  EXPECT_TRUE(contains(a_.read("K-ROV.LOG"),
                       " \x10 K-Rov Mgr: created LIST message to 2:5020/2.0.\r\n"));
  const std::string table = a_.read("K-ROV.TBL");
  const std::size_t books = table.find("BOOKS");
  ASSERT_NE(books, std::string::npos) << table;
  // The link is written relative to the area's AKA, 2:5020/1.
  EXPECT_TRUE(contains(table.substr(0, books), " Downlinks    2\r\n")) << table;
  EXPECT_TRUE(contains(table.substr(books), " Downlinks\r\n")) << table;
  const std::vector<test::Reply> sent = a_.netmail();
  ASSERT_EQ(sent.size(), 2u) << test::list_names(a_.crashmail.netmail()).size();
  EXPECT_EQ(sent[0].file, "3.msg");  // 2.msg was the request
  EXPECT_EQ(sent[1].file, "4.msg");
  EXPECT_EQ(test::list_names(a_.binkd.outbound()), std::vector<std::string>{"139c0002.out"})
      << a_.crashmail.log();

  ASSERT_NO_FATAL_FAILURE(session(a_, b_));
  EXPECT_EQ(test::list_names(a_.binkd.outbound()), std::vector<std::string>{});

  // B: both replies in its netmail directory, to its sysop, byte for byte
  // as K-Rov wrote their bodies; crashmail only adds its Via line.
  const std::vector<test::Reply> got = b_.netmail();
  ASSERT_EQ(got.size(), 2u) << b_.crashmail.log();
  const std::string tear = "\r--- K-Rov.NT 3.07\r";
  const std::string report = "\r\nArea FILES (group A) linked for 2:5020/2.0\r\n" + tear;
  const std::string list = "Areas of 2:5020/1.0:\r\n"
                           " +FILES                 A       Files for everyone\r\n"
                           "  BOOKS                 A       Books and texts\r\n"
                           "\r\n Total areas available: 2\r\n"
                           " Groups available:      A\r\n" + tear;
  const struct {
    std::string subject, body;
  } expected[] = {{"K-Rov report", report}, {"K-Rov List report", list}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].subject);
    EXPECT_EQ(got[i].subject, expected[i].subject);
    EXPECT_EQ(got[i].from_name, "K-Rov");
    EXPECT_EQ(got[i].to_name, "Sysop B");
    EXPECT_EQ(got[i].to(), "2:5020/2.0");
    EXPECT_EQ(got[i].from(), "2:5020/1.0");
    EXPECT_EQ(sent[i].body(), expected[i].body);
    const std::string body = got[i].body();
    ASSERT_EQ(body.substr(0, expected[i].body.size()), expected[i].body);
    // After the tear line nothing but control lines.
    const std::string rest = body.substr(expected[i].body.size());
    EXPECT_TRUE(rest.empty() || rest[0] == '\x01') << rest;
    EXPECT_EQ(got[i].control("MSGID"), sent[i].control("MSGID"));
  }
  EXPECT_NE(got[0].control("MSGID"), got[1].control("MSGID"));
}

// crashmail never exports 1.msg, where it keeps its high-water mark, and
// K-Rov writes 1.msg into an empty directory: the 1.msg kept in the netmail
// directory makes K-Rov's first message 2.msg, which crashmail sends.
TEST_F(CrashmailNodes, OnlyWithThe1MsgInPlaceDoesCrashmailSendKRovsFirstMessage) {
  const struct {
    bool kept;
    std::string krovs;  // the message K-Rov writes
    std::vector<std::string> outbound;
  } cases[] = {
      {true, "2.msg", {"139c0002.out"}},
      {false, "1.msg", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept ? "1.msg kept" : "empty directory");
    for (const std::string& dir : {a_.crashmail.netmail(), a_.binkd.outbound()})
      for (const std::string& name : test::list_names(dir)) fs::remove(dir + "/" + name);
    if (c.kept) a_.write("NETMAIL/1.msg", "");

    const test::RunResult man = test::run_krov(a_.dir, {"-Man", "2:5020/2", "L"});
    ASSERT_EQ(man.exit_status, 0) << man.err;
    const test::Reply list = test::parse_reply(c.krovs, a_.read("NETMAIL/" + c.krovs));
    EXPECT_EQ(list.subject, "K-Rov List report");
    EXPECT_EQ(list.to(), "2:5020/2.0");
    const test::RunResult scan = a_.crashmail.run("SCAN");
    ASSERT_EQ(scan.exit_status, 0) << scan.out << scan.err;
    EXPECT_EQ(test::list_names(a_.binkd.outbound()), c.outbound) << a_.crashmail.log();
  }
}

}  // namespace
}  // namespace krov
