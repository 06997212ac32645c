/*
 * Checks move_file, which moves a source file to a destination path, keeping its modification time
 * and replacing a file already there. Within one file system it renames. Across file systems,
 * probed with a second scratch directory under /dev/shm, it copies and reports source_kept when
 * the source cannot then be removed. Refused or failed moves report not_moved and must leave
 * source, destination and the directory listing as they were, with no temporary file behind. The
 * helpers read, write and stat through real_disk.
 */
#include "core/move_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/disk.h"
#include "support/failing_disk.h"
#include "support/node_tree.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

using test::ScratchDir;

constexpr std::int64_t kOldTime = 1000000000;  // 2001-09-09, far from "now"

// Gives -1 when the path cannot be stat'ed, so a missing file never matches kOldTime.
std::int64_t mtime_of(const std::string& path) {
  auto info = krov::test::real_disk().stat_path(path);
  return info ? info->mtime : -1;
}

// Collects entry names so a whole directory can be compared at once, which catches leftover
// temporary files and case twins.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : krov::test::real_disk().list_dir(dir, "*")) names.push_back(entry.name);
  return names;
}

// A scratch directory under /dev/shm, which is a file system of its own
// on most Linux machines. ready() is false when it is not one apart from
// the temporary directory `other`.
class OtherFileSystemDir {
 public:
  explicit OtherFileSystemDir(const ScratchDir& other) {
    // The random suffix keeps separate runs apart; if the directory cannot be made, made_ and
    // ready_ stay false and the tests needing it skip.
    path_ = "/dev/shm/krov-move-test-" + std::to_string(std::random_device()()) + "/";
    if (!krov::test::real_disk().make_dir(path_)) return;
    made_ = true;
    // A rename between the two tells whether they share a file system.
    const std::string probe = path_ + "PROBE";
    platform::File file;
    if (!file.open(krov::test::real_disk(), probe, platform::OpenMode::write,
                   platform::Share::deny_none))
      return;
    file.close();
    const auto result = krov::test::real_disk().rename_path(probe, other.dir() + "PROBE");
    static_cast<void>(krov::test::real_disk().remove_file(probe));  // may be missing
    static_cast<void>(
        krov::test::real_disk().remove_file(other.dir() + "PROBE"));  // may be missing
    // Only a rename refused as cross_device proves the two directories are on different file
    // systems; any other outcome, failure included, leaves ready_ false.
    ready_ = result == platform::RenameResult::cross_device;
  }
  ~OtherFileSystemDir() {
    std::error_code ignored;
    // Removes the tree only if this object created it, ignoring any error.
    if (made_) std::filesystem::remove_all(path_, ignored);
  }
  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool made_ = false;
  bool ready_ = false;
};

// ASSERT_TRUE in a void helper ends only this helper on failure, not the calling test.
void write(const std::string& path, const std::string& content) {
  platform::File file;
  ASSERT_TRUE(file.open(krov::test::real_disk(), path, platform::OpenMode::write,
                        platform::Share::deny_none))
      << path;
  ASSERT_TRUE(file.write(content));
}

// Returns marker strings instead of failing, so a missing or unreadable file shows up in the
// compared value.
std::string read(const std::string& path) {
  platform::File file;
  std::string content;
  if (!file.open(krov::test::real_disk(), path, platform::OpenMode::read,
                 platform::Share::deny_none))
    return "<missing>";
  if (!file.read_all(content)) return "<unreadable>";
  return content;
}

TEST(MoveFile, RenamesWithinAFileSystemKeepingTimeAndUpperCasingTheName) {
  ScratchDir dir;
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "inbound"));
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "area"));
  write(dir.dir() + "inbound/foo.zip", "contents");
  ASSERT_TRUE(krov::test::real_disk().set_mtime(dir.dir() + "inbound/foo.zip", kOldTime));

  std::string destination = dir.dir() + "area/foo.zip";
  // Both directories share a file system, so this is a rename; destination comes back with FOO.ZIP
  // while its directory part keeps lower case.
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, dir.dir() + "inbound/foo.zip"),
            MoveResult::moved);
  EXPECT_EQ(destination, dir.dir() + "area/FOO.ZIP") << "directory parts stay as written";
  EXPECT_EQ(names_in(dir.dir() + "area"), std::vector<std::string>{"FOO.ZIP"});
  EXPECT_EQ(read(destination), "contents");
  EXPECT_EQ(mtime_of(destination), kOldTime);
  EXPECT_TRUE(names_in(dir.dir() + "inbound").empty());
}

