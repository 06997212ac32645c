/*
 * Runs the list operations (read, lookup, remove, add, refresh) against real files in a scratch
 * directory and checks both the rewritten list text and the lines sent to the captured console.
 * Each fixture test writes FILES.BBS and any data files, calls one operation with a context built
 * from the real disk, the fixture's log and the comment characters ";*", and reads the result
 * back. Successful rewrites are also checked for leaving no FILES.BB~ behind. Failure paths are
 * forced with a directory in place of the list or of its backup, a sparse list too large for the
 * free space, and a child process run under a file size limit.
 */
#include "filelist/filelist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/process.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Holds one scratch directory, one log whose console output is captured, and the comment
// characters shared by every call in a test.
class FilelistFiles : public ::testing::Test {
 protected:
  void SetUp() override {
  }

  // Builds a fresh context on each call from the real disk, the fixture's log and its comment
  // characters, so a test can make many calls without keeping one around.
  FilelistContext context() { return FilelistContext{krov::test::real_disk(), log_, comments_}; }
  // Error lines and the "Processing filelist" progress line land here; debug lines go to standard
  // output instead, as DebugLinesGoWhereTheyBelong shows.
  std::string console() { return captured_.console(); }
  std::string standard_output() { return captured_.standard_output(); }
  // The name is appended straight to the directory string; no separator is added here.
  std::string path(const std::string& name) const { return dir_.dir() + name; }
  std::string list() const { return path("FILES.BBS"); }
  std::string list_text() const { return dir_.read_file("FILES.BBS"); }
  void write_list(const std::string& text) const { dir_.write_file("FILES.BBS", text); }
  // The file holds size bytes of 'x', so its size on disk equals the size argument.
  void write_file(const std::string& name, std::size_t size) const {
    dir_.write_file(name, std::string(size, 'x'));
  }
  // symlink_status also counts a dangling link or a directory, so a check for a missing backup
  // fails on any entry of that name, not just a regular file.
  bool exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path(name)));
  }

  test::ScratchDir dir_;
  Log log_;
  // Declared after log_ because it is constructed from it; swapping the two members would hand it
  // an unconstructed log.
  test::CapturedConsole captured_{log_};
  // A line starting with ';' or '*' is a comment.
  std::string comments_ = ";*";
};

// The name is padded to twelve columns; the size follows and takes more columns when it is long,
// as "BAR.ZIP      123456789" shows in the refresh test.
const char* const kFormat = "~12N ~S ~D";

TEST_F(FilelistFiles, ReadTakesSizesAndDatesFromTheDirectory) {
  write_file("FOO.ZIP", 1234);
  write_file("bar.zip", 7);  // listed in another letter case
  const std::int64_t mtime = 1700000000;
  // The expected date is the DOS date of this time, so it has to be set before the list is read.
  ASSERT_TRUE(krov::test::real_disk().set_mtime(path("FOO.ZIP"), mtime));
  write_list("FOO.ZIP 99 Foo\r\nBAR.ZIP Bar\r\nGONE.ZIP Gone\r\n");

  FilelistEntries entries;
  ASSERT_EQ(filelist_read(context(), list(), entries), FilelistRead::read);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].size, 1234);
  EXPECT_EQ(entries[0].date, platform::to_dos_time(mtime).date);
  EXPECT_EQ(entries[1].size, 7);
  EXPECT_EQ(entries[2].size, 0);
  EXPECT_EQ(entries[2].date, 0);
}

