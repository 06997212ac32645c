/*
 * Tests the platform disk layer on the real file system: case-blind path resolution, wildcard
 * matching, sorted listings, renames, attributes, directories, the current directory and free
 * space, and the views the layer keeps of large, busy or kept directories. Most calls go through
 * test::real_disk(), while results are checked with std::filesystem, so names the layer maps are
 * compared with the names really stored. Several tests change a directory behind the layer's back
 * to prove later lookups still see the change. The BusyDirectory cases bound the wall or CPU time
 * that repeated lookups may cost.
 */
#include "platform/disk.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

using test::ScratchDir;

// The names really on disk, whatever the layer makes of them.
std::vector<std::string> names_on_disk(const std::string& dir) {
  // Sorted, since directory_iterator gives the names in no defined order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> names_of(const std::vector<platform::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// Each component is matched to its stored spelling and a trailing slash is kept. "." and ".." stay
// as written while the names around them are resolved, so "../SUB/./Foo.Zip" becomes
// "../sub/./foo.zip". exists, is_regular_file and is_dir resolve the same way.
TEST(ResolvePath, FindsEveryComponentInAnotherCase) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.dir() + "Inbound/sub");
  dir.write_file("Inbound/sub/foo.zip", "x");
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "INBOUND/SUB/FOO.ZIP"),
            dir.dir() + "Inbound/sub/foo.zip");
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "inbound/Sub/"),
            dir.dir() + "Inbound/sub/");
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "Inbound/sub/FOO.ZIP"),
            dir.dir() + "Inbound/sub/foo.zip");
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "Inbound/sub/../SUB/./Foo.Zip"),
            dir.dir() + "Inbound/sub/../sub/./foo.zip");
  EXPECT_TRUE(krov::test::real_disk().exists(dir.dir() + "INBOUND/SUB/FOO.ZIP"));
  EXPECT_TRUE(krov::test::real_disk().is_regular_file(dir.dir() + "inbound/sub/FOO.zip"));
  EXPECT_TRUE(krov::test::real_disk().is_dir(dir.dir() + "INBOUND"));
  EXPECT_FALSE(krov::test::real_disk().is_dir(dir.dir() + "INBOUND/SUB/FOO.ZIP"));
}

// When two names differ only in case, the exact spelling wins. A path whose components do not
// exist comes back unchanged, and stat_path of a missing name is empty rather than an error.
TEST(ResolvePath, PrefersTheExactNameAndKeepsMissingNamesAsWritten) {
  ScratchDir dir;
  dir.write_file("a.tic", "lower");
  dir.write_file("A.TIC", "upper");  // twins made by someone else
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "A.TIC"), dir.dir() + "A.TIC");
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "a.tic"), dir.dir() + "a.tic");
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "New/Name.TXT"),
            dir.dir() + "New/Name.TXT");
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "new.txt"));
  EXPECT_EQ(krov::test::real_disk().stat_path(dir.dir() + "NoSuch"), std::nullopt);
}

// A write open of FOO.ZIP goes to the stored foo.zip and leaves one name on disk. create_new and
// make_dir under another spelling are refused because the twin counts as the same name.
TEST(ResolvePath, FileCreatedBesideItsCaseTwinGoesToTheTwin) {
  ScratchDir dir;
  dir.write_file("foo.zip", "old");
  platform::File file;
  ASSERT_TRUE(file.open(krov::test::real_disk(), dir.dir() + "FOO.ZIP", platform::OpenMode::write,
                        platform::Share::deny_write));
  ASSERT_TRUE(file.write("new"));
  file.close();
  EXPECT_EQ(names_on_disk(dir.dir()), std::vector<std::string>{"foo.zip"});
  EXPECT_EQ(dir.read_file("foo.zip"), "new");

  EXPECT_FALSE(file.open(krov::test::real_disk(), dir.dir() + "Foo.Zip",
                         platform::OpenMode::create_new, platform::Share::deny_all));
  EXPECT_FALSE(krov::test::real_disk().make_dir(dir.dir() + "FOO.ZIP"));
  EXPECT_EQ(names_on_disk(dir.dir()), std::vector<std::string>{"foo.zip"});
}

