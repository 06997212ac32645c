// K-Rov beside other processes on the same node: a second K-Rov started at
// the same moment, and a mailer still writing a received file while the
// scan runs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/run_krov.h"
#include "support/scan_node.h"

namespace krov {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string refusal = " ? K-Rov Error: K-rov.bin is in use by another K-Rov run.";

using Node = test::ScanTestNode;

// Waits until `ready` holds, at most 30 seconds.
template <typename Ready>
bool wait_for(Ready ready) {
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (ready()) return true;
  }
  return false;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(ConcurrencyE2eTest, TwoRunsStartedAtOnceOneRunsTheOtherIsRefused) {
  Node node;
  // The area's Exec holds the winning run in the middle of its scan until
  // the test releases it (or 30 seconds pass).
  node.write("hold.sh", "touch '" + node.file("HELD") + "'\n" +
                            "i=0; while [ ! -e '" + node.file("RELEASE") +
                            "' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\n");
  std::string table = node.read("K-ROV.TBL");
  table.insert(table.find("Area       FILES"), "Exec       sh hold.sh\r\n");
  node.write("K-ROV.TBL", table);
  node.receive_tic("news");
  node.write("INBOUND/NEWS.ZIP", "news");

  auto first = std::async(std::launch::async, [&] { return node.run({"-Scan"}); });
  auto second = std::async(std::launch::async, [&] { return node.run({"-Scan", "-Sort"}); });
  auto done = [](std::future<test::RunResult>& run) {
    return run.wait_for(0s) == std::future_status::ready;
  };
  ASSERT_TRUE(wait_for([&] { return done(first) || done(second); }));
  const bool first_refused = done(first);
  test::RunResult refused = (first_refused ? first : second).get();
  EXPECT_EQ(refused.exit_status, 1) << refused.err;
  EXPECT_NE(refused.err.find(refusal + "\n"), std::string::npos) << refused.err;

  // The winner is still inside its scan, holding the node, and carries on.
  EXPECT_TRUE(wait_for([&] { return node.exists("HELD"); }));
  EXPECT_FALSE(done(first_refused ? second : first));
  node.write("RELEASE", "");
  test::RunResult ran = (first_refused ? second : first).get();
  EXPECT_EQ(ran.exit_status, 0) << ran.err;
  EXPECT_EQ(ran.err.find(refusal), std::string::npos) << ran.err;

  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "news");
  EXPECT_EQ(node.names("INBOUND"), std::vector<std::string>{});
  // The log refuses a writer while another appends its line, and the
  // refused line is dropped: the refusal misses the log when it met the
  // winner's start line. It is never logged twice.
  EXPECT_LE(count(node.read("K-ROV.LOG"), refusal + "\r\n"), 1u);
  EXPECT_EQ(count(node.read("K-ROV.LOG"), " \x04 K-Rov finished "), 1u);
}

// The mailer appends the rest of the file in pieces, opening it by name
// each time, while scans run; the file must reach the area whole, once.
TEST(ConcurrencyE2eTest, FileStillGrowingDuringTheScanIsFiledWholeLater) {
  Node node;
  std::string contents;
  for (int i = 0; contents.size() < 64 * 1024; ++i) contents += "line " + std::to_string(i) + "\n";
  const std::size_t pieces = 8, first_part = contents.size() / 4;
  const std::size_t piece = (contents.size() - first_part + pieces - 1) / pieces;
  node.receive_tic(contents, "Size " + std::to_string(contents.size()) + "\r\n");
  node.write("INBOUND/NEWS.ZIP", contents.substr(0, first_part));
  std::string writer;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::string name = "PIECE" + std::to_string(i);
    node.write(name, contents.substr(first_part + i * piece, piece));
    writer += "sleep 0.1; cat " + name + " >> INBOUND/NEWS.ZIP\n";
  }
  node.write("writer.sh", writer);

  auto mailer = std::async(std::launch::async,
                           [&] { return test::run_program(node.dir(), "sh", {"writer.sh"}); });
  int scans = 0;
  do {
    test::RunResult scan = node.run({"-Scan"});
    ASSERT_EQ(scan.exit_status, 0) << scan.err;
    ++scans;
  } while (mailer.wait_for(0s) != std::future_status::ready);
  ASSERT_EQ(mailer.get().exit_status, 0);
  ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);

  EXPECT_GE(scans, 1);
  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), contents);
  EXPECT_EQ(node.names("INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{});
  EXPECT_EQ(count(node.read("K-ROV.LOG"), "New file NEWS.ZIP"), 1u) << node.read("K-ROV.LOG");
}

// A file shorter than its TIC's Size waits without a word; a week later
// its TIC goes to BADTICS as one whose file never came.
TEST(ConcurrencyE2eTest, FileShorterThanItsSizeWaitsAndAWeekOldOneIsRefused) {
  for (const bool week_old : {false, true}) {
    SCOPED_TRACE(week_old);
    Node node;
    node.receive_tic("whole file", "Size 10\r\n");
    node.write("INBOUND/NEWS.ZIP", "whole");
    if (week_old) {
      fs::last_write_time(node.file("INBOUND/NEWS.TIC"),
                          fs::last_write_time(node.file("INBOUND/NEWS.TIC")) - 24h * 8);
    }
    ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);
    EXPECT_EQ(node.read("INBOUND/NEWS.ZIP"), "whole");
    EXPECT_FALSE(node.exists("AREAS/FILES/NEWS.ZIP"));
    const std::string log = node.read("K-ROV.LOG");
    if (!week_old) {
      EXPECT_TRUE(node.exists("INBOUND/NEWS.TIC"));
      EXPECT_EQ(log.find(" ? "), std::string::npos) << log;
      node.write("INBOUND/NEWS.ZIP", "whole file");
      ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);
      EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), "whole file");
    } else {
      EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"NEWS.TIC"});
      EXPECT_NE(log.find(" ? K-Rov Warning: Week-old Tic file NEWS.TIC moved to BADTICS\r\n"),
                std::string::npos)
          << log;
    }
  }
}

}  // namespace
}  // namespace krov