// A missing list reads as empty, replacing whatever the vector held, and lookup reports done with
// an empty description, all without a message. A directory in the list's place fails four calls
// but prints three lines: filelist_read itself reports nothing, and lookup, refresh and add each
// print one.
TEST_F(FilelistFiles, MissingAndUnreadableLists) {
  FilelistEntries entries = {FilelistEntry::comment_line("stale")};
  EXPECT_EQ(filelist_read(context(), list(), entries), FilelistRead::read);
  EXPECT_TRUE(entries.empty());
  std::string description = "stale";
  EXPECT_EQ(filelist_lookup(context(), list(), "FOO.ZIP", description), FilelistResult::done);
  EXPECT_EQ(description, "");
  EXPECT_EQ(console(), "");

  // A directory where the list should be cannot be read as one.
  std::filesystem::create_directory(list());
  EXPECT_EQ(filelist_read(context(), list(), entries), FilelistRead::cannot_read);
  EXPECT_EQ(filelist_lookup(context(), list(), "FOO.ZIP", description), FilelistResult::failed);
  EXPECT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::failed);
  EXPECT_EQ(filelist_add(context(), kFormat, "d", "FOO.ZIP", 1, 0, list()), FilelistResult::failed);
  const std::string cannot = " ? K-Rov Error: Cannot process " + list() + "\n";
  EXPECT_EQ(console(), cannot + cannot + cannot);
}

// The comment that mentions Foo.zip is skipped, the first entry of the name wins over the later
// FOO.ZIP, and its continuation line is joined with a single blank.
TEST_F(FilelistFiles, LookupFindsTheDescriptionCaseBlind) {
  write_list("; Foo.zip is here\r\nfoo.zip  First tool\r\n   | second line\r\nFOO.ZIP Later\r\n");
  std::string description;
  EXPECT_EQ(filelist_lookup(context(), list(), "Foo.Zip", description), FilelistResult::done);
  EXPECT_EQ(description, "First tool | second line");
  EXPECT_EQ(filelist_lookup(context(), list(), "BAR.ZIP", description), FilelistResult::done);
  EXPECT_EQ(description, "");
}

// The mask matches case-blind, so old2.arj goes along with OLD1.ARJ, and the FILES.BBS entry is
// dropped by the rewrite. The kept entry is printed in kFormat with its size from the directory
// and its continuation joined into the description, while the foreign columns "01-01-99" are lost.
// The empty line stays in its place.
TEST_F(FilelistFiles, RemoveDropsMatchingEntriesAndKeepsTheRest) {
  write_file("FOO.ZIP", 100);
  write_file("OLD1.ARJ", 5);
  write_list(
      "; Header\r\n"
      "OLD1.ARJ   12  01-01-99  Old one\r\n"
      "FOO.ZIP   100  01-01-99  Foo tool\r\n"
      "                         | more foo\r\n"
      "\r\n"
      "old2.arj  Old two\r\n"
      "FILES.BBS  This list\r\n");
  EXPECT_EQ(filelist_remove(context(), kFormat, "OLD*.ARJ", list()), FilelistResult::done);
  EXPECT_EQ(list_text(),
            "; Header\r\n"
            "FOO.ZIP           100 Foo tool | more foo\r\n"
            "\r\n");
  // The backup made for the rewrite is removed once the new list has been written.
  EXPECT_FALSE(exists("FILES.BB~"));
  EXPECT_EQ(console(), "");
}

// Without a list there is nothing to remove, and no file is created. An empty mask or an empty
// format is also no work: the list keeps its odd layout byte for byte.
TEST_F(FilelistFiles, RemoveWithNothingToDoCreatesNothing) {
  EXPECT_EQ(filelist_remove(context(), kFormat, "FOO.ZIP", list()), FilelistResult::done);
  EXPECT_FALSE(exists("FILES.BBS"));
  write_list("FOO.ZIP   odd   layout\r\n");
  EXPECT_EQ(filelist_remove(context(), kFormat, "", list()), FilelistResult::done);
  EXPECT_EQ(filelist_remove(context(), "", "FOO.ZIP", list()), FilelistResult::done);
  EXPECT_EQ(list_text(), "FOO.ZIP   odd   layout\r\n");
}

