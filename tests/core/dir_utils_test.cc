/*
 * Exercises the directory helpers on a real scratch directory: dir_exists, make_dir_tree with and
 * without its guard subdirectory, remove_guard_dir, ensure_dir, remove_dir, delete_files_by_mask
 * and join_path. Results are DirResult::done or DirResult::failed, and the tests check the disk
 * afterwards through real_disk rather than trusting the result alone. The guard is a subdirectory
 * named by kGuardDirName placed in the last directory of the path, and remove_guard_dir takes away
 * only that guard.
 */
#include "core/dir_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

using test::ScratchDir;

TEST(DirExists, Table) {
  ScratchDir dir;
  dir.write_file("PLAIN.TXT", "x");
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "Sub"));
  struct Case {
    std::string path;
    bool exists;
  };
  // The empty path and "/" count as existing. Letter case of the last part does not matter. A
  // trailing '/' is accepted for directories but does not make a plain file one.
  const Case cases[] = {
      {"", true},
      {"/", true},
      {dir.dir(), true},                    // with its trailing '/'
      {dir.dir() + "Sub", true},
      {dir.dir() + "SUB/", true},           // another letter case
      {dir.dir() + "PLAIN.TXT", false},     // a plain file is no directory
      {dir.dir() + "PLAIN.TXT/", false},
      {dir.dir() + "MISSING", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dir_exists(krov::test::real_disk(), c.path), c.exists) << '"' << c.path << '"';
}

TEST(MakeDirTree, CreatesEveryMissingLevelWithAndWithoutGuard) {
  // The same tree is made once without and once with a guard; only level A exists beforehand, so B
  // and C must both be created.
  for (bool guard : {false, true}) {
    ScratchDir dir;
    ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "A"));
    const std::string deep = dir.dir() + "A/B/C/";
    EXPECT_EQ(make_dir_tree(krov::test::real_disk(), deep, guard),
              DirResult::done) << "guard " << guard;
    EXPECT_TRUE(krov::test::real_disk().is_dir(dir.dir() + "A/B/C"));
    EXPECT_EQ(krov::test::real_disk().is_dir(deep + kGuardDirName), guard);
    if (guard) {
      EXPECT_EQ(remove_guard_dir(krov::test::real_disk(), deep), DirResult::done);
      EXPECT_FALSE(krov::test::real_disk().exists(deep + kGuardDirName));
      EXPECT_TRUE(krov::test::real_disk().is_dir(deep)) << "only the guard goes";
      EXPECT_EQ(remove_guard_dir(krov::test::real_disk(), deep),
                DirResult::failed) << "no guard left to remove";
    }
  }
}

TEST(MakeDirTree, GuardGoesIntoAnExistingDirectoryAndIsFoundCaseBlind) {
  ScratchDir dir;
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "outbound"));
  // The directory is asked for as OUTBOUND but exists as outbound: the existing one is reused and
  // the guard lands inside it.
  EXPECT_EQ(make_dir_tree(krov::test::real_disk(), dir.dir() + "OUTBOUND", true), DirResult::done);
  EXPECT_TRUE(krov::test::real_disk().is_dir(dir.dir() + "outbound/TEMPTEMP.$$$"));
  const auto entries = krov::test::real_disk().list_dir(dir.dir(), "*", true);
  ASSERT_EQ(entries.size(), 1u) << "no case twin made";
  EXPECT_EQ(entries[0].name, "outbound");
  // remove_guard_dir takes trailing blanks and one '/' off the directory.
  EXPECT_EQ(remove_guard_dir(krov::test::real_disk(), dir.dir() + "Outbound/  "), DirResult::done);
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "outbound/TEMPTEMP.$$$"));
}

// A plain file where a level should be makes the call fail, both in the middle of the path and as
// the last level that should receive a guard.
TEST(MakeDirTree, FailsWhenALevelIsAPlainFile) {
  ScratchDir dir;
  dir.write_file("A", "not a directory");
  EXPECT_EQ(make_dir_tree(krov::test::real_disk(), dir.dir() + "A/B/", false), DirResult::failed);
  EXPECT_EQ(make_dir_tree(krov::test::real_disk(), dir.dir() + "A", true), DirResult::failed);
}

