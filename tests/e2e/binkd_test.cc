// Two FidoNet nodes on one machine, each with its own K-Rov and its own
// binkd (the Debian package) on a loopback port: files and TICs travel
// from node A (2:5020/1) to node B (2:5020/2) through the BinkleyTerm-style
// outbound and a real binkp session, and the tests look at what each side
// leaves behind. The tests skip only when binkd is not installed (.ci/run
// installs it).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "support/binkd_peer.h"
#include "support/robot_node.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string crc_text(const std::string& bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32_string(bytes)));
  return hex;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One node: its K-Rov files with absolute directories (binkd, not K-Rov,
// decides the current directory of commands it runs), and its binkd.
class Node {
 public:
  Node(const std::string& dir, const std::string& address, const std::string& links,
       const std::string& table)
      : dir_(dir), binkd_(dir, address) {
    for (const char* sub : {"INBOUND", "OUTBOUND", "BINKOUT", "NETMAIL/IN", "NETMAIL/OUT",
                            "AREAS/FILES"})
      fs::create_directories(path(sub));
    write("K-ROV.CTL", "ADDRESS " + address + "\r\n" +
                           "INBOUND " + path("INBOUND/") + "\r\n" +
                           "OutBOUND " + path("OUTBOUND/") + "\r\n" +
                           "BinkOutBOUND " + path("BINKOUT/") + "\r\n" +
                           "MAIL_IN " + path("NETMAIL/IN/") + "\r\n" +
                           "MAIL_OUT " + path("NETMAIL/OUT/") + "\r\n" +
                           "LogName K-ROV.LOG\r\n"
                           "WaitPrompt 0\r\n" +
                           links);
    write("K-ROV.TBL", table);
    // binkd runs K-Rov by this absolute name, so its program directory is
    // the node directory.
    fs::create_symlink(KROV_BINARY, path("k-rov"));
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const { return test::read_bytes(path(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    test::write_bytes(path(name), bytes);
  }
  bool exists(const std::string& name) const { return fs::exists(path(name)); }
  std::vector<std::string> names(const std::string& sub) const {
    return test::list_names(path(sub));
  }

  test::BinkdConfig& binkd() { return binkd_; }
  test::RunResult krov(const std::vector<std::string>& args) const {
    return test::run_krov(dir_, args);
  }
  std::string log() const { return read("K-ROV.LOG"); }

 private:
  std::string dir_;
  test::BinkdConfig binkd_;
};

// The name of the one file in `dir` that matches `pattern`; empty when
// there is not exactly one.
std::string only_file(const Node& node, const std::string& dir, const std::string& pattern) {
  std::vector<std::string> found;
  for (const std::string& name : node.names(dir))
    if (std::regex_match(name, std::regex(pattern))) found.push_back(name);
  return found.size() == 1 ? found[0] : std::string();
}

const char* const kTable =
    "Path       %s/AREAS/FILES/*.*\r\n"
    "Area       FILES\r\n"
    "Comment    Files for everyone\r\n"
    "Uplinks    %s\r\n"
    "Downlinks  %s\r\n";

std::string table(const std::string& dir, const std::string& uplinks,
                  const std::string& downlinks) {
  char text[1024];
  std::snprintf(text, sizeof text, kTable, dir.c_str(), uplinks.c_str(), downlinks.c_str());
  return text;
}

// Node A hatches files for B; node B takes them from A (which may replace
// files there) and passes them on to 2:5020/3, a system with no binkd of
// its own here. Both know each other by the password SECRET, for binkp
// sessions and TICs alike.
class TwoNodes : public ::testing::Test {
 protected:
  TwoNodes()
      : a_(root_.file("A"), "2:5020/1", "Node 2:5020/2 SECRET A +I\r\n",
           table(root_.file("A"), "", "2:5020/2")),
        b_(root_.file("B"), "2:5020/2",
           "Node 2:5020/1 SECRET A +I +E\r\nNode 2:5020/3 THIRD A +I\r\n",
           table(root_.file("B"), "2:5020/1", "2:5020/3")) {}

  void SetUp() override {
    if (test::binkd_program().empty())
      GTEST_SKIP() << "binkd is not installed (apt-get install binkd; .ci/run does)";
    a_.binkd().write({{"2:5020/2", b_.binkd().port(), "SECRET", ""}});
    b_.binkd().write({{"2:5020/1", a_.binkd().port(), "SECRET", ""}});
  }

  // A TIC as A's toss writes it for B.
  std::string tic_for_b(const std::string& file, const std::string& contents) const {
    return "Created 12 Dec 26  10:00:00 by K-Rov.NT 3.07\r\n"
           "File " + file + "\r\n"
           "Desc Sample file from node A\r\n"
           "Area FILES\r\n"
           "Crc " + crc_text(contents) + "\r\n"
           "Origin 2:5020/1\r\n"
           "From 2:5020/1\r\n"
           "To 2:5020/2\r\n"
           "Path 2:5020/1 1797069600 12 Dec 26  10:00:00 \r\n"
           "SeenBy 2:5020/1\r\n"
           "SeenBy 2:5020/2\r\n"
           "Pw SECRET\r\n";
  }

  // File and TIC listed in A's flow file for B as K-Rov lists them: the
  // file of the area as it is, the TIC with the "^" that has binkd delete
  // it once sent.
  void place_in_a_outbound(const std::string& file, const std::string& contents,
                           const std::string& tic_name) {
    a_.write("AREAS/FILES/" + file, contents);
    a_.write("OUTBOUND/" + tic_name, tic_for_b(file, contents));
    a_.write("BINKOUT/139C0002.DLO", a_.path("AREAS/FILES/" + file) + "\r\n^" +
                                         a_.path("OUTBOUND/" + tic_name) + "\r\n");
  }

  // One session: B serves, A calls; a fatal failure unless it ended well on
  // both sides (call it in ASSERT_NO_FATAL_FAILURE).
  void session_a_calls_b() {
    const std::size_t b_log_before = b_.binkd().log().size();
    test::BinkdServer server(b_.binkd());
    ASSERT_TRUE(server.listening()) << b_.binkd().log();
    const test::RunResult call = a_.binkd().call();
    ASSERT_EQ(call.exit_status, 0) << a_.binkd().log();
    ASSERT_TRUE(contains(a_.binkd().log(), "done (to 2:5020/2@fidonet, OK")) << a_.binkd().log();
    // B's session process ends after the session (and after its exec
    // lines); its server reports that with "rc(".
    ASSERT_TRUE(
        test::wait_for_text(b_.binkd().log_path(), "rc(", milliseconds(10000), b_log_before))
        << b_.binkd().log();
  }

  test::ScratchDir root_;
  Node a_, b_;
};

TEST_F(TwoNodes, FlowFileOfAReachesBAndBsScanFilesIt) {
  const std::string contents = "the first file that travels";
  place_in_a_outbound("HELLO.ZIP", contents, "KR000001.TIC");
  const std::string tic = a_.read("OUTBOUND/KR000001.TIC");
  ASSERT_NO_FATAL_FAILURE(session_a_calls_b());

  // A: the file stays in its area; flow file and TIC are gone, and so are
  // binkd's busy flags.
  EXPECT_EQ(a_.read("AREAS/FILES/HELLO.ZIP"), contents);
  EXPECT_EQ(a_.names("BINKOUT"), std::vector<std::string>{});
  EXPECT_EQ(a_.names("OUTBOUND"), std::vector<std::string>{});

  // B: both arrived byte for byte.
  EXPECT_EQ(b_.read("INBOUND/HELLO.ZIP"), contents);
  EXPECT_EQ(b_.read("INBOUND/KR000001.TIC"), tic);

  const test::RunResult scan = b_.krov({"-Scan"});
  ASSERT_EQ(scan.exit_status, 0) << scan.err;
  EXPECT_EQ(b_.read("AREAS/FILES/HELLO.ZIP"), contents);
  EXPECT_EQ(b_.names("INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(b_.names("BADTICS"), std::vector<std::string>{});
  // The area has a downlink, so the TIC waits in TICS for B's toss.
  const std::vector<std::string> kept = b_.names("TICS");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(b_.read("TICS/" + kept[0]), tic);
  EXPECT_TRUE(contains(b_.log(),
                       " \x10 K-Rov Scan: New file HELLO.ZIP (from 2:5020/1) moved to area "
                       "FILES.\r\n"))
      << b_.log();
}

TEST_F(TwoNodes, BinkdRunsBsScanAndTossOnReceivedTics) {
  // The exec line of the README: binkd runs K-Rov after a session in which
  // TICs came in, and the file goes on to 2:5020/3 at once.
  const std::string command = b_.path("k-rov") + " -Scan -Toss";
  b_.binkd().write({{"2:5020/1", a_.binkd().port(), "SECRET", ""}},
                   "exec \"" + command + "\" *.tic\n");
  const std::string contents = "filed without anybody typing";
  place_in_a_outbound("AUTO.ZIP", contents, "KR000002.TIC");
  ASSERT_NO_FATAL_FAILURE(session_a_calls_b());

  EXPECT_TRUE(contains(b_.binkd().log(), "executing `" + command + "'")) << b_.binkd().log();
  EXPECT_EQ(b_.read("AREAS/FILES/AUTO.ZIP"), contents);
  EXPECT_EQ(b_.names("INBOUND"), std::vector<std::string>{});
  EXPECT_TRUE(contains(b_.log(),
                       " \x10 K-Rov Scan: New file AUTO.ZIP (from 2:5020/1) moved to area "
                       "FILES.\r\n"))
      << b_.log();
  EXPECT_TRUE(contains(b_.read("BINKOUT/139C0003.DLO"), b_.path("AREAS/FILES/AUTO.ZIP") + "\r\n"))
      << b_.log();
  EXPECT_TRUE(contains(b_.log(), " \x04 K-Rov finished ")) << b_.log();
}

TEST_F(TwoNodes, RequestFromBToAsRobotIsAnsweredByAsMgr) {
  // B's sysop writes to A's robot; the message travels as a file with
  // "^", so that binkd removes B's copy once A has it.
  test::StoredMessage request;
  request.from_name = "Sysop B";
  request.to_name = "K-Rov";
  request.subject = "SECRET";
  request.orig_net = 5020;
  request.orig_node = 2;
  request.dest_net = 5020;
  request.dest_node = 1;
  request.text = "%LIST\r";
  b_.write("REQUEST/1.MSG", test::message_bytes(request));
  b_.write("BINKOUT/139C0001.FLO", "^" + b_.path("REQUEST/1.MSG") + "\r\n");

  {
    test::BinkdServer server(a_.binkd());
    ASSERT_TRUE(server.listening()) << a_.binkd().log();
    const test::RunResult call = b_.binkd().call();
    ASSERT_EQ(call.exit_status, 0) << b_.binkd().log();
    ASSERT_TRUE(test::wait_for_text(a_.binkd().log_path(), "rc(", milliseconds(10000)))
        << a_.binkd().log();
  }
  EXPECT_EQ(b_.names("BINKOUT"), std::vector<std::string>{});
  EXPECT_FALSE(b_.exists("REQUEST/1.MSG"));
  ASSERT_EQ(a_.read("INBOUND/1.MSG"), test::message_bytes(request));

  // binkd carries files, not netmail: moving the message into MAIL_IN is
  // the part of the node's netmail tosser, played here.
  fs::rename(a_.path("INBOUND/1.MSG"), a_.path("NETMAIL/IN/1.MSG"));
  const test::RunResult mgr = a_.krov({"-Mgr"});
  ASSERT_EQ(mgr.exit_status, 0) << mgr.err;

  EXPECT_EQ(a_.names("NETMAIL/IN"), std::vector<std::string>{});  // KillMsg: Yes by default
  ASSERT_EQ(a_.names("NETMAIL/OUT"), std::vector<std::string>{"1.msg"});
  const test::Reply reply = test::parse_reply("1.msg", a_.read("NETMAIL/OUT/1.msg"));
  EXPECT_EQ(reply.to(), "2:5020/2.0");
  EXPECT_EQ(reply.to_name, "Sysop B");
  EXPECT_TRUE(contains(reply.body(), "FILES")) << reply.body();
  EXPECT_TRUE(contains(a_.log(), " \x10 K-Rov Mgr: created LIST message to 2:5020/2.0.\r\n"))
      << a_.log();
}


TEST_F(TwoNodes, PutAndTossOfAReachBWhoseTossPassesTheFileOnToTheThirdAddress) {
  const std::string contents = "news of the week, from node A";
  a_.write("AREAS/FILES/NEWS.ZIP", contents);
  const test::RunResult put =
      a_.krov({"-Toss", "-Put", "NEWS.ZIP", "-DWeekly_news", "-RNEWS.ZIP", "-EFILES"});
  ASSERT_EQ(put.exit_status, 0) << put.err;

  // A lists the file, and the TIC it wrote for B with "^", in B's flow
  // file: .DLO, since the toss starts from +D.
  const std::string a_tic = only_file(a_, "OUTBOUND", "[0-9A-Z]{8}\\.TIC");
  ASSERT_FALSE(a_tic.empty()) << test::list_names(a_.path("OUTBOUND")).size();
  EXPECT_EQ(a_.read("BINKOUT/139C0002.DLO"), a_.path("AREAS/FILES/NEWS.ZIP") + "\r\n^" +
                                                 a_.path("OUTBOUND/" + a_tic) + "\r\n");
  EXPECT_TRUE(contains(a_.log(), " \x10 File " + a_.path("AREAS/FILES/NEWS.ZIP") +
                                     " ('FILES') \xc4\xc4\x10 2:5020/2.0\r\n"))
      << a_.log();
  const std::string sent_tic = a_.read("OUTBOUND/" + a_tic);
  ASSERT_NO_FATAL_FAILURE(session_a_calls_b());

  // A after the session: flow file and TIC gone, the file still in its area.
  EXPECT_EQ(a_.names("BINKOUT"), std::vector<std::string>{});
  EXPECT_EQ(a_.names("OUTBOUND"), std::vector<std::string>{});
  EXPECT_EQ(a_.read("AREAS/FILES/NEWS.ZIP"), contents);

  // B files it and passes it on to 2:5020/3.
  EXPECT_EQ(b_.read("INBOUND/NEWS.ZIP"), contents);
  EXPECT_EQ(b_.read("INBOUND/" + a_tic), sent_tic);
  const test::RunResult b_run = b_.krov({"-Scan", "-Toss"});
  ASSERT_EQ(b_run.exit_status, 0) << b_run.err;
  EXPECT_EQ(b_.read("AREAS/FILES/NEWS.ZIP"), contents);
  EXPECT_EQ(b_.names("INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(b_.names("TICS"), std::vector<std::string>{});  // the kept TIC is used up
  const std::string b_tic = only_file(b_, "OUTBOUND", "[0-9A-Z]{8}\\.TIC");
  ASSERT_FALSE(b_tic.empty());
  EXPECT_EQ(b_.read("BINKOUT/139C0003.DLO"), b_.path("AREAS/FILES/NEWS.ZIP") + "\r\n^" +
                                                 b_.path("OUTBOUND/" + b_tic) + "\r\n");
  EXPECT_TRUE(contains(b_.log(),
                       " \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area "
                       "FILES.\r\n"))
      << b_.log();
  EXPECT_TRUE(contains(b_.log(), " \x10 File " + b_.path("AREAS/FILES/NEWS.ZIP") +
                                     " ('FILES') \xc4\xc4\x10 2:5020/3.0\r\n"))
      << b_.log();

  // B's TIC for the third address: B's own From, To and password, A's
  // description, both Path lines, and everyone who has seen the file.
  const std::vector<std::string> tic = test::crlf_lines(b_.read("OUTBOUND/" + b_tic));
  auto has = [&](const std::string& line) {
    return std::find(tic.begin(), tic.end(), line) != tic.end();
  };
  for (const char* line : {"File NEWS.ZIP", "Desc Weekly news", "Area FILES", "Origin 2:5020/1",
                           "From 2:5020/2", "To 2:5020/3", "SeenBy 2:5020/1", "SeenBy 2:5020/2",
                           "SeenBy 2:5020/3", "Pw THIRD"})
    EXPECT_TRUE(has(line)) << line << "\n" << b_.read("OUTBOUND/" + b_tic);
  EXPECT_TRUE(has("Crc " + crc_text(contents))) << b_.read("OUTBOUND/" + b_tic);
  EXPECT_EQ(std::count_if(tic.begin(), tic.end(),
                          [](const std::string& line) { return line.rfind("Path ", 0) == 0; }),
            2);
}

TEST_F(TwoNodes, TossDelaysAFileWhileBinkdHoldsTheSessionAndTheNextTossSendsIt) {
  // A slow line to B, so that the session with the big file lasts a few
  // seconds while A's toss runs.
  a_.binkd().write({{"2:5020/2", b_.binkd().port(), "SECRET", "-bw 16k"}});
  std::string big(64 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());  // nothing for compression to gain
  a_.write("AREAS/FILES/BIG.ZIP", big);
  ASSERT_EQ(a_.krov({"-Toss", "-Put", "BIG.ZIP", "-DBig_file", "-RBIG.ZIP"}).exit_status, 0);

  {
    test::BinkdServer server(b_.binkd());
    ASSERT_TRUE(server.listening()) << b_.binkd().log();
    test::BinkdProcess call({"-p", a_.binkd().config_path()}, std::chrono::seconds(60));
    // binkd's own busy flag for B, in lower case as binkd writes it.
    ASSERT_TRUE(test::wait_for_file(a_.path("BINKOUT"), "139c0002.bsy", milliseconds(10000)))
        << a_.binkd().log();

    const std::string contents = "a small file that has to wait";
    a_.write("AREAS/FILES/SMALL.ZIP", contents);
    const test::RunResult toss =
        a_.krov({"-Toss", "-Put", "SMALL.ZIP", "-DSmall_file", "-RSMALL.ZIP"});
    ASSERT_EQ(toss.exit_status, 0) << toss.err;
    ASSERT_TRUE(test::wait_for_file(a_.path("BINKOUT"), "139c0002.bsy", milliseconds(0)))
        << "the session ended before the toss was over; make BIG.ZIP bigger";

    EXPECT_TRUE(contains(a_.log(), " ? K-Rov Warning: detected busy flag for 2:5020/2.0 \r\n"))
        << a_.log();
    EXPECT_TRUE(contains(a_.log(),
                         " ? K-Rov Warning: Temporary keeping file SMALL.ZIP for 2:5020/2.0\r\n"))
        << a_.log();
    EXPECT_EQ(a_.names("DELAYED").size(), 1u);
    EXPECT_FALSE(contains(a_.read("BINKOUT/139C0002.DLO"), "SMALL.ZIP"));

    ASSERT_EQ(call.wait(milliseconds(30000)), 0) << a_.binkd().log();
    ASSERT_TRUE(test::wait_for_text(b_.binkd().log_path(), "rc(", milliseconds(10000)));
  }
  EXPECT_EQ(b_.read("INBOUND/BIG.ZIP"), big);
  EXPECT_FALSE(b_.exists("INBOUND/SMALL.ZIP"));

  // The next toss finds B free and writes the flow file lines it held back.
  const test::RunResult toss = a_.krov({"-Toss"});
  ASSERT_EQ(toss.exit_status, 0) << toss.err;
  EXPECT_TRUE(contains(a_.log(),
                       " \x10 K-Rov: temporary delayed file SMALL.ZIP proceed for 2:5020/2.0\r\n"))
      << a_.log();
  EXPECT_EQ(a_.names("DELAYED"), std::vector<std::string>{});
  const std::vector<std::string> flow = test::crlf_lines(a_.read("BINKOUT/139C0002.DLO"));
  ASSERT_EQ(flow.size(), 2u) << a_.read("BINKOUT/139C0002.DLO");
  EXPECT_EQ(flow[0], a_.path("AREAS/FILES/SMALL.ZIP"));
  EXPECT_TRUE(std::regex_match(flow[1], std::regex("\\^" + a_.path("OUTBOUND/") +
                                                   "[0-9A-Z]{8}\\.TIC")))
      << flow[1];

  ASSERT_NO_FATAL_FAILURE(session_a_calls_b());
  EXPECT_EQ(b_.read("INBOUND/SMALL.ZIP"), "a small file that has to wait");
  EXPECT_EQ(a_.names("BINKOUT"), std::vector<std::string>{});
  EXPECT_EQ(a_.names("OUTBOUND"), std::vector<std::string>{});
}

// A's toss adds to the flow file for B round after round while A's binkd
// calls B again and again, sending and deleting that flow file: whether a
// toss meets binkd's busy flag (and keeps the file back) or binkd meets
// K-Rov's (and waits), every file and every TIC arrives.
TEST_F(TwoNodes, EveryFileArrivesWhileBinkdSendsTheFlowFileAgainAndAgain) {
  constexpr int kRounds = 8;
  constexpr int kFilesPerRound = 40;
  std::atomic<bool> tossing{true};
  std::atomic<int> calls{0};
  test::BinkdServer server(b_.binkd(), std::chrono::seconds(120));
  ASSERT_TRUE(server.listening()) << b_.binkd().log();
  std::thread poller([&] {
    while (tossing) {
      a_.binkd().call(std::chrono::seconds(30));
      ++calls;
    }
  });

  std::set<std::string> sent;
  for (int round = 0; round < kRounds; ++round) {
    char mask[16];
    std::snprintf(mask, sizeof mask, "R%02d*.ZIP", round);
    for (int n = 0; n < kFilesPerRound; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "R%02d%03d.ZIP", round, n);
      a_.write(std::string("AREAS/FILES/") + name, std::string(512 + n, 'a' + round));
      sent.insert(name);
    }
    const test::RunResult toss = a_.krov({"-Toss", "-Put", mask, "-DRound_file"});
    ASSERT_EQ(toss.exit_status, 0) << toss.err;
  }
  tossing = false;
  poller.join();
  EXPECT_GT(calls.load(), 1);

  // Whatever was kept back goes with the next tosses and calls.
  for (int settle = 0; settle < 5 && !(a_.names("DELAYED").empty() &&
                                       a_.names("BINKOUT").empty());
       ++settle) {
    ASSERT_EQ(a_.krov({"-Toss"}).exit_status, 0);
    a_.binkd().call(std::chrono::seconds(30));
  }
  EXPECT_EQ(a_.names("DELAYED"), std::vector<std::string>{});
  EXPECT_EQ(a_.names("BINKOUT"), std::vector<std::string>{});  // no flag, no flow file left
  EXPECT_EQ(a_.names("OUTBOUND"), std::vector<std::string>{});  // every TIC sent

  std::set<std::string> files;
  // A TIC whose name B's inbound held already is kept by binkd under a
  // name of its own making (its last letter changed), so any .TIC is one.
  const std::regex tic_name("[^.]+\\.TIC", std::regex::icase);
  for (const std::string& name : b_.names("INBOUND"))
    if (!std::regex_match(name, tic_name)) files.insert(name);
  EXPECT_EQ(files, sent);
  // Every file's TIC went too: A's binkd sent each one. (Counted on A's
  // side: a later run may draw a TIC name again, and B's binkd skips a TIC
  // of the same name, size and time that its inbound still holds.)
  const std::string a_log = a_.binkd().log();
  std::size_t tics = 0;
  const std::regex sent_tic("\\+ [^\n]* sent: [^\n]*/OUTBOUND/KR[0-9A-F]{6,}\\.TIC ");
  for (auto it = std::sregex_iterator(a_log.begin(), a_log.end(), sent_tic);
       it != std::sregex_iterator(); ++it)
    ++tics;
  EXPECT_EQ(tics, sent.size());
  const std::string log = a_.log();
  std::size_t busy = 0;
  for (std::size_t at = 0; (at = log.find("detected busy flag", at)) != std::string::npos; ++at)
    ++busy;
  std::fprintf(stderr, "  %d binkd calls; %zu deliveries met binkd's busy flag\n", calls.load(),
               busy);
  for (const std::string& name : sent) {
    const int round = std::stoi(name.substr(1, 2));
    const int n = std::stoi(name.substr(3, 3));
    EXPECT_EQ(b_.read("INBOUND/" + name), std::string(512 + n, 'a' + round)) << name;
  }
}

}  // namespace
}  // namespace krov