// The name is written upper-cased ("util.zip" becomes "UTIL.ZIP"); kFormat has no date code, so
// the date given does not appear.
TEST_F(FilelistFiles, AddCreatesAMissingListWithOneEntry) {
  EXPECT_EQ(filelist_add(context(), kFormat, "Utilities", "util.zip", 4096, 0x2821, list()),
            FilelistResult::done);
  EXPECT_EQ(list_text(), "UTIL.ZIP         4096 Utilities\r\n");
  EXPECT_FALSE(exists("FILES.BB~"));
}

// The duplicate rule of drop_duplicate_entries applies to the list with the new entry appended:
// util.zip already has a description, so it stays and the new entry is dropped, though the old one
// is still rewritten with its size of 10. BARE.ZIP has none, so it goes and the new entry ends up
// last, after "; end".
TEST_F(FilelistFiles, AddKeepsTheDescribedEntryOfAName) {
  write_file("UTIL.ZIP", 10);
  write_list("util.zip Old description\r\nBARE.ZIP\r\n; end\r\n");
  // The old entry has a description: the new one goes.
  EXPECT_EQ(filelist_add(context(), kFormat, "New description", "UTIL.ZIP", 10, 0, list()),
            FilelistResult::done);
  // The old entry has none: it goes, the new one is appended.
  EXPECT_EQ(filelist_add(context(), kFormat, "Now described", "bare.zip", 3, 0, list()),
            FilelistResult::done);
  EXPECT_EQ(list_text(),
            "util.zip           10 Old description\r\n"
            "; end\r\n"
            "BARE.ZIP            3 Now described\r\n");
}

// Each of CR and LF becomes one blank, so "one\r\nEVIL.ZIP two" turns into "one  EVIL.ZIP two" and
// reads back as one entry, not two.
TEST_F(FilelistFiles, AddedTextHoldsNoLineBreak) {
  EXPECT_EQ(filelist_add(context(), kFormat, "one\r\nEVIL.ZIP two", "A.ZIP", 1, 0, list()),
            FilelistResult::done);
  FilelistEntries entries;
  ASSERT_EQ(filelist_read(context(), list(), entries), FilelistRead::read);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].description, "one  EVIL.ZIP two");
}

// Refresh rewrites every entry with the sizes the directory reports now: FOO.ZIP is gone, so it
// shows 0; BAR.ZIP grew to 123456789; and BAZ.ZIP, written in a foreign layout, is put into
// kFormat. The '*' comment and the empty line keep their places.
TEST_F(FilelistFiles, RefreshFollowsTheDirectoryByteForByte) {
  write_file("FOO.ZIP", 100);
  write_file("BAR.ZIP", 20);
  ASSERT_EQ(filelist_add(context(), kFormat, "Foo", "FOO.ZIP", 100, 0, list()),
            FilelistResult::done);
  ASSERT_EQ(filelist_add(context(), kFormat, "Bar", "BAR.ZIP", 20, 0, list()),
            FilelistResult::done);
  // Wraps what the two adds wrote between a '*' comment and a foreign entry after an empty line.
  write_list("* Files\r\n" + list_text() + "\r\nBAZ.ZIP Baz\r\n");

  std::filesystem::remove(path("FOO.ZIP"));
  std::filesystem::resize_file(path("BAR.ZIP"), 123456789);
  write_file("BAZ.ZIP", 1);
  EXPECT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::done);
  EXPECT_EQ(list_text(),
            "* Files\r\n"
            "FOO.ZIP             0 Foo\r\n"
            "BAR.ZIP      123456789 Bar\r\n"
            "\r\n"
            "BAZ.ZIP             1 Baz\r\n");
  EXPECT_FALSE(exists("FILES.BB~"));
}

// Refresh of a missing list creates none. A list whose only entry has the invalid name BAD*NAME
// parses to no entries, so it is left exactly as it was rather than emptied.
TEST_F(FilelistFiles, RefreshLeavesAListWithoutEntriesAlone) {
  EXPECT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::done);
  EXPECT_FALSE(exists("FILES.BBS"));
  write_list("BAD*NAME only\r\n   and its text\r\n");
  EXPECT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::done);
  EXPECT_EQ(list_text(), "BAD*NAME only\r\n   and its text\r\n");
}

