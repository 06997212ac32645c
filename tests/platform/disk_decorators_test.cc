// The test disks: one that fails chosen calls, one that cuts the power.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/failing_disk.h"
#include "support/power_cut_disk.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov::test {
namespace {

using platform::OpenMode;
using platform::Share;

// The && chain stops at the first failing step and syncs only when asked, so a false result leaves
// errno from that step, which the EIO check after the open of B relies on.
bool write_file(platform::Disk& disk, const std::string& path, const std::string& bytes,
                bool sync = false) {
  platform::File file;
  return file.open(disk, path, OpenMode::write, Share::deny_none) && file.write(bytes) &&
         (!sync || file.sync());
}

// Count 2 picks the second write: "one " passes, "two " fails with ENOSPC and "three" passes
// again. The file holds "one three" and one failure is counted, and the open is not counted as a
// write call.
TEST(FailingDisk, FailsTheChosenCallOfAKindWithItsError) {
  ScratchDir dir;
  FailingDisk disk(real_disk());
  disk.fail_call(DiskCall::write, 2, ENOSPC);
  platform::File file;
  ASSERT_TRUE(file.open(disk, dir.file("A"), OpenMode::write, Share::deny_none));
  EXPECT_TRUE(file.write("one "));
  errno = 0;
  EXPECT_FALSE(file.write("two "));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(file.write("three"));
  file.close();
  EXPECT_EQ(read_bytes(dir.file("A")), "one three");
  EXPECT_EQ(disk.failures(), 1);
}

TEST(FailingDisk, FailsEveryCallOnAPathThatPassesTheTest) {
  ScratchDir dir;
  FailingDisk disk(real_disk());
  // The predicate gets the rename's target, so only moves onto a .DLO name fail. X stays in place
  // and the next rename to Y succeeds.
  disk.fail_when(
      DiskCall::rename, [](const std::string& to) { return to.ends_with(".DLO"); }, EACCES);
  disk.fail_when(
      DiskCall::open, [](const std::string& path) { return path.ends_with("B"); }, EIO);
  write_bytes(dir.file("X"), "x");
  errno = 0;
  EXPECT_EQ(disk.rename_path(dir.file("X"), dir.file("1.DLO")), platform::RenameResult::failed);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(disk.rename_path(dir.file("X"), dir.file("Y")), platform::RenameResult::ok);
  EXPECT_EQ(read_bytes(dir.file("Y")), "x");
  errno = 0;
  EXPECT_FALSE(write_file(disk, dir.file("B"), "b"));
  EXPECT_EQ(errno, EIO);
  // Checked on the real disk: the refused open made no file.
  EXPECT_FALSE(real_disk().exists(dir.file("B")));
  EXPECT_TRUE(write_file(disk, dir.file("C"), "c"));
  EXPECT_EQ(disk.failures(), 2);
}

// Pre-existing files count as durable: they were there before the run.
TEST(PowerCutDisk, KeepsWhatWasSyncedAndEveryEntryChangeBeforeTheCut) {
  ScratchDir dir;
  write_bytes(dir.file("OLD"), "old");
  write_bytes(dir.file("GONE"), "gone");
  // The trailing numbers count changes: each open, write, rename, make_dir and remove is one, and
  // a sync adds none. The 11th is refused as the power goes.
  PowerCutDisk disk(real_disk(), 11);
  platform::File a;
  ASSERT_TRUE(a.open(disk, dir.file("A"), OpenMode::write, Share::deny_none));  // 1
  ASSERT_TRUE(a.write("synced") && a.sync());                                   // 2
  ASSERT_TRUE(a.write(" more"));                                                // 3
  a.close();
  ASSERT_TRUE(write_file(disk, dir.file("B"), "never synced"));                           // 4, 5
  ASSERT_TRUE(write_file(disk, dir.file("OLD"), "rewritten"));                            // 6, 7
  ASSERT_EQ(disk.rename_path(dir.file("A"), dir.file("C")), platform::RenameResult::ok);  // 8
  ASSERT_TRUE(disk.make_dir(dir.file("D")));                                              // 9
  ASSERT_TRUE(disk.remove_file(dir.file("GONE")));                                        // 10
  EXPECT_FALSE(disk.power_off());

  EXPECT_FALSE(disk.make_dir(dir.file("E")));  // 11: the power goes
  EXPECT_TRUE(disk.power_off());
  // Once the power is off, even a stat of the existing C finds nothing and new files are refused.
  EXPECT_FALSE(disk.stat_path(dir.file("C")).has_value());
  EXPECT_FALSE(write_file(disk, dir.file("F"), "f"));
  // The refused 11th change is still recorded. Index 7 is the 8th change, the rename, kept as its
  // kind and both paths.
  ASSERT_EQ(disk.changes().size(), 11u);
  EXPECT_EQ(disk.changes()[7], "rename " + dir.file("A") + " " + dir.file("C"));

  // Until the cut the files still show what was written.
  EXPECT_EQ(read_bytes(dir.file("C")), "synced more");
  // Name changes before the cut stay: A is gone, D is made and GONE is removed. Unsynced data is
  // rolled back: C keeps only "synced", B exists but is empty, and OLD, rewritten but never
  // synced, holds "old" again.
  disk.cut();
  EXPECT_FALSE(real_disk().exists(dir.file("A")));
  EXPECT_EQ(read_bytes(dir.file("C")), "synced");
  EXPECT_TRUE(real_disk().is_regular_file(dir.file("B")));
  EXPECT_EQ(read_bytes(dir.file("B")), "");
  EXPECT_EQ(read_bytes(dir.file("OLD")), "old");
  EXPECT_TRUE(real_disk().is_dir(dir.file("D")));
  EXPECT_FALSE(real_disk().exists(dir.file("GONE")));
  EXPECT_FALSE(real_disk().exists(dir.file("E")));
  EXPECT_FALSE(real_disk().exists(dir.file("F")));
}

TEST(PowerCutDisk, WithoutACutPointCountsTheChangesAndLosesNothingUntilCut) {
  ScratchDir dir;
  // Cut point 0 never fires, so all five changes pass: open and write for A and for B, then the
  // link. After cut(), A keeps its synced "a", while B and its second name L both read empty.
  PowerCutDisk disk(real_disk(), 0);
  ASSERT_TRUE(write_file(disk, dir.file("A"), "a", true));
  ASSERT_TRUE(write_file(disk, dir.file("B"), "b"));
  ASSERT_TRUE(disk.link_new(dir.file("B"), dir.file("L")));
  EXPECT_FALSE(disk.power_off());
  EXPECT_EQ(disk.changes().size(), 5u);
  disk.cut();
  EXPECT_EQ(read_bytes(dir.file("A")), "a");
  EXPECT_EQ(read_bytes(dir.file("B")), "");
  EXPECT_EQ(read_bytes(dir.file("L")), "");
  EXPECT_TRUE(disk.power_off());
}

}  // namespace
}  // namespace krov::test
