#include "filelist/filelist_updates.h"
#include "support/test_disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/log.h"
#include "support/scratch_dir.h"

namespace krov {
namespace {

const char* const kFormat = "~12N ~S ~D";

// The same start in two directories: one list changed call by call, one
// through a batch of updates.
class FilelistUpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    null_ = std::fopen("/dev/null", "w");
    log_.set_streams(null_, null_);
  }
  void TearDown() override { std::fclose(null_); }

  FilelistContext context() { return FilelistContext{krov::test::real_disk(), log_, ";"}; }
  void write_both(const std::string& name, const std::string& text) {
    one_by_one_.write_file(name, text);
    batched_.write_file(name, text);
  }
  static std::string list(const test::ScratchDir& dir) { return dir.dir() + "FILES.BBS"; }

  Log log_;
  std::FILE* null_ = nullptr;
  test::ScratchDir one_by_one_;
  test::ScratchDir batched_;
};

TEST_F(FilelistUpdatesTest, FlushWritesWhatTheCallsOneByOneWrite) {
  write_both("FILES.BBS",
             "; kept comment\r\n"
             "OLD.ZIP     Old copy of the file\r\n"
             "NODE1.ZIP   Nodelist, day 1\r\n"
             "OTHER.ARJ   Something else\r\n"
             "DUP.ZIP\r\n");
  for (const char* name : {"NODE1.ZIP", "OTHER.ARJ", "DUP.ZIP"}) write_both(name, "data");
  write_both("OLD.ZIP", "new copy");
  write_both("NEW.ZIP", "new data");
  write_both("NODE2.ZIP", "day 2");

  // A new copy of OLD.ZIP, a file that replaces NODE*.ZIP, a file sent
  // twice in one run, and additions that leave duplicates behind.
  auto changes = [](auto remove, auto add) {
    remove("OLD.ZIP");
    add("New copy", "old.zip", 8);
    remove("NODE*.ZIP");
    add("Nodelist, day 2", "NODE2.ZIP", 5);
    remove("NEW.ZIP");
    add("", "NEW.ZIP", 8);
    remove("NEW.ZIP");
    add("New file", "NEW.ZIP", 8);
    add("", "dup.zip", 4);
    add("Described", "DUP.ZIP", 4);
    add("Later", "Dup.Zip", 4);
  };
  const std::string one_by_one_list = list(one_by_one_);
  changes(
      [&](const char* mask) {
        ASSERT_EQ(filelist_remove(context(), kFormat, mask, one_by_one_list),
                  FilelistResult::done);
      },
      [&](const char* description, const char* name, int size) {
        ASSERT_EQ(filelist_add(context(), kFormat, description, name, size, 0, one_by_one_list),
                  FilelistResult::done);
      });
  {
    FilelistUpdates updates(context(), kFormat);
    const std::string batched_list = list(batched_);
    changes([&](const char* mask) { updates.remove(mask, batched_list); },
            [&](const char* description, const char* name, int size) {
              updates.add(description, name, size, 0, batched_list);
            });
    EXPECT_EQ(updates.flush(), FilelistResult::done);
  }
  EXPECT_EQ(batched_.read_file("FILES.BBS"), one_by_one_.read_file("FILES.BBS"));
  EXPECT_NE(batched_.read_file("FILES.BBS").find("NEW.ZIP"), std::string::npos);
}

// Before the flush, every added entry is in its list already: a run killed
// then leaves no filed file unlisted.
TEST_F(FilelistUpdatesTest, AddedEntriesAreListedBeforeTheFlush) {
  struct Case {
    const char* old_list;
    const char* listed_before_flush;
  };
  const Case cases[] = {
      {nullptr, "A.ZIP             1 Added\r\n"},
      {"OLD.ZIP   Old\r\n", "OLD.ZIP   Old\r\nA.ZIP             1 Added\r\n"},
      // A last line without its line break is ended first.
      {"OLD.ZIP   Old", "OLD.ZIP   Old\r\nA.ZIP             1 Added\r\n"},
      // Nothing is written after a DOS end-of-file mark: the flush lists it.
      {"OLD.ZIP   Old\r\n\x1a", "OLD.ZIP   Old\r\n\x1a"},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    if (c.old_list) dir.write_file("FILES.BBS", c.old_list);
    FilelistUpdates updates(context(), "~10N ~S ~D");
    updates.add("Added", "a.zip", 1, 0, list(dir));
    EXPECT_EQ(dir.read_file("FILES.BBS"), c.listed_before_flush) << c.listed_before_flush;
    ASSERT_EQ(updates.flush(), FilelistResult::done);
    EXPECT_NE(dir.read_file("FILES.BBS").find("A.ZIP"), std::string::npos);
    EXPECT_EQ(dir.read_file("FILES.BBS").find('\x1a'), std::string::npos);
  }
}

// A board that appends its upload to the list while the scan runs keeps
// it, and the scan's own lines are listed once.
TEST_F(FilelistUpdatesTest, ALineAnotherProgramAppendsMeanwhileIsKept) {
  test::ScratchDir dir;
  dir.write_file("FILES.BBS", "OLD.ZIP   Old\r\n");
  {
    FilelistUpdates updates(context(), "~10N ");
    updates.add("First", "A.ZIP", 1, 0, list(dir));
    dir.write_file("FILES.BBS", dir.read_file("FILES.BBS") + "UPLOAD.ZIP Uploaded\r\n");
    updates.add("Second", "B.ZIP", 1, 0, list(dir));
  }  // flushed on the way out
  EXPECT_EQ(dir.read_file("FILES.BBS"),
            "OLD.ZIP    Old\r\n"
            "A.ZIP      First\r\n"
            "UPLOAD.ZIP Uploaded\r\n"
            "B.ZIP      Second\r\n");
}

}  // namespace
}  // namespace krov