// Both FILES.BBS entries go, the old one and the one just added, yet the call still reports done.
// FILES.LST stays, with the size the list had when it was read.
TEST_F(FilelistFiles, FilesBbsEntriesAreNeverWritten) {
  // Whatever the list is called, FILES.BBS entries go and others stay.
  const std::string old_list = "FILES.BBS The BBS list\r\nFILES.LST This list\r\n";
  dir_.write_file("FILES.LST", old_list);
  EXPECT_EQ(filelist_add(context(), kFormat, "The list", "files.bbs", 1, 0, path("FILES.LST")),
            FilelistResult::done);
  // The entry of the list itself has the size the list had when it was read.
  EXPECT_EQ(dir_.read_file("FILES.LST"),
            "FILES.LST          " + std::to_string(old_list.size()) + " This list\r\n");
}

// The call names FILES.BBS, but the list on disk is files.bbs: it is found case-blind and
// rewritten under its own name, with no second file and no backup left over.
TEST_F(FilelistFiles, ListKeepsItsNameOnDisk) {
  dir_.write_file("files.bbs", "FOO.ZIP Foo\r\n");
  EXPECT_EQ(filelist_add(context(), kFormat, "Bar", "BAR.ZIP", 2, 0, list()), FilelistResult::done);
  EXPECT_EQ(test::list_names(dir_.dir()), (std::vector<std::string>{"files.bbs"}));
  EXPECT_EQ(dir_.read_file("files.bbs"),
            "FOO.ZIP             0 Foo\r\nBAR.ZIP             2 Bar\r\n");
}

// A directory at the backup path makes add, remove and refresh each fail with "Cannot write
// filelist". The old list stays byte for byte, and the directory is not removed.
TEST_F(FilelistFiles, ListIsKeptWhenTheNewOneCannotBeCreated) {
  const std::string old_list = "; Keep me\r\nFOO.ZIP   1  Foo\r\n   | text\r\n";
  write_list(old_list);
  std::filesystem::create_directory(path("FILES.BB~"));

  EXPECT_EQ(filelist_add(context(), kFormat, "Bar", "BAR.ZIP", 2, 0, list()),
            FilelistResult::failed);
  EXPECT_EQ(filelist_remove(context(), kFormat, "FOO.ZIP", list()), FilelistResult::failed);
  EXPECT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::failed);
  EXPECT_EQ(list_text(), old_list);
  EXPECT_TRUE(std::filesystem::is_directory(path("FILES.BB~")));
  const std::string cannot = " ? K-Rov Error: Cannot write filelist " + list() + "\n";
  EXPECT_EQ(console(), cannot + cannot + cannot);
}

// A rewrite needs free space of twice the list's size: for this list that is 4.2 GB, so add and
// remove both fail with "Insufficient disk space" before touching anything.
TEST_F(FilelistFiles, ListNeedsRoomForTwiceItsSize) {
  // A sparse list of 2.1 GB: twice that is more than any disk can report
  // (free space is counted up to 256 MiB - 1 at most).
  write_list("FOO.ZIP Foo\r\n");
  const std::uintmax_t size = 2'100'000'000;
  std::filesystem::resize_file(list(), size);
  EXPECT_EQ(filelist_add(context(), kFormat, "Bar", "BAR.ZIP", 2, 0, list()),
            FilelistResult::failed);
  EXPECT_EQ(filelist_remove(context(), kFormat, "FOO.ZIP", list()), FilelistResult::failed);
  const std::string insufficient =
      " ? K-Rov Error: Insufficient disk space for filelist " + list() + " updating\n";
  EXPECT_EQ(console(), insufficient + insufficient);
  EXPECT_EQ(std::filesystem::file_size(list()), size);
  // Reading back the first 13 bytes, the length of the line written before the resize, shows that
  // the list was not rewritten.
  std::ifstream in(list(), std::ios::binary);
  std::string head(13, '\0');
  in.read(head.data(), 13);
  EXPECT_EQ(head, "FOO.ZIP Foo\r\n");
  EXPECT_FALSE(exists("FILES.BB~"));
}