TEST(MoveFile, ReplacesAnExistingDestinationAndItsCaseTwin) {
  ScratchDir dir;
  write(dir.dir() + "NEW", "new");
  write(dir.dir() + "file.zip", "old");
  std::string destination = dir.dir() + "FILE.ZIP";
  // file.zip already exists, so moving onto FILE.ZIP replaces it under its existing name instead
  // of adding a second entry.
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, dir.dir() + "NEW"), MoveResult::moved);
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"file.zip"}) << "no second name";
  EXPECT_EQ(read(destination), "new");
}

TEST(MoveFile, ACaseTwinLeftBehindDoesNotCountAsTheSource) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.dir() + "area");
  // K-Rov never makes case twins itself; another program may.
  std::ofstream(dir.dir() + "FOO.ZIP") << "upper";
  // Two files differ only in case: the source must be taken as exactly FOO.ZIP, leaving foo.zip
  // where it was.
  std::ofstream(dir.dir() + "foo.zip") << "lower";
  std::string destination = dir.dir() + "area/FOO.ZIP";
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, dir.dir() + "FOO.ZIP"),
            MoveResult::moved);
  EXPECT_EQ(read(destination), "upper");
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"foo.zip"});
}

TEST(MoveFile, RefusesWithoutLosingAnything) {
  struct Case {
    const char* what;
    const char* source;       // created with "src" unless empty
    const char* destination;  // the name asked for
    const char* existing;     // a file at the destination, created with "old"
    bool existing_read_only;
  };
  // Each case must answer not_moved: no source, a read-only destination, a source that would land
  // on itself under another case, and a missing destination directory. Afterwards the directory
  // holds exactly the files made here, with their contents.
  const Case cases[] = {
      {"missing source", "", "OUT.ZIP", "", false},
      {"read-only destination", "IN.ZIP", "OUT.ZIP", "OUT.ZIP", true},
      {"onto itself in another case", "in.zip", "IN.ZIP", "", false},
      {"missing destination directory", "IN.ZIP", "NODIR/OUT.ZIP", "", false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (*c.source) write(dir.dir() + c.source, "src");
    if (*c.existing) write(dir.dir() + c.existing, "old");
    if (c.existing_read_only) {
      ASSERT_TRUE(krov::test::real_disk().set_read_only(dir.dir() + c.existing, true));
    }
    std::string destination = dir.dir() + c.destination;
    EXPECT_EQ(move_file(krov::test::real_disk(), destination,
                        dir.dir() + (*c.source ? c.source : "NONE")),
              MoveResult::not_moved)
        << c.what;
    if (*c.source) {
      EXPECT_EQ(read(dir.dir() + c.source), "src") << c.what;
    }
    if (*c.existing) {
      EXPECT_EQ(read(dir.dir() + c.existing), "old") << c.what;
    }
    std::vector<std::string> expected_names;
    if (*c.source) expected_names.push_back(c.source);
    if (*c.existing) expected_names.push_back(c.existing);
    EXPECT_EQ(names_in(dir.dir()), expected_names) << c.what;
  }
}

TEST(MoveFile, CopiesAcrossFileSystemsKeepingTimeAndReplacing) {
  ScratchDir dir;
  OtherFileSystemDir other(dir);
  if (!other.ready()) GTEST_SKIP() << "no second file system at /dev/shm";

  std::string content(200000, '\0');
  // The byte pattern changes with i and with i / 300, so shifted or repeated blocks in the copy
  // would show.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 300);
  write(dir.dir() + "big.bin", content);
  ASSERT_TRUE(krov::test::real_disk().set_mtime(dir.dir() + "big.bin", kOldTime));
  write(other.path() + "BIG.BIN", "older copy");
  // A file named KRMV0000.$$$ already exists on the destination side and must come through the
  // move untouched.
  write(other.path() + "KRMV0000.$$$", "someone's temporary file");

  std::string destination = other.path() + "big.bin";
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, dir.dir() + "big.bin"),
            MoveResult::moved);
  // The destination was asked for as big.bin, but the existing BIG.BIN is replaced under its own
  // name with the source's data and time.
  EXPECT_EQ(read(other.path() + "BIG.BIN"), content);
  EXPECT_EQ(mtime_of(other.path() + "BIG.BIN"), kOldTime);
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "big.bin"));
  EXPECT_EQ(names_in(other.path()), (std::vector<std::string>{"BIG.BIN", "KRMV0000.$$$"}));
  EXPECT_EQ(read(other.path() + "KRMV0000.$$$"), "someone's temporary file");
}

