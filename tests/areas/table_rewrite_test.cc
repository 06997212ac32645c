#include "areas/table_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// A node whose K-ROV.TBL holds one area and whose run stored `messages`
// netmail messages.
struct RewriteNode {
  test::ScratchDir dir;
  RunState state{krov::test::real_disk(), krov::test::real_clock()};
  const std::string old_table = "Path /srv/files/\r\nArea FILES\r\n";

  explicit RewriteNode(int messages) {
    dir.write_file("K-ROV.TBL", old_table);
    state.files = ProgramFiles::from_argv0(dir.dir() + "k-rov");
    AreaEntry entry;
    entry.Path = "/srv/files/*.*";
    entry.Area = "FILES";
    state.areas.entries.push_back(entry);
    state.settings.FlagRescanNetmail = dir.dir() + "RESCAN.FLG";
    state.message_count = static_cast<std::uint16_t>(messages);
  }
};

TEST(TableRewriteTest, RescanFlagIsCreatedOnlyWhenNetmailWasStored) {
  {
    RewriteNode node(0);
    node.dir.write_file("RESCAN.FLG", "left alone");
    ASSERT_EQ(rewrite_area_table(node.state), TableSave::saved);
    EXPECT_EQ(node.dir.read_file("RESCAN.FLG"), "left alone");
  }
  {
    RewriteNode node(0);
    ASSERT_EQ(rewrite_area_table(node.state), TableSave::saved);
    EXPECT_FALSE(krov::test::real_disk().exists(node.dir.dir() + "RESCAN.FLG"));
  }
  {
    RewriteNode node(3);
    node.dir.write_file("RESCAN.FLG", "old contents");
    ASSERT_EQ(rewrite_area_table(node.state), TableSave::saved);
    EXPECT_TRUE(krov::test::real_disk().exists(node.dir.dir() + "RESCAN.FLG"));
    EXPECT_EQ(node.dir.read_file("RESCAN.FLG"), "");
    EXPECT_EQ(node.dir.read_file("K-ROV.TBL"), write_area_table(node.state.areas));
    EXPECT_EQ(node.dir.read_file("K-ROV.T@@"), node.old_table);
  }
}

TEST(TableRewriteTest, RescanFlagThatCannotBeMadeFailsTheRewrite) {
  RewriteNode node(1);
  node.state.settings.FlagRescanNetmail = node.dir.dir() + "NO-SUCH-DIR/RESCAN.FLG";
  EXPECT_EQ(rewrite_area_table(node.state), TableSave::failed);
  EXPECT_EQ(node.dir.read_file("K-ROV.TBL"), node.old_table);
  EXPECT_FALSE(krov::test::real_disk().exists(node.dir.dir() + "K-ROV.T@@"));
}

// The rewrite that fails says so itself, once, whoever called it.
TEST(TableRewriteTest, AFailedRewriteOrSaveLogsItsOwnLine) {
  for (const bool at_the_end : {true, false}) {
    RewriteNode node(0);
    // K-ROV.TB@ cannot be cleared away when it is a directory.
    ASSERT_TRUE(krov::test::real_disk().make_dir(node.dir.dir() + "K-ROV.TB@"));
    test::CapturedConsole captured(node.state.log);
    const TableSave result =
        at_the_end ? rewrite_area_table(node.state) : save_area_table(node.state);
    EXPECT_EQ(result, TableSave::failed) << at_the_end;
    EXPECT_EQ(captured.console(), " ? K-Rov Error: Can't update file K-rov.tbl\n") << at_the_end;
    EXPECT_EQ(node.dir.read_file("K-ROV.TBL"), node.old_table);
  }
}

// A table saved during the run (for a new area) is on disk at once; the
// old table in K-ROV.T@@ stays the one the run found, also after the
// rewrite at the end.
TEST(TableRewriteTest, SaveDuringTheRunKeepsTheTableTheRunFound) {
  RewriteNode node(0);
  AreaEntry created;
  created.Path = "/srv/new/*.*";
  created.Area = "NEW";
  node.state.areas.entries.push_back(created);
  ASSERT_EQ(save_area_table(node.state), TableSave::saved);
  EXPECT_EQ(node.dir.read_file("K-ROV.TBL"), write_area_table(node.state.areas));
  EXPECT_EQ(node.dir.read_file("K-ROV.T@@"), node.old_table);
  EXPECT_FALSE(krov::test::real_disk().exists(node.dir.dir() + "K-ROV.TB@"));

  node.state.areas.entries.back().Comment = "changed later";
  ASSERT_EQ(rewrite_area_table(node.state), TableSave::saved);
  EXPECT_EQ(node.dir.read_file("K-ROV.TBL"), write_area_table(node.state.areas));
  EXPECT_EQ(node.dir.read_file("K-ROV.T@@"), node.old_table);
}

}  // namespace
}  // namespace krov