TEST(WildcardMatch, FollowsWindowsRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"a.tic", "*.TIC", true},      {"B.TIC", "*.tic", true},
      {"a.tic.bak", "*.TIC", false}, {"atic", "*.TIC", false},
      {"README", "*.*", true},       {"x.y.z", "*.*", true},
      {"FOO", "FOO.*", true},        {"foo.zip", "FOO.*", true},
      {"foobar", "FOO.*", false},    {"KR0A1234.TMP", "KR??????.TMP", true},
      {"KR0A123.TMP", "KR??????.TMP", false}, {"anything", "*", true},
      {"", "*", true},               {"abc", "a*c*", true},
      {"abcbd", "a*b?", true},       {"abcbdx", "a*b?", false},
      {"OLD1.ZIP", "old*.zip", true}, {"1OLD.ZIP", "old*.zip", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::wildcard_match(c.name, c.pattern), c.matches)
        << c.name << " against " << c.pattern;
}

TEST(ListDir, GivesMatchingFilesSortedByNameWithoutCase) {
  ScratchDir dir;
  // Entries come sorted by name ignoring case (a, B, c, D), and a directory appears only when the
  // third argument is true. "*.*" counts all five files, or six with sub.tic, and a missing
  // directory gives an empty list.
  for (const char* name : {"c.tic", "B.TIC", "a.tic", "x.txt", "D.Tic"}) dir.write_file(name, "x");
  std::filesystem::create_directory(dir.dir() + "sub.tic");

  EXPECT_EQ(names_of(krov::test::real_disk().list_dir(dir.dir(), "*.TIC")),
            (std::vector<std::string>{"a.tic", "B.TIC", "c.tic", "D.Tic"}));
  EXPECT_EQ(names_of(krov::test::real_disk().list_dir(dir.dir(), "*.tic", true)),
            (std::vector<std::string>{"a.tic", "B.TIC", "c.tic", "D.Tic", "sub.tic"}));
  EXPECT_EQ(krov::test::real_disk().list_dir(dir.dir(), "*.*").size(), 5u);  // never "." or ".."
  EXPECT_EQ(krov::test::real_disk().list_dir(dir.dir(), "*.*", true).size(), 6u);
  EXPECT_TRUE(krov::test::real_disk().list_dir(dir.dir() + "missing/", "*.*").empty());
}

TEST(ListDir, ReportsSizeTimeAndKindAndFindsTheDirectoryCaseBlind) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.dir() + "Area");
  dir.write_file("Area/file.zip", "12345");
  ASSERT_TRUE(krov::test::real_disk().set_mtime(dir.dir() + "Area/file.zip", 1'000'000'000));
  // Both the directory AREA and the pattern FILE.ZIP are matched case-blind. The entry carries the
  // stored name, the five-byte size and the time set just before.
  auto entries = krov::test::real_disk().list_dir(dir.dir() + "AREA", "FILE.ZIP");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "file.zip");
  EXPECT_EQ(entries[0].info.size, 5u);
  EXPECT_EQ(entries[0].info.mtime, 1'000'000'000);
  EXPECT_TRUE(entries[0].info.is_regular);
  EXPECT_FALSE(entries[0].info.is_dir);
}

TEST(RenamePath, MovesWithinAndAcrossDirectoriesReplacingTheTarget) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.dir() + "Dest");
  dir.write_file("one.zip", "one");
  dir.write_file("two.zip", "two");
  dir.write_file("Dest/TWO.ZIP", "stale");

  EXPECT_EQ(krov::test::real_disk().rename_path(dir.dir() + "ONE.ZIP", dir.dir() + "uno.zip"),
            platform::RenameResult::ok);
  EXPECT_EQ(dir.read_file("uno.zip"), "one");
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "one.zip"));

  // The target's case twin is replaced rather than a second name made.
  EXPECT_EQ(krov::test::real_disk().rename_path(dir.dir() + "two.zip", dir.dir() + "dest/two.zip"),
            platform::RenameResult::ok);
  // dest/two.zip resolves to Dest/TWO.ZIP, so the replaced file's stored spelling survives with
  // the new content.
  EXPECT_EQ(names_on_disk(dir.dir() + "Dest"), std::vector<std::string>{"TWO.ZIP"});
  EXPECT_EQ(dir.read_file("Dest/TWO.ZIP"), "two");

  EXPECT_EQ(krov::test::real_disk().rename_path(dir.dir() + "missing", dir.dir() + "other"),
            platform::RenameResult::failed);
}