TEST(MoveFile, CopyWhoseSourceCannotGoIsNotAMove) {
  ScratchDir dir;
  OtherFileSystemDir other(dir);
  if (!other.ready()) GTEST_SKIP() << "no second file system at /dev/shm";
  write(dir.dir() + "IN.ZIP", "src");
  test::FailingDisk disk(krov::test::real_disk());
  const std::string source = dir.dir() + "IN.ZIP";
  // Only removing the source fails, with EACCES; every other call passes to the real disk, so the
  // copy itself succeeds.
  disk.fail_when(
      test::DiskCall::remove_file, [&](const std::string& path) { return path == source; }, EACCES);
  std::string destination = other.path() + "IN.ZIP";
  // source_kept: the destination now holds the data and the source is still there as well.
  EXPECT_EQ(move_file(disk, destination, dir.dir() + "IN.ZIP"), MoveResult::source_kept);
  EXPECT_EQ(read(dir.dir() + "IN.ZIP"), "src");
  EXPECT_EQ(read(other.path() + "IN.ZIP"), "src");
}

TEST(MoveFile, FailedCopyAcrossFileSystemsLeavesDestinationAndSourceAlone) {
  ScratchDir dir;
  OtherFileSystemDir other(dir);
  if (!other.ready()) GTEST_SKIP() << "no second file system at /dev/shm";
  write(dir.dir() + "IN.ZIP", "src");
  // NODIR does not exist on the other file system, so the move fails and the source stays.
  std::string destination = other.path() + "NODIR/IN.ZIP";
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, dir.dir() + "IN.ZIP"),
            MoveResult::not_moved);
  EXPECT_EQ(read(dir.dir() + "IN.ZIP"), "src");
}

TEST(MoveFile, FullDestinationFileSystemLeavesNoHalfCopy) {
  // A 64 KiB file system cannot hold a 256 KiB file, so the copy runs out of room partway.
  test::SmallFileSystem disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string area = disk.path() + "/";
  write(area + "BIG.ZIP", "older copy");
  ScratchDir dir;
  const std::string content(256 * 1024, 'x');
  write(dir.dir() + "BIG.ZIP", content);

  std::string destination = area + "BIG.ZIP";
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, dir.dir() + "BIG.ZIP"),
            MoveResult::not_moved);
  EXPECT_EQ(read(dir.dir() + "BIG.ZIP"), content);
  EXPECT_EQ(names_in(area), std::vector<std::string>{"BIG.ZIP"}) << "temporary file left";
  // The older copy under the destination name survives the failed replacement.
  EXPECT_EQ(read(area + "BIG.ZIP"), "older copy");
}

TEST(MoveFile, UnreadableSourceLeavesNoHalfCopy) {
  // Reading /proc/self/mem at offset 0 fails: a regular file whose copy
  // breaks off after it was opened, on another file system than ours.
  const std::string source = "/proc/self/mem";
  if (!krov::test::real_disk().is_regular_file(source)) GTEST_SKIP() << "no /proc/self/mem";
  ScratchDir dir;
  write(dir.dir() + "MEM", "old");
  std::string destination = dir.dir() + "MEM";
  // The source opens but cannot be read, so any partial copy must go and the existing MEM keeps
  // its content.
  EXPECT_EQ(move_file(krov::test::real_disk(), destination, source), MoveResult::not_moved);
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"MEM"}) << "temporary file left";
  EXPECT_EQ(read(dir.dir() + "MEM"), "old");
}

}  // namespace
}  // namespace krov