// The backup of a list ending in '~' gets one more '~' (see filelist_backup_path below), so this
// list is not overwritten by its own backup, and after the rewrite it is the only file left.
TEST_F(FilelistFiles, AListNamedLikeItsBackupIsNotOverwrittenByIt) {
  dir_.write_file("FILES.BB~", "FOO.ZIP Foo\r\n");
  EXPECT_EQ(filelist_add(context(), kFormat, "Bar", "BAR.ZIP", 2, 0, path("FILES.BB~")),
            FilelistResult::done);
  EXPECT_EQ(dir_.read_file("FILES.BB~"),
            "FOO.ZIP             0 Foo\r\nBAR.ZIP             2 Bar\r\n");
  EXPECT_EQ(test::list_names(dir_.dir()), (std::vector<std::string>{"FILES.BB~"}));
}

// "~5S" has a single width digit, so the format is illegal. Each of the two entries printed,
// FOO.ZIP and BAR.ZIP, reports it once, the comment line does not, and the size is left out of the
// text. The call still reports done.
TEST_F(FilelistFiles, IllegalFormatIsReportedForEveryEntryPrinted) {
  write_list("; comment\r\nFOO.ZIP Foo\r\n");
  EXPECT_EQ(filelist_add(context(), "~N ~5S", "Bar", "BAR.ZIP", 2, 0, list()),
            FilelistResult::done);
  const std::string illegal = " ? K-Rov Error: Illegal format string\n";
  EXPECT_EQ(console(), illegal + illegal);
  EXPECT_EQ(list_text(), "; comment\r\nFOO.ZIP Foo\r\nBAR.ZIP Bar\r\n");
}

// With debug on, each operation puts one progress line on the console and its steps on standard
// output. The step text says "files.bbs" in lower case even though the list here is named
// FILES.BBS, and "Form" shows the name exactly as it was passed.
TEST_F(FilelistFiles, DebugLinesGoWhereTheyBelong) {
  write_list("OLD.ZIP Old\r\n");
  log_.set_debug(true);
  ASSERT_EQ(filelist_remove(context(), kFormat, "OLD.ZIP", list()), FilelistResult::done);
  ASSERT_EQ(filelist_add(context(), kFormat, "Desc", "new.zip", 1, 0, list()),
            FilelistResult::done);
  const std::string processing = "\r  Processing filelist " + list() + "..  \r";
  EXPECT_EQ(console(), processing + processing);
  EXPECT_EQ(standard_output(),
            "Removing old entries in files.bbs..\n"
            "Form new.zip\nDesc\n" + list() + "\n"
            "Removing dupes..\n"
            "Creating new filelist file..\n");
}

// The fixed seed makes the garbage the same on every run. Every GOOD entry must survive an add and
// a refresh of such a list with its description intact at the start, and then two more rewrites
// must keep the same entries in the same order.
TEST_F(FilelistFiles, BinaryGarbageLosesNoValidEntry) {
  std::mt19937 random(12345);
  std::string garbage;
  for (int block = 0; block < 200; ++block) {
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>(random() & 0xff);
    // Each valid entry stands on a line of its own.
    garbage += "\nGOOD" + std::to_string(block) + ".ZIP Valid entry " + std::to_string(block) +
               "\r\n";
  }
  write_list(garbage);
  ASSERT_EQ(filelist_add(context(), kFormat, "Added", "ADDED.ZIP", 1, 0, list()),
            FilelistResult::done);
  ASSERT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::done);

  FilelistEntries entries;
  ASSERT_EQ(filelist_read(context(), list(), entries), FilelistRead::read);
  for (int block = 0; block < 200; ++block) {
    std::string description;
    ASSERT_EQ(filelist_lookup(context(), list(), "GOOD" + std::to_string(block) + ".ZIP",
                              description), FilelistResult::done);
    // rfind with position 0 tests only for a prefix, because garbage lines after an entry may be
    // joined to it as continuation text.
    EXPECT_EQ(description.rfind("Valid entry " + std::to_string(block), 0), 0u) << block;
  }
  std::string description;
  ASSERT_EQ(filelist_lookup(context(), list(), "ADDED.ZIP", description), FilelistResult::done);
  EXPECT_EQ(description, "Added");
  // Rewriting what was written neither loses nor gains an entry: lines are
  // never printed so that they read back as lines of their own.
  for (int rewrite = 0; rewrite < 2; ++rewrite) {
    FilelistEntries again;
    ASSERT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::done);
    ASSERT_EQ(filelist_read(context(), list(), again), FilelistRead::read);
    ASSERT_EQ(again.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(again[i].comment, entries[i].comment) << i;
      EXPECT_EQ(again[i].name, entries[i].name) << i;
    }
  }
}

