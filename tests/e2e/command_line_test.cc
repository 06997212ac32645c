// The command line of the real binary: runs that end after parsing show the
// banner and their text on standard error only, exit with status 0 and
// leave the node directory as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"
#include "support/run_krov.h"

namespace krov {
namespace {

const std::string banner = "\nK-Rov utility ver 3.07.NT\n";

TEST(CommandLineE2eTest, RunsThatStopAfterParsing) {
  const std::string usage = usage_text;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, banner + usage},
      {{"-?"}, banner + usage},
      {{"-H"}, banner + usage},
      {{"-help"}, banner + usage},
      {{"/?"}, banner + usage},
      {{"-xyz"}, banner + "\nWrong switch: -xyz\n" + usage},
      {{"toss"}, banner + "\n ? Wrong switch: toss\n\n" + usage},
      {{"-scan", "-put"}, banner + usage},
      {{"-man"}, banner + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args.front());
    test::ScratchDir node;
    test::RunResult run = test::run_krov(node.path(), c.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::list_names(node.path()), std::vector<std::string>{"k-rov"});
  }
}

TEST(CommandLineE2eTest, WrongSwitchLeavesNodeFilesAlone) {
  // A node with its own files: a wrong switch stops before any is read
  // or rewritten.
  test::ScratchDir node;
  const std::string ctl = "Address 2:5020/9999\r\nLogName K-ROV.LOG\r\n";
  const std::string tbl = "Path /nowhere/\r\n";
  test::write_bytes(node.file("K-ROV.CTL"), ctl);
  test::write_bytes(node.file("K-ROV.TBL"), tbl);
  test::RunResult run = test::run_krov(node.path(), {"-scan", "-Tosser"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, banner + "\nWrong switch: -Tosser\n" + usage_text);
  EXPECT_EQ(test::list_names(node.path()),
            (std::vector<std::string>{"K-ROV.CTL", "K-ROV.TBL", "k-rov"}));
  EXPECT_EQ(test::read_bytes(node.file("K-ROV.CTL")), ctl);
  EXPECT_EQ(test::read_bytes(node.file("K-ROV.TBL")), tbl);
}

}  // namespace
}  // namespace krov
