// The area table rewrite at the end of a run, made to fail: whatever step
// fails, K-ROV.TBL stays the complete table of the start of the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/node_tree.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

const std::string fixtures = KROV_FIXTURES;
const std::string cannot_update = " ? K-Rov Error: Can't update file K-rov.tbl\n";

std::string original_table() {
  return test::read_bytes(fixtures + "/node/hand_written/K-ROV.TBL");
}
std::string sorted_table() { return test::read_bytes(fixtures + "/node/hand_written_sorted.tbl"); }

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name that even root cannot delete as a file: a directory with a file
// in it.
void block_name(const std::string& path) {
  fs::create_directory(path);
  test::write_bytes(path + "/IN-THE-WAY", "x");
}

TEST(TableRewriteE2eTest, FailedStepLeavesTheTableOfTheStartOfTheRun) {
  const struct {
    const char* blocked;
    bool new_table_written;  // the failure comes after K-ROV.TB@ is complete
  } cases[] = {
      {"K-ROV.TB@", false},
      {"K-ROV.T@@", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    test::ScratchDir node;
    test::copy_tree(fixtures + "/node/hand_written", node.path());
    block_name(node.file(c.blocked));

    test::RunResult run = test::run_krov(node.path(), {"-sort"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(ends_with(run.err, cannot_update)) << run.err;
    EXPECT_TRUE(ends_with(test::read_bytes(node.file("K-ROV.LOG")),
                          " ? K-Rov Error: Can't update file K-rov.tbl\r\n"));
    EXPECT_EQ(run.err.find("finished"), std::string::npos);
    EXPECT_EQ(test::read_bytes(node.file("K-ROV.TBL")), original_table());
    if (c.new_table_written) {
      EXPECT_EQ(test::read_bytes(node.file("K-ROV.TB@")), sorted_table());
    }

    // With the obstacle gone the next run replaces the table as usual.
    fs::remove_all(node.file(c.blocked));
    run = test::run_krov(node.path(), {"-sort"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(test::read_bytes(node.file("K-ROV.TBL")), sorted_table());
    EXPECT_EQ(test::read_bytes(node.file("K-ROV.T@@")), original_table());
    EXPECT_FALSE(fs::exists(node.file("K-ROV.TB@")));
  }
}

TEST(TableRewriteE2eTest, FullDiskDuringTheWriteLeavesTheTableAlone) {
  // Room for the start-up (the table and 65500 bytes) but not for the
  // rewritten table, which the standard layout makes far larger.
  test::SmallFileSystem disk(96 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  test::ScratchDir outside;  // the log goes where there is room
  const std::string log = outside.file("K-ROV.LOG");
  test::write_bytes(disk.path() + "/K-ROV.CTL", "ADDRESS 2:5020/100\r\nLogName " + log + "\r\n");
  std::string table;
  for (int i = 0; i < 400; ++i) table += "Path A/\r\n";
  ASSERT_LT(table.size(), 4096u);
  test::write_bytes(disk.path() + "/K-ROV.TBL", table);

  test::RunResult run = test::run_krov(disk.path(), {"-sort"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(ends_with(run.err, cannot_update)) << run.err;
  EXPECT_TRUE(ends_with(test::read_bytes(log), " ? K-Rov Error: Can't update file K-rov.tbl\r\n"));
  EXPECT_EQ(test::read_bytes(disk.path() + "/K-ROV.TBL"), table);
  EXPECT_FALSE(fs::exists(disk.path() + "/K-ROV.T@@"));
}

}  // namespace
}  // namespace krov