// A list of many entries, each with a continuation or comment line, goes
// through every operation; a name listed many times would make the
// duplicate pass quadratic.
class LongFilelist : public FilelistFiles {
 protected:
  // Writes a foreign list with an entry line for each i, followed by a continuation line for even
  // i and a comment line for odd i. It then runs add, remove, refresh, lookup and read in turn and
  // checks the counts that follow from the duplicate and mask rules.
  void update_list_of(int entries) {
    std::string text;
    // About 60 bytes cover an entry's two lines, so the string does not grow again and again for
    // large counts.
    text.reserve(entries * 60);
    for (int i = 0; i < entries; ++i) {
      text += "F" + std::to_string(i) + ".ZIP  123  01-01-99  Description of file " +
              std::to_string(i) + "\r\n";
      text += (i % 2 == 0) ? "                      | continued\r\n" : "; comment\r\n";
    }
    write_list(text);

    // An empty description loses to the described F0.ZIP already in the list, so F0.ZIP keeps
    // "Description of file 0 | continued", as checked at the end.
    ASSERT_EQ(filelist_add(context(), kFormat, "", "F0.ZIP", 1, 0, list()), FilelistResult::done);
    ASSERT_EQ(filelist_add(context(), kFormat, "Last", "LAST.ZIP", 1, 0, list()),
              FilelistResult::done);
    ASSERT_EQ(filelist_remove(context(), kFormat, "F1*.ZIP", list()), FilelistResult::done);
    ASSERT_EQ(filelist_refresh(context(), kFormat, list()), FilelistResult::done);
    std::string description;
    ASSERT_EQ(filelist_lookup(context(), list(), "last.zip", description), FilelistResult::done);
    EXPECT_EQ(description, "Last");

    FilelistEntries read;
    ASSERT_EQ(filelist_read(context(), list(), read), FilelistRead::read);
    std::size_t files = 0, comments = 0;
    for (const FilelistEntry& entry : read) (entry.comment ? comments : files)++;
    std::size_t removed = 0;  // F1, F10-F19, F100-F199, ...
    // Counts the numbers that start with the digit 1: for 5000 entries that is 1 + 10 + 100 + 1000
    // = 1111, so 3890 files are left.
    for (int i = 0; i < entries; ++i) removed += std::to_string(i)[0] == '1';
    // The one added is LAST.ZIP; the F0.ZIP add brought no new entry.
    EXPECT_EQ(files, entries - removed + 1u);
    // Comment lines are entries of their own, so remove keeps them even after a removed file: one
    // for each odd i, 2500 for 5000 entries.
    EXPECT_EQ(comments, entries / 2u);
    EXPECT_EQ(listed_description(read, "F0.ZIP"), "Description of file 0 | continued");
  }
};

// 5000 entries make a list of 10000 lines.
TEST_F(LongFilelist, EveryOperationKeepsEveryEntry) { update_list_of(5000); }