TEST(RenamePath, ReportsAMoveToAnotherFileSystem) {
  ScratchDir dir;
  dir.write_file("f", "x");
  // /dev/shm serves as a likely second file system. A leftover probe is removed first, and the
  // test skips when /dev/shm is absent or turns out to share the file system. Otherwise the layer
  // must report cross_device and leave the source where it was.
  const std::string elsewhere = "/dev/shm/krov-rename-probe";
  std::filesystem::remove(elsewhere);
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  platform::RenameResult result = krov::test::real_disk().rename_path(dir.dir() + "f", elsewhere);
  if (result == platform::RenameResult::ok) {
    std::filesystem::remove(elsewhere);
    GTEST_SKIP() << "/dev/shm is on the same file system as " << dir.dir();
  }
  EXPECT_EQ(result, platform::RenameResult::cross_device);
  EXPECT_EQ(dir.read_file("f"), "x");
}

TEST(Attributes, ReadOnlyIsTheLackOfWriteBits) {
  ScratchDir dir;
  dir.write_file("f.zip", "x");
  const std::string path = dir.dir() + "F.ZIP";
  // read_only means no write bit at all, so with owner_read and group_write the file still counts
  // as writable. Setting it leaves only owner_read, clearing the group bit, and clearing it gives
  // owner read and write.
  ASSERT_FALSE(krov::test::real_disk().stat_path(path)->read_only);
  std::filesystem::permissions(dir.dir() + "f.zip", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_write);
  EXPECT_FALSE(krov::test::real_disk().stat_path(path)->read_only);  // group may still write

  ASSERT_TRUE(krov::test::real_disk().set_read_only(path, true));
  EXPECT_TRUE(krov::test::real_disk().stat_path(path)->read_only);
  auto perms = std::filesystem::status(dir.dir() + "f.zip").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read);

  ASSERT_TRUE(krov::test::real_disk().set_read_only(path, false));
  EXPECT_FALSE(krov::test::real_disk().stat_path(path)->read_only);
  perms = std::filesystem::status(dir.dir() + "f.zip").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(krov::test::real_disk().set_read_only(dir.dir() + "missing", true));
}

TEST(Attributes, ModificationTimeIsSetAndRead) {
  ScratchDir dir;
  dir.write_file("f", "x");
  // Set through another spelling and read back exactly; a missing file reports false.
  ASSERT_TRUE(krov::test::real_disk().set_mtime(dir.dir() + "F", 946684800));
  EXPECT_EQ(krov::test::real_disk().stat_path(dir.dir() + "f")->mtime, 946684800);
  EXPECT_FALSE(krov::test::real_disk().set_mtime(dir.dir() + "missing", 946684800));
}

TEST(Directories, MakeRemoveAndDeleteCaseBlind) {
  ScratchDir dir;
  // make_dir refuses an existing name, remove_dir refuses a directory that is not empty, and
  // remove_file refuses a file already gone. remove_dir accepts a trailing slash.
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "TEMPTEMP.$$$"));
  EXPECT_FALSE(krov::test::real_disk().make_dir(dir.dir() + "TEMPTEMP.$$$"));
  EXPECT_TRUE(krov::test::real_disk().is_dir(dir.dir() + "temptemp.$$$"));
  dir.write_file("TEMPTEMP.$$$/inside", "x");
  EXPECT_FALSE(krov::test::real_disk().remove_dir(dir.dir() + "temptemp.$$$"));  // not empty
  EXPECT_TRUE(krov::test::real_disk().remove_file(dir.dir() + "TempTemp.$$$/INSIDE"));
  EXPECT_FALSE(krov::test::real_disk().remove_file(dir.dir() + "TempTemp.$$$/INSIDE"));
  EXPECT_TRUE(krov::test::real_disk().remove_dir(dir.dir() + "temptemp.$$$/"));
  EXPECT_FALSE(krov::test::real_disk().exists(dir.dir() + "TEMPTEMP.$$$"));
}