TEST(MakeDirTree, CreatesEveryLevelOfARelativePath) {
  ScratchDir dir;
  const std::string before = krov::test::real_disk().current_dir();
  ASSERT_TRUE(krov::test::real_disk().change_dir(dir.dir()));
  const DirResult result = make_dir_tree(krov::test::real_disk(), "X/Y/Z/", false);
  const bool made = krov::test::real_disk().is_dir(dir.dir() + "X/Y/Z");
  // The working directory is restored before the results are checked, so a failed expectation
  // cannot leave later tests running inside the scratch directory.
  ASSERT_TRUE(krov::test::real_disk().change_dir(before));
  EXPECT_EQ(result, DirResult::done);
  EXPECT_TRUE(made);
}

// Trailing blanks are cut before creation, so TICS/OLD is made and no directory named by blanks; a
// second call on the existing tree is done, and a plain file in the way fails.
TEST(EnsureDir, CutsTrailingBlanksAndCreatesTheTree) {
  ScratchDir dir;
  EXPECT_EQ(ensure_dir(krov::test::real_disk(), dir.dir() + "TICS/OLD/  "), DirResult::done);
  EXPECT_TRUE(krov::test::real_disk().is_dir(dir.dir() + "TICS/OLD"));
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "TICS/OLD/  "));
  EXPECT_EQ(ensure_dir(krov::test::real_disk(), dir.dir() + "TICS/OLD/"),
            DirResult::done) << "existing is fine";
  dir.write_file("FILE", "x");
  EXPECT_EQ(ensure_dir(krov::test::real_disk(), dir.dir() + "FILE/"), DirResult::failed);
}

// Only an empty directory can go. A trailing '/' is accepted. A full directory and a missing one
// both give failed, with contents untouched.
TEST(RemoveDir, RemovesOnlyAnEmptyDirectory) {
  ScratchDir dir;
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "EMPTY"));
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "FULL"));
  dir.write_file("FULL/KEEP.TXT", "x");
  EXPECT_EQ(remove_dir(krov::test::real_disk(), dir.dir() + "EMPTY/"), DirResult::done);
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "EMPTY"));
  EXPECT_EQ(remove_dir(krov::test::real_disk(), dir.dir() + "FULL"), DirResult::failed);
  EXPECT_TRUE(krov::test::real_disk().exists(dir.dir() + "FULL/KEEP.TXT"));
  EXPECT_EQ(remove_dir(krov::test::real_disk(), dir.dir() + "MISSING"), DirResult::failed);
}

TEST(DeleteFilesByMask, DeletesMatchingFilesOnly) {
  struct Case {
    std::string mask;
    std::vector<std::string> left;
  };
  // An empty mask acts as *.*. In each case the read-only OLD4.ZIP and the directory OLDDIR.ZIP
  // stay although their names match, and old2.zip goes under OLD*.ZIP because matching ignores
  // letter case.
  const Case cases[] = {
      {"OLD*.ZIP", {"NEW.ZIP", "OLD.TXT", "OLD4.ZIP", "OLDDIR.ZIP"}},
      {"", {"OLD4.ZIP", "OLDDIR.ZIP"}},  // "*.*": every file but the protected one
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const char* name : {"OLD1.ZIP", "old2.zip", "OLD4.ZIP", "NEW.ZIP", "OLD.TXT"})
      dir.write_file(name, "x");
    ASSERT_TRUE(krov::test::real_disk().set_read_only(dir.dir() + "OLD4.ZIP", true));
    ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "OLDDIR.ZIP"));
    delete_files_by_mask(krov::test::real_disk(), dir.dir(), c.mask);
    std::vector<std::string> left;
    for (const auto& entry : krov::test::real_disk().list_dir(dir.dir(), "*", true))
      left.push_back(entry.name);
    EXPECT_EQ(left, c.left) << "mask \"" << c.mask << '"';
  }
}

// A missing directory is neither an error nor created.
TEST(DeleteFilesByMask, MissingDirectoryIsNoError) {
  ScratchDir dir;
  delete_files_by_mask(krov::test::real_disk(), dir.dir() + "NONE/", "*.*");
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "NONE")) << "nothing made";
}

// A slash is added only when the directory part is non-empty and does not already end in one.
TEST(JoinPath, PutsExactlyOneSlash) {
  EXPECT_EQ(join_path("", "A"), "A");
  EXPECT_EQ(join_path("/", "A"), "/A");
  EXPECT_EQ(join_path("d", "A"), "d/A");
  EXPECT_EQ(join_path("d/", "A"), "d/A");
}

}  // namespace
}  // namespace krov
