// `make demo` from a clean tree: demo/run.sh runs the sample node in a
// temporary copy, shows the road of its two files and the robot's reply,
// and leaves the source tree and the temporary directory as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "support/node_tree.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

const std::string demo_dir =
    fs::canonical(fs::path(KROV_FIXTURES) / ".." / ".." / "demo").string();

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DemoTest, RunsTheWholeRoadAndLeavesTheTreeAsItWas) {
  const std::map<std::string, std::string> before = test::snapshot_tree(demo_dir);
  test::ScratchDir cwd;
  const test::RunResult run =
      test::run_program(cwd.path(), "bash", {demo_dir + "/run.sh", KROV_BINARY});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  const std::string& out = run.out;

  // Both arrivals filed, each into its own area.
  EXPECT_TRUE(contains(out, " > K-Rov Scan: New file HEXVIEW.TXT (from 2:5020/1) moved to area "
                            "UTILS.\n"))
      << out;
  EXPECT_TRUE(contains(out, " > K-Rov Scan: New file ROAD.TXT (from 2:5020/1) moved to area "
                            "BOOKS.\n"))
      << out;
  // Forwarded: UTILS to both downlinks, BOOKS to 2:5020/2 only, each file
  // with its TIC, in .DLO (direct) and .HLO (hold) flow files.
  EXPECT_TRUE(contains(out, " * K-Rov Toss: 3 file(s) appended to Bink outbound .?lo files.\n"))
      << out;
  EXPECT_TRUE(
      contains(out, " * K-Rov Toss: 3 .TIC file(s) appended to Bink outbound .?lo files.\n"))
      << out;
  EXPECT_TRUE(std::regex_search(
      out, std::regex("---- BINKOUT/139C0002.DLO\n\\S+/AREAS/UTILS/HEXVIEW.TXT\n\\^\\S+/OUTBOUND/"
                      "\\w+\\.TIC\n\\S+/AREAS/BOOKS/ROAD.TXT\n\\^\\S+/OUTBOUND/\\w+\\.TIC\n")))
      << out;
  EXPECT_TRUE(std::regex_search(
      out, std::regex("---- BINKOUT/139C0003.HLO\n\\S+/AREAS/UTILS/HEXVIEW.TXT\n\\^\\S+/OUTBOUND/"
                      "\\w+\\.TIC\n")))
      << out;
  // The robot's answer, shown from MAIL_OUT.
  EXPECT_TRUE(contains(out, "---- NETMAIL/OUT/1.msg\n")) << out;
  EXPECT_TRUE(contains(out, "Subject: K-Rov List report\n")) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("\n \\+UTILS +A +Small utilities\n"))) << out;
  // Nothing refused, nothing left in the inbound, no console warning.
  EXPECT_TRUE(contains(out, "INBOUND/     (empty)\n")) << out;
  EXPECT_TRUE(contains(out, "BADTICS/     (empty)\n")) << out;
  EXPECT_TRUE(contains(out, "TICS/        (empty)\n")) << out;  // every kept TIC sent on
  EXPECT_FALSE(contains(out, " ? K-Rov")) << out;

  // The temporary node is gone, the source tree untouched.
  std::smatch node;
  ASSERT_TRUE(std::regex_search(out, node, std::regex("The node directory was (\\S+);")));
  EXPECT_FALSE(fs::exists(node.str(1)));
  EXPECT_EQ(test::snapshot_tree(demo_dir), before);
  EXPECT_TRUE(test::list_names(cwd.path()).empty());
}

}  // namespace
}  // namespace krov