TEST(Directories, CurrentDirectoryChangesCaseBlind) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.dir() + "Work");
  // Changes the process's working directory, so the old one is restored before the test ends.
  // current_dir reports the canonical path of the stored name, not the spelling asked for.
  const std::string before = krov::test::real_disk().current_dir();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(krov::test::real_disk().change_dir(dir.dir() + "WORK"));
  EXPECT_EQ(std::filesystem::path(krov::test::real_disk().current_dir()),
            std::filesystem::canonical(dir.dir() + "Work"));
  ASSERT_TRUE(krov::test::real_disk().change_dir(before));
  EXPECT_EQ(krov::test::real_disk().current_dir(), before);
  EXPECT_FALSE(krov::test::real_disk().change_dir(dir.dir() + "missing"));
}

TEST(FreeBytes, AgreesWithTheFileSystem) {
  ScratchDir dir;
  auto free = krov::test::real_disk().free_bytes(dir.dir());
  ASSERT_TRUE(free.has_value());
  auto space = std::filesystem::space(dir.dir());
  // Other programs write meanwhile; a few megabytes of slack.
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(space.available), 64.0 * 1024 * 1024);
  // A directory that does not exist gives no value instead of a count.
  EXPECT_EQ(krov::test::real_disk().free_bytes(dir.dir() + "missing/dir/"), std::nullopt);
}

