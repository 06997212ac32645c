// The -Pass run of the real binary on the hand-written node: relayed files
// whose TICs have all been sent go, with their file-list entries; a file
// whose TIC still waits in the outbound stays, and so does its record.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/node_tree.h"
#include "support/run_krov.h"

namespace krov {
namespace {

using test::passth_record;

TEST(PassthroughE2eTest, PassRunDeletesOnlyFilesWhoseTicsAreGone) {
  test::ScratchDir node;
  test::copy_tree(std::string(KROV_FIXTURES) + "/node/hand_written", node.path());
  test::write_bytes(node.file("K-ROV.CTL"), test::read_bytes(node.file("K-ROV.CTL")) +
                                               "FileList FILES.BBS\r\nFileListFormat ~12N ~D\r\n");
  const std::string sent = node.file("AREAS/BOOKS/SENT.ZIP");
  const std::string waiting = node.file("AREAS/BOOKS/WAITING.ZIP");
  test::write_bytes(sent, "sent");
  test::write_bytes(waiting, "waiting");
  test::write_bytes(node.file("AREAS/BOOKS/FILES.BBS"),
                    "SENT.ZIP     Sent already\r\nWAITING.ZIP  Still waiting\r\n");
  std::filesystem::create_directory(node.file("OUTBOUND"));
  test::write_bytes(node.file("OUTBOUND/KR0A0001.TIC"), "Area books\r\nFile waiting.zip\r\n");
  test::write_bytes(node.file("PASSTH.BIN"),
                    passth_record(sent, "BOOKS") + passth_record(waiting, "BOOKS"));

  const test::RunResult run = test::run_krov(node.path(), {"-Pass"});
  ASSERT_EQ(run.exit_status, 0) << run.err;

  EXPECT_FALSE(std::filesystem::exists(sent));
  EXPECT_TRUE(std::filesystem::exists(waiting));
  EXPECT_EQ(test::read_bytes(node.file("PASSTH.BIN")), passth_record(waiting, "BOOKS"));
  EXPECT_FALSE(std::filesystem::exists(node.file("PASSTH.BI$")));
  const std::string list = test::read_bytes(node.file("AREAS/BOOKS/FILES.BBS"));
  EXPECT_EQ(list.find("SENT.ZIP"), std::string::npos) << list;
  EXPECT_NE(list.find("WAITING.ZIP"), std::string::npos) << list;
  const std::string line = " \x10 K-Rov Passthrough area 'BOOKS': deleting file " + sent + "\r\n";
  EXPECT_NE(test::read_bytes(node.file("K-ROV.LOG")).find(line), std::string::npos);
}

}  // namespace
}  // namespace krov