// A hundred thousand lines in a wall-clock bound (make bench).
class LongFilelistPerf : public LongFilelist {};

// 50000 entries make 100000 lines; the bound covers the whole sequence, including the final lookup
// and read.
TEST_F(LongFilelistPerf, HundredThousandLinesStayFast) {
  const auto start = std::chrono::steady_clock::now();
  update_list_of(50000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A write that fails part of the way (a full disk) must leave the old list
// as it was. The child below runs with a file size limit that the new list
// passes; it is started by the test after it and skipped otherwise.
constexpr const char* kFullDiskDir = "KROV_FILELIST_FULL_DISK_DIR";

// The DISABLED_ prefix keeps the test from running in a normal pass; FailedWriteKeepsTheOldList
// runs it by name in a child process with the directory in the environment.
TEST(FilelistFullDisk, DISABLED_AddUnderFileSizeLimit) {
  const auto dir = platform::get_env(kFullDiskDir);
  ASSERT_TRUE(dir.has_value());
  Log log;
  test::CapturedConsole captured(log);
  const FilelistContext context{krov::test::real_disk(), log, ";*"};
  const std::string list = *dir + "FILES.BBS";
  // A description of 200000 bytes makes the new list pass the file size limit the parent set, so
  // the write fails part of the way.
  EXPECT_EQ(filelist_add(context, kFormat, std::string(200000, 'd'), "BIG.ZIP", 1, 0, list),
            FilelistResult::failed);
  EXPECT_EQ(captured.console(), " ? K-Rov Error: Cannot write filelist " + list + "\n");
}

// Runs the child under a limit of 64 blocks and then checks that the old list is unchanged and
// that neither a backup nor a partial file is left in the directory.
TEST(FilelistFullDisk, FailedWriteKeepsTheOldList) {
  test::ScratchDir dir;
  const std::string old_list = "; Keep me\r\nFOO.ZIP   1  Foo\r\n";
  dir.write_file("FILES.BBS", old_list);
  test::RunOptions options;
  options.env.push_back(std::string(kFullDiskDir) + "=" + dir.dir());
  options.file_size_blocks = 64;
  const test::RunResult child =
      test::run_child_test(dir.dir(), "FilelistFullDisk.DISABLED_AddUnderFileSizeLimit", options);
  EXPECT_TRUE(test::child_test_passed(child)) << child.out << child.err;
  EXPECT_EQ(dir.read_file("FILES.BBS"), old_list);
  EXPECT_EQ(test::list_names(dir.dir()), (std::vector<std::string>{"FILES.BBS"}));
}

}  // namespace
}  // namespace krov

namespace krov {
namespace {

// The list goes beside the area mask: the file part of the mask is replaced by the list name, a
// path ending in a separator gets the name appended, and a mask with no directory gives the bare
// name. For these two paths the backup replaces the last character with '~', and a name already
// ending in '~' gets one more. Lists are in use only when both FileList and FileListFormat are
// set.
TEST(FilelistPath, ListBesideTheAreaMask) {
  EXPECT_EQ(filelist_path("/files/util/*.*", "FILES.BBS"), "/files/util/FILES.BBS");
  EXPECT_EQ(filelist_path("/files/util/", "FILES.BBS"), "/files/util/FILES.BBS");
  EXPECT_EQ(filelist_path("*.ZIP", "FILES.BBS"), "FILES.BBS");
  EXPECT_EQ(filelist_backup_path("/files/util/FILES.BBS"), "/files/util/FILES.BB~");
  EXPECT_EQ(filelist_backup_path("/files/util/files.bb~"), "/files/util/files.bb~~");

  Settings settings;
  EXPECT_FALSE(filelists_in_use(settings));
  settings.FileList = "FILES.BBS";
  EXPECT_FALSE(filelists_in_use(settings));
  settings.FileListFormat = "~N ~D";
  EXPECT_TRUE(filelists_in_use(settings));
}

}  // namespace
}  // namespace krov
