#include "core/dir_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk.h"
#include "support/temp_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

using testing::TempDir;

TEST(DirExists, Table) {
  TempDir dir;
  dir.write_file("PLAIN.TXT", "x");
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.path() + "Sub"));
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {"", true},
      {"/", true},
      {dir.path(), true},                    // with its trailing '/'
      {dir.path() + "Sub", true},
      {dir.path() + "SUB/", true},           // another letter case
      {dir.path() + "PLAIN.TXT", false},     // a plain file is no directory
      {dir.path() + "PLAIN.TXT/", false},
      {dir.path() + "MISSING", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dir_exists(krov::test::real_disk(), c.path), c.exists) << '"' << c.path << '"';
}

TEST(MakeDirTree, CreatesEveryMissingLevelWithAndWithoutGuard) {
  for (bool guard : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(krov::test::real_disk().make_dir(dir.path() + "A"));
    const std::string deep = dir.path() + "A/B/C/";
    EXPECT_EQ(make_dir_tree(krov::test::real_disk(), deep, guard), 0) << "guard " << guard;
    EXPECT_TRUE(krov::test::real_disk().is_dir(dir.path() + "A/B/C"));
    EXPECT_EQ(krov::test::real_disk().is_dir(deep + kGuardDirName), guard);
    if (guard) {
      EXPECT_EQ(remove_guard_dir(krov::test::real_disk(), deep), 0);
      EXPECT_FALSE(krov::test::real_disk().exists(deep + kGuardDirName));
      EXPECT_TRUE(krov::test::real_disk().is_dir(deep)) << "only the guard goes";
      EXPECT_EQ(remove_guard_dir(krov::test::real_disk(), deep), -1) << "no guard left to remove";
    }
  }
}

TEST(MakeDirTree, GuardGoesIntoAnExistingDirectoryAndIsFoundCaseBlind) {
  TempDir dir;
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.path() + "outbound"));
  EXPECT_EQ(make_dir_tree(krov::test::real_disk(), dir.path() + "OUTBOUND", true), 0);
  EXPECT_TRUE(krov::test::real_disk().is_dir(dir.path() + "outbound/TEMPTEMP.$$$"));
  const auto entries = krov::test::real_disk().list_dir(dir.path(), "*", true);
  ASSERT_EQ(entries.size(), 1u) << "no case twin made";
  EXPECT_EQ(entries[0].name, "outbound");
  // remove_guard_dir takes trailing blanks and one '/' off the directory.
  EXPECT_EQ(remove_guard_dir(krov::test::real_disk(), dir.path() + "Outbound/  "), 0);
  EXPECT_FALSE(krov::test::real_disk().exists(dir.path() + "outbound/TEMPTEMP.$$$"));
}

TEST(MakeDirTree, FailsWhenALevelIsAPlainFile) {
  TempDir dir;
  dir.write_file("A", "not a directory");
  EXPECT_EQ(make_dir_tree(krov::test::real_disk(), dir.path() + "A/B/", false), -1);
  EXPECT_EQ(make_dir_tree(krov::test::real_disk(), dir.path() + "A", true), -1);
}

TEST(MakeDirTree, CreatesEveryLevelOfARelativePath) {
  TempDir dir;
  const std::string before = krov::test::real_disk().current_dir();
  ASSERT_TRUE(krov::test::real_disk().change_dir(dir.path()));
  const int result = make_dir_tree(krov::test::real_disk(), "X/Y/Z/", false);
  const bool made = krov::test::real_disk().is_dir(dir.path() + "X/Y/Z");
  ASSERT_TRUE(krov::test::real_disk().change_dir(before));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(made);
}

TEST(EnsureDir, CutsTrailingBlanksAndCreatesTheTree) {
  TempDir dir;
  EXPECT_EQ(ensure_dir(krov::test::real_disk(), dir.path() + "TICS/OLD/  "), 0);
  EXPECT_TRUE(krov::test::real_disk().is_dir(dir.path() + "TICS/OLD"));
  EXPECT_FALSE(krov::test::real_disk().exists(dir.path() + "TICS/OLD/  "));
  EXPECT_EQ(ensure_dir(krov::test::real_disk(), dir.path() + "TICS/OLD/"), 0) << "existing is fine";
  dir.write_file("FILE", "x");
  EXPECT_EQ(ensure_dir(krov::test::real_disk(), dir.path() + "FILE/"), -1);
}

TEST(RemoveDir, RemovesOnlyAnEmptyDirectory) {
  TempDir dir;
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.path() + "EMPTY"));
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.path() + "FULL"));
  dir.write_file("FULL/KEEP.TXT", "x");
  EXPECT_EQ(remove_dir(krov::test::real_disk(), dir.path() + "EMPTY/"), 0);
  EXPECT_FALSE(krov::test::real_disk().exists(dir.path() + "EMPTY"));
  EXPECT_EQ(remove_dir(krov::test::real_disk(), dir.path() + "FULL"), -1);
  EXPECT_TRUE(krov::test::real_disk().exists(dir.path() + "FULL/KEEP.TXT"));
  EXPECT_EQ(remove_dir(krov::test::real_disk(), dir.path() + "MISSING"), -1);
}

TEST(DeleteFilesByMask, DeletesMatchingFilesOnly) {
  struct Case {
    std::string mask;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"OLD*.ZIP", {"NEW.ZIP", "OLD.TXT", "OLD4.ZIP", "OLDDIR.ZIP"}},
      {"", {"OLD4.ZIP", "OLDDIR.ZIP"}},  // "*.*": every file but the protected one
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* name : {"OLD1.ZIP", "old2.zip", "OLD4.ZIP", "NEW.ZIP", "OLD.TXT"})
      dir.write_file(name, "x");
    ASSERT_TRUE(krov::test::real_disk().set_read_only(dir.path() + "OLD4.ZIP", true));
    ASSERT_TRUE(krov::test::real_disk().make_dir(dir.path() + "OLDDIR.ZIP"));
    EXPECT_EQ(delete_files_by_mask(krov::test::real_disk(), dir.path(), c.mask), 0);
    std::vector<std::string> left;
    for (const auto& entry : krov::test::real_disk().list_dir(dir.path(), "*", true)) left.push_back(entry.name);
    EXPECT_EQ(left, c.left) << "mask \"" << c.mask << '"';
  }
}

TEST(DeleteFilesByMask, MissingDirectoryIsNoError) {
  TempDir dir;
  EXPECT_EQ(delete_files_by_mask(krov::test::real_disk(), dir.path() + "NONE/", "*.*"), 0);
}

TEST(JoinPath, PutsExactlyOneSlash) {
  EXPECT_EQ(join_path("", "A"), "A");
  EXPECT_EQ(join_path("/", "A"), "/A");
  EXPECT_EQ(join_path("d", "A"), "d/A");
  EXPECT_EQ(join_path("d/", "A"), "d/A");
}

}  // namespace
}  // namespace krov
