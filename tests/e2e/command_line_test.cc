// The command line of the real binary: runs that end after parsing show the
// banner and their text on standard error only, exit with status 0 and
// leave the node directory as it was; the switches of a run, in any order
// and letter case, run their modes in one fixed order.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/crc32.h"
#include "support/robot_node.h"
#include "support/run_krov.h"
#include "tic/passthrough.h"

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

// A node with work for every mode that leaves a line in the log: a TIC to
// scan, a request to the robot, a relayed file to clear.
struct BusyNode : test::RobotNode {
  BusyNode()
      : RobotNode("", "Path AREAS/FILES/\r\nArea FILES\r\nGroup A\r\nUplinks 1\r\nDownlinks 2\r\n"
                      "Path AREAS/PASS/\r\nArea PASS\r\nFlags +G\r\n") {
    const std::string contents = "news of the week";
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32_string(contents)));
    std::filesystem::create_directories(path("INBOUND"));
    write("INBOUND/NEWS.ZIP", contents);
    write("INBOUND/NEWS0001.TIC", "Area FILES\r\nFile NEWS.ZIP\r\nDesc Weekly news\r\nCrc " +
                                       std::string(crc) +
                                       "\r\nOrigin 2:5020/1\r\nFrom 2:5020/1\r\n"
                                       "Path 2:5020/1 1700000000 Mon Nov 14 22:13:20 2023 UTC\r\n"
                                       "Seenby 2:5020/1\r\nPw SECRET\r\n");

    test::StoredMessage query;
    query.subject = "SECRET";
    query.text = "\x01MSGID: 2:5020/1 12345678\r%QUERY\r";
    request("1.MSG", query);

    std::filesystem::create_directories(path("AREAS/PASS"));
    write("AREAS/PASS/OLD.ZIP", "relayed long ago");
    unsigned char record[kPassthroughRecordSize];
    write_passthrough_record({"AREAS/PASS/OLD.ZIP", "PASS"}, record);
    write("PASSTH.BIN", std::string(reinterpret_cast<const char*>(record), sizeof record));
  }
};

TEST(CommandLineE2eTest, ModesRunInTheirFixedOrderWhateverTheSwitches) {
  // The line each mode leaves, in the order the modes run.
  const std::vector<std::string> mode_lines = {
      " \x10 K-Rov Man request: \"2:5020/1\"\r\n",
      " \x04 K-Rov Index: 0 file(s) indexed in 2 area(s).\r\n",
      " \x10 K-Rov Passthrough area 'PASS': deleting file AREAS/PASS/OLD.ZIP\r\n",
      " \x10 K-Rov Mgr: created QUERY message to 2:5020/1.0.\r\n",
      " \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area FILES.\r\n",
      " \x04 K-Rov Sort: sorting fileareas by tags.\r\n",
  };
  const std::vector<std::vector<std::string>> command_lines = {
      {"/SORT", "-scan", "-MGR", "-pass", "-Index", "-Man", "2:5020/1"},
      {"-index", "/Pass", "-sOrT", "-Scan", "-mgr", "-manual", "2:5020/1"},
      {"-Mgr", "-DEBUG", "/scan", "-PASS", "/sort", "/INDEX", "-sort", "/man", "2:5020/1"},
  };
  for (const auto& args : command_lines) {
    SCOPED_TRACE(args.front() + " " + args[1] + " ...");
    BusyNode node;
    test::RunResult run = node.run(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string log = node.log();
    std::size_t last = log.find(" K-Rov ver 3.07.NT started ");
    ASSERT_NE(last, std::string::npos) << log;
    for (const std::string& line : mode_lines) {
      const std::size_t at = log.find(line);
      ASSERT_NE(at, std::string::npos) << line << "\n" << log;
      EXPECT_GT(at, last) << line << "\n" << log;
      EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "twice: " << line;
      last = at;
    }
    EXPECT_GT(log.find(" \x04 K-Rov finished "), last) << log;
  }
}

}  // namespace
}  // namespace krov