// Large directories keep their names between lookups; every change, ours
// or another program's, must still show.
class LargeDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates 1500 empty files, FILE0.ZIP to FILE1499.ZIP, stored in upper case, so every lookup
    // below in lower or mixed case needs the case-blind match.
    for (int i = 0; i < 1500; ++i) dir_.write_file("FILE" + std::to_string(i) + ".ZIP", "");
    settle();
  }
  // Makes the directory look untouched for a while, as one that has an index.
  void settle() {
    // The directory's modification time is put an hour back.
    std::filesystem::last_write_time(
        dir_.dir(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  std::string at(const std::string& name) const { return dir_.dir() + name; }
  ScratchDir dir_;
};

TEST_F(LargeDirectory, SeesNamesAddedAndRemovedByOthers) {
  // Twin.Txt is added after the first lookups and must resolve at once. settle() then backdates
  // the directory again, and the name must still be found, as must its later outside removal.
  EXPECT_TRUE(krov::test::real_disk().exists(at("file7.zip")));
  EXPECT_FALSE(krov::test::real_disk().exists(at("twin.txt")));
  dir_.write_file("Twin.Txt", "x");  // behind the layer's back
  EXPECT_EQ(krov::test::real_disk().resolve_path(at("TWIN.TXT")), at("Twin.Txt"));

  settle();
  EXPECT_TRUE(krov::test::real_disk().exists(at("twin.TXT")));
  std::filesystem::remove(at("Twin.Txt"));
  EXPECT_FALSE(krov::test::real_disk().exists(at("TWIN.TXT")));
}

TEST_F(LargeDirectory, SeesItsOwnChanges) {
  // The layer's own create, rename, directory make and remove, and file removal each show at once.
  // The listing counts 1499 zip files after FILE9.ZIP goes, since Moved.Dat is not a zip.
  EXPECT_FALSE(krov::test::real_disk().exists(at("new.dat")));
  platform::File file;
  ASSERT_TRUE(file.open(krov::test::real_disk(), at("New.Dat"), platform::OpenMode::create_new,
                        platform::Share::deny_all));
  file.close();
  EXPECT_EQ(krov::test::real_disk().resolve_path(at("NEW.DAT")), at("New.Dat"));

  ASSERT_EQ(krov::test::real_disk().rename_path(at("NEW.DAT"), at("Moved.Dat")),
            platform::RenameResult::ok);
  EXPECT_FALSE(krov::test::real_disk().exists(at("new.dat")));
  EXPECT_EQ(krov::test::real_disk().resolve_path(at("moved.dat")), at("Moved.Dat"));

  ASSERT_TRUE(krov::test::real_disk().make_dir(at("Sub")));
  EXPECT_TRUE(krov::test::real_disk().is_dir(at("SUB")));
  ASSERT_TRUE(krov::test::real_disk().remove_dir(at("SUB")));
  EXPECT_FALSE(krov::test::real_disk().exists(at("sub")));

  ASSERT_TRUE(krov::test::real_disk().remove_file(at("file9.zip")));
  EXPECT_FALSE(krov::test::real_disk().exists(at("FILE9.ZIP")));
  EXPECT_FALSE(krov::test::real_disk().exists(at("File9.Zip")));
  EXPECT_EQ(krov::test::real_disk().list_dir(dir_.dir(), "*.zip").size(), 1499u);
}

// A toss keeps adding TICs to its outbound while it looks for free names
// there: each look-up must not read the whole directory again, also while
// the directory is new and changes all the time.
void fill_while_looking_up(int new_files) {
  ScratchDir dir;
  // Each round asks exists for a new name and then creates it, so lookups alternate with changes
  // the whole time. The final listing must count every created file.
  for (int i = 0; i < new_files; ++i) {
    const std::string path = dir.dir() + "KR" + std::to_string(i) + ".TIC";
    // A fatal assertion here returns only from this helper, ending the loop; the calling test
    // still records the failure.
    ASSERT_FALSE(krov::test::real_disk().exists(path));
    platform::File file;
    ASSERT_TRUE(file.open(krov::test::real_disk(), path, platform::OpenMode::create_new,
                          platform::Share::deny_none));
  }
  EXPECT_EQ(krov::test::real_disk().list_dir(dir.dir(), "*.TIC").size(),
            static_cast<std::size_t>(new_files));
  dir.write_file("Other.Tic", "");  // another program's change still shows
  EXPECT_EQ(krov::test::real_disk().resolve_path(dir.dir() + "OTHER.TIC"), dir.dir() + "Other.Tic");
}

TEST(BusyDirectory, FillingItWhileLookingUpFindsEveryChange) { fill_while_looking_up(2000); }

// The same at a size where reading the directory for every look-up takes
// minutes (make bench).
TEST(BusyDirectoryPerf, FillingItWhileLookingUpStaysLinear) {
  const auto start = std::chrono::steady_clock::now();
  fill_while_looking_up(20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

double user_cpu_seconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // User CPU time only, seconds plus microseconds; time spent in the kernel on the disk calls is
  // not counted.
  return static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
}

// The mailer's guard directory comes and goes for every file sent into an
// outbound of a few hundred flow files. The disk's own time aside, each
// turn must cost the program a bounded time of its own: a look-up that went
// through every earlier turn took seconds at 30,000 turns.
void make_and_remove_guard(int turns, double cpu_seconds_allowed) {
  ScratchDir dir;
  // Fills the directory with 300 flow files, 00001000.FLO to 00001299.FLO. Each turn makes the
  // guard in upper case and removes it in lower case, so both calls need the case-blind match.
  for (int i = 0; i < 300; ++i) dir.write_file("0000" + std::to_string(1000 + i) + ".FLO", "");
  const std::string guard = dir.dir() + "TEMPTEMP.$$$";
  const double start = user_cpu_seconds();
  for (int i = 0; i < turns; ++i) {
    ASSERT_TRUE(krov::test::real_disk().make_dir(guard));
    ASSERT_TRUE(krov::test::real_disk().remove_dir(dir.dir() + "temptemp.$$$"));
  }
  // Both callers allow about 67 microseconds of user time per turn: 0.2 s over 3000 turns and 2.0
  // s over 30000.
  EXPECT_LT(user_cpu_seconds() - start, cpu_seconds_allowed);
  EXPECT_FALSE(krov::test::real_disk().exists(guard));
  // Made again under a new spelling, the guard must resolve to TempTemp.$$$, not to a spelling
  // left from the earlier turns.
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "TempTemp.$$$"));
  EXPECT_EQ(krov::test::real_disk().resolve_path(guard), dir.dir() + "TempTemp.$$$");
}

TEST(BusyDirectory, AGuardMadeAndRemovedAgainAndAgainStaysCheap) {
  make_and_remove_guard(3000, 0.2);
}

// Thirty thousand turns take most of a minute of disk time (make bench).
TEST(BusyDirectoryPerf, AGuardMadeAndRemovedAgainAndAgainStaysCheap) {
  make_and_remove_guard(30000, 2.0);
}

// The outbound and OutBOUND: names K-Rov creates there are looked for in a
// view read once; the exclusive create is the check, and looking up an
// existing name still sees what other programs made meanwhile.
TEST(KeptDirectory, NewNamesMeetTheTwinsItSawAndLookUpsSeeOthersChanges) {
  ScratchDir dir;
  platform::PosixDisk disk;  // a view of its own, read after the set-up
  dir.write_file("139c0001.bsy", "binkd");
  dir.write_file("flag.txt", "1 K-Rov");
  disk.keep_view(dir.dir());

  // A case twin that was there: the flag is not made beside it.
  EXPECT_FALSE(disk.link_new(dir.file("flag.txt"), dir.file("139C0001.BSY")));
  // Names made and removed by us.
  ASSERT_TRUE(disk.link_new(dir.file("flag.txt"), dir.file("139c0002.bsy")));
  ASSERT_TRUE(disk.make_dir(dir.file("TEMPTEMP.$$$")));
  EXPECT_FALSE(disk.make_dir(dir.file("temptemp.$$$")));
  ASSERT_TRUE(disk.remove_dir(dir.file("TEMPTEMP.$$$")));
  ASSERT_TRUE(disk.remove_file(dir.file("139c0002.bsy")));
  platform::File tic;
  ASSERT_TRUE(tic.open(disk, dir.file("KR01.TIC"), platform::OpenMode::create_new,
                       platform::Share::deny_none));
  // KR01.TIC was just made through this disk, so its lower-case twin is refused.
  EXPECT_FALSE(tic.open(disk, dir.file("kr01.tic"), platform::OpenMode::create_new,
                        platform::Share::deny_none));

  // Another program's flag, made after our changes, is found in any case.
  dir.write_file("139c0003.bsy", "binkd");
  EXPECT_TRUE(disk.exists(dir.file("139C0003.BSY")));
  // A create refused for a name the view did not know reads it again.
  dir.write_file("139c0004.bsy", "binkd");
  EXPECT_FALSE(disk.link_new(dir.file("flag.txt"), dir.file("139c0004.bsy")));
  dir.write_file("late.bsy", "");
  // late.bsy was written outside after the refusal above, yet LATE.BSY is refused too, so no
  // second spelling appears beside it.
  EXPECT_FALSE(disk.link_new(dir.file("flag.txt"), dir.file("LATE.BSY")));

  // Only the outside files, KR01.TIC and flag.txt remain: the refused names made nothing, and the
  // names this disk made and removed again left nothing.
  EXPECT_EQ(names_on_disk(dir.path()),
            (std::vector<std::string>{"139c0001.bsy", "139c0003.bsy", "139c0004.bsy", "KR01.TIC",
                                      "flag.txt", "late.bsy"}));
}

// A line that went into a list only in part (the file size limit, a full
// disk) is taken out again: the mailer never reads half a line.
TEST(FileModes, AnAppendThatGoesInOnlyInPartIsCutBackOut) {
  // The flow file holds 12 bytes, and with the size limit at 16 only 4 of the 12 appended bytes
  // fit. SIGXFSZ is ignored so that going over the limit fails the write instead of killing the
  // process. The limit and handler are restored before any assertion, since a failing ASSERT
  // returns from the test and would leave them set for later tests.
  ScratchDir dir;
  dir.write_file("139C0001.FLO", "/a/OLD.ZIP\r\n");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 16;  // room for 4 more bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  platform::File flow;
  bool opened = flow.open(krov::test::real_disk(), dir.file("139C0001.FLO"),
                          platform::OpenMode::append, platform::Share::deny_none);
  const bool written = opened && flow.write(std::string_view("/a/NEW.ZIP\r\n"));
  flow.close();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(written);
  EXPECT_EQ(dir.read_file("139C0001.FLO"), "/a/OLD.ZIP\r\n");
}

}  // namespace
}  // namespace krov
