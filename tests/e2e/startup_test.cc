// Whole runs of the real binary on a hand-written node: the start-up, the
// shut-down with its table rewrite, every exit status of the start-up, and
// own files full of garbage.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/node_tree.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// Set at build time to the fixtures directory. Each test copies from it into a scratch directory.
const std::string fixtures = KROV_FIXTURES;
// Printed first on stderr by a run. The held-index case expects it alone, followed by the error.
const std::string banner = "\nK-Rov utility ver 3.07.NT\n";
const std::string end_banner =
    "\r\n============================== EOF K-Rov.tbl "
    "==================================\r\n\r\n";
// "dd Mon yy  hh:mm:ss"
const std::string date = R"(\d\d [A-Z][a-z][a-z] \d\d  \d\d:\d\d:\d\d)";

// The hand-written fixture table. A run that replaces the table keeps this exact text as
// K-ROV.T@@.
std::string original_table() {
  return test::read_bytes(fixtures + "/node/hand_written/K-ROV.TBL");
}
// The same areas in the standard layout and in tag order, as a -sort run writes them.
std::string sorted_table() { return test::read_bytes(fixtures + "/node/hand_written_sorted.tbl"); }

// A fresh copy of the hand-written node.
struct Node {
  // Each Node owns its scratch directory, so every test and every case starts from an untouched
  // copy.
  test::ScratchDir dir;
  Node() { test::copy_tree(fixtures + "/node/hand_written", dir.path()); }
  std::string file(const std::string& name) const { return dir.file(name); }
  std::string read(const std::string& name) const { return test::read_bytes(file(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    test::write_bytes(file(name), bytes);
  }
  void append(const std::string& name, const std::string& bytes) const {
    // Reads the whole file and writes it back with the bytes added, so the file must already
    // exist.
    write(name, read(name) + bytes);
  }
  test::RunResult run(const std::vector<std::string>& args) const {
    return test::run_krov(dir.path(), args);
  }
};

// Entries that differ between two pictures of a tree, by name.
std::vector<std::string> changed_entries(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
  // Collects names whose bytes differ, names present only before, and names present only after. An
  // empty result means the two trees match.
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : before) {
    auto found = after.find(name);
    if (found == after.end() || found->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) changed.push_back(name);
  }
  return changed;
}

// Bytes that are the same on every run of the tests.
std::string garbage(std::size_t size, unsigned seed) {
  // The mt19937 sequence for a seed is fixed by the C++ standard, so a seed gives the same bytes
  // on every platform. Only the low byte of each 32-bit draw is kept.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(StartupE2eTest, SortRunRewritesTheHandWrittenTableInTheStandardLayout) {
  Node node;
  test::RunResult run = node.run({"-sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;

  // A -sort run replaces the table with the sorted layout, keeps the previous table as K-ROV.T@@,
  // leaves no K-ROV.TB@, creates an empty index, and creates the working directories.
  EXPECT_EQ(node.read("K-ROV.TBL"), sorted_table());
  EXPECT_EQ(node.read("K-ROV.T@@"), original_table());
  EXPECT_FALSE(fs::exists(node.file("K-ROV.TB@")));
  EXPECT_TRUE(fs::exists(node.file("K-ROV.BIN")));
  EXPECT_EQ(node.read("K-ROV.BIN"), "");
  for (const char* dir : {"DELAYED", "TICS", "BADTICS", "OUTBOUND", "BINKOUT"}) {
    EXPECT_TRUE(fs::is_directory(node.file(dir))) << dir;
  }

  // This text is shared by stderr and the log. It is a regex, so the dots of the version and the
  // sentence are escaped, and date is spliced in as a pattern.
  const std::string lines = "\n \x04 K-Rov ver 3\\.07\\.NT started " + date +
                            " at 2:5020/100\\.0\n"
                            " \x04 K-Rov Sort: sorting fileareas by tags\\.\n"
                            " \x04 K-Rov finished " + date + "\\.\n";
  EXPECT_TRUE(std::regex_match(run.err, std::regex("\nK-Rov utility ver 3\\.07\\.NT\n" + lines)))
      << run.err;
  // The log holds the same lines with CRLF ends. Only the pattern's newlines are rewritten, which
  // leaves its escapes intact.
  EXPECT_TRUE(std::regex_match(node.read("K-ROV.LOG"),
                               std::regex(std::regex_replace(lines, std::regex("\n"), "\r\n"))))
      << node.read("K-ROV.LOG");

  // The standard layout reads back to itself; the previous table is kept.
  run = node.run({"-sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(node.read("K-ROV.TBL"), sorted_table());
  // The table replaced on the second run was already sorted, so the kept previous table now
  // matches the sorted fixture as well.
  EXPECT_EQ(node.read("K-ROV.T@@"), sorted_table());
}

TEST(StartupE2eTest, EveryRunRewritesTheTableAndOnlyNetmailMakesTheRescanFlag) {
  Node node;
  // A rescan flag is named, but this run must not create it.
  node.append("K-ROV.CTL", "FlagRescanNetmail RESCAN.FLG\r\n");
  test::RunResult run = node.run({"-mgr"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find(" \x04 K-Rov finished "), std::string::npos);
  // Same layout, file order: LINUX stays first without -sort.
  const std::string table = node.read("K-ROV.TBL");
  // The table differs from the input yet has the sorted fixture's size: the same entries in the
  // same layout, left in file order.
  EXPECT_NE(table, original_table());
  EXPECT_LT(table.find("LINUX"), table.find("ASM"));
  EXPECT_EQ(table.size(), sorted_table().size());
  EXPECT_EQ(node.read("K-ROV.T@@"), original_table());
  EXPECT_FALSE(fs::exists(node.file("RESCAN.FLG")));
}

TEST(StartupE2eTest, StartUpFailuresStopTheRunAndChangeNothing) {
  // A K-ROV.BIN of this size makes -toss ask for -index, while -index itself accepts it.
  const std::string bin_33_bytes(33, 'x');
  const std::string warning =
      " ? K-Rov Warning: Indexing areas is needed. Please run first: k-rov -index\n";
  // One entry beyond the 2048 that a table can hold.
  std::string entries_2049;
  for (int i = 0; i < 2049; ++i) entries_2049 += "Path AREAS/A" + std::to_string(i) + "/\r\n";
  const struct {
    const char* what;
    std::function<void(const Node&)> prepare;
    std::vector<std::string> args;
    int status;
    std::string message;
    bool logged;  // the log file is named by then
  } cases[] = {
      {"K-ROV.CTL missing", [](const Node& n) { fs::remove(n.file("K-ROV.CTL")); }, {"-sort"},
       1, " ? K-Rov Error: Cannot read file ./K-ROV.CTL\n", false},
      {"K-ROV.CTL a directory",
       [](const Node& n) {
         // A directory takes the file's name, so the name exists but cannot be read as a file.
         fs::remove(n.file("K-ROV.CTL"));
         fs::create_directory(n.file("K-ROV.CTL"));
       },
       {"-sort"}, 1, " ? K-Rov Error: Cannot read file ./K-ROV.CTL\n", false},
      {"K-ROV.TBL missing", [](const Node& n) { fs::remove(n.file("K-ROV.TBL")); }, {"-sort"},
       1, " ? K-Rov Error: File K-rov.tbl not found or empty.\n", true},
      {"K-ROV.TBL missing is found before the index is opened",
       [](const Node& n) {
         // K-ROV.$BL is present as well, yet the error is still the missing table, not the
         // indexing warning. The table is therefore checked first.
         fs::remove(n.file("K-ROV.TBL"));
         n.write("K-ROV.$BL", "");
       },
       {"-sort"}, 1, " ? K-Rov Error: File K-rov.tbl not found or empty.\n", true},
      {"K-ROV.TBL empty, even with -index",
       [](const Node& n) { n.write("K-ROV.TBL", ""); }, {"-index"}, 1,
       " ? K-Rov Error: File K-rov.tbl not found or empty.\n", true},
      {"K-ROV.$BL present", [](const Node& n) { n.write("K-ROV.$BL", ""); }, {"-scan"}, 1,
       warning, true},
      {"K-ROV.BIN of 33 bytes",
       [&](const Node& n) { n.write("K-ROV.BIN", bin_33_bytes); }, {"-toss"}, 1, warning, true},
      {"K-ROV.BIN can be neither opened nor created",
       [](const Node& n) {
         // A non-empty directory under the index's name can be neither removed as a file nor
         // opened.
         fs::remove(n.file("K-ROV.BIN"));
         fs::create_directory(n.file("K-ROV.BIN"));
         n.write("K-ROV.BIN/IN-THE-WAY", "x");
       },
       {"-sort"}, 1, " ? K-Rov Error: Cannot open file ./K-ROV.BIN\n", true},
      {"2049 entries", [&](const Node& n) { n.write("K-ROV.TBL", entries_2049); }, {"-sort"}, 2,
       " ? K-Rov Error: Too many entries in K-Rov.tbl\n", true},
      {"a working directory under a file",
       [](const Node& n) { n.append("K-ROV.CTL", "OutBOUND K-ROV.CTL/OUT\r\n"); }, {"-sort"}, 5,
       " ? K-Rov Error: Unable to create K-ROV.CTL/OUT/\n", true},
  };
  // Each case starts from a node that has run once. prepare then breaks one thing, and the run
  // must stop with the case's status and message while changing nothing but the log.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node node;
    // A node that has run before: its directories, index and log exist.
    ASSERT_EQ(node.run({"-sort"}).exit_status, 0);
    c.prepare(node);
    // The tree is pictured after prepare, so the broken item is itself part of what must stay
    // unchanged.
    const auto before = test::snapshot_tree(node.dir.path());
    const std::string log_before = node.read("K-ROV.LOG");

    test::RunResult run = node.run(c.args);
    EXPECT_EQ(run.exit_status, c.status);
    ASSERT_GE(run.err.size(), c.message.size());
    // Only the end of stderr is compared, because the banner comes first.
    EXPECT_EQ(run.err.substr(run.err.size() - c.message.size()), c.message) << run.err;
    // The absence of a "finished" line shows the run stopped before its normal end.
    EXPECT_EQ(run.err.find("finished"), std::string::npos);

    auto after = test::snapshot_tree(node.dir.path());
    const std::string log_after = node.read("K-ROV.LOG");
    // The log is put back to its earlier text, so the comparison covers every other entry. Its new
    // text is checked on its own below.
    after["K-ROV.LOG"] = log_before;
    EXPECT_EQ(changed_entries(before, after), std::vector<std::string>{});
    if (c.logged) {
      // The message is logged with CRLF ends. The old log must remain as the prefix, so the run
      // may only append.
      const std::string line = std::regex_replace(c.message, std::regex("\n"), "\r\n");
      ASSERT_GE(log_after.size(), log_before.size() + line.size());
      EXPECT_EQ(log_after.substr(0, log_before.size()), log_before);
      EXPECT_EQ(log_after.substr(log_after.size() - line.size()), line);
    } else {
      // When K-ROV.CTL cannot be read, the log's name is unknown and the log stays as it was.
      EXPECT_EQ(log_after, log_before);
    }
  }
}

TEST(StartupE2eTest, IndexSwitchAcceptsAnIndexThatNeedsRebuilding) {
  // Either file, whether 33 bytes of 'x' as K-ROV.BIN or present at all as K-ROV.$BL, stops other
  // switches but not -index.
  for (const char* file : {"K-ROV.$BL", "K-ROV.BIN"}) {
    SCOPED_TRACE(file);
    Node node;
    node.write(file, std::string(33, 'x'));
    test::RunResult run = node.run({"-index"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find(" \x04 K-Rov finished "), std::string::npos);
  }
}

TEST(StartupE2eTest, TableOfExactlyTheCapacityIsRead) {
  Node node;
  std::string entries;
  // 2048 entries, the most a table may hold; 2049 entries end the run with status 2.
  for (int i = 0; i < 2048; ++i) entries += "Path AREAS/A" + std::to_string(i) + "/\r\n";
  node.write("K-ROV.TBL", entries);
  test::RunResult run = node.run({"-sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string table = node.read("K-ROV.TBL");
  std::size_t count = 0;
  // Each search restarts one byte after the last match, so every entry banner is counted once.
  for (std::size_t at = table.find(" K-Rov Entry "); at != std::string::npos;
       at = table.find(" K-Rov Entry ", at + 1))
    ++count;
  EXPECT_EQ(count, 2048u);
  // A Path ending in '/' is written back with "*.*" added.
  EXPECT_NE(table.find(" Path         AREAS/A2047/*.*\r\n"), std::string::npos);
}

TEST(StartupE2eTest, SecondRunOnAHeldIndexChangesNothing) {
  Node node;
  ASSERT_EQ(node.run({"-sort"}).exit_status, 0);
  const auto before = test::snapshot_tree(node.dir.path());
  const std::string log_before = node.read("K-ROV.LOG");
  {
    // Held as a running K-Rov holds it for the whole of its run.
    platform::File held;
    // Opened for update with writes denied to others, as a running K-Rov holds the index. held
    // closes when this block ends, before the last run.
    ASSERT_TRUE(held.open(krov::test::real_disk(), node.file("K-ROV.BIN"),
                          platform::OpenMode::update, platform::Share::deny_write));
    test::RunResult run = node.run({"-toss", "-scan", "-sort"});
    EXPECT_EQ(run.exit_status, 1);
    // Stderr holds only the banner and the error, so the run stops before it prints its start
    // line.
    EXPECT_EQ(run.err, banner + " ? K-Rov Error: K-rov.bin is in use by another K-Rov run.\n");
  }
  auto after = test::snapshot_tree(node.dir.path());
  // The log gains exactly this CRLF line.
  EXPECT_EQ(after["K-ROV.LOG"],
            log_before + " ? K-Rov Error: K-rov.bin is in use by another K-Rov run.\r\n");
  after["K-ROV.LOG"] = log_before;
  EXPECT_EQ(changed_entries(before, after), std::vector<std::string>{});

  // Once it is free again, runs go on as before.
  EXPECT_EQ(node.run({"-sort"}).exit_status, 0);
}

TEST(StartupE2eTest, LongLinesAndNulBytesLoseNothingFromValidFiles) {
  Node node;
  const std::string nul("\0", 1);
  // The file holds a 10000-character comment, an unknown variable with a 10000-character value,
  // the real settings, and then two NULs followed by text.
  node.write("K-ROV.CTL", "; " + std::string(10000, 'c') + "\r\n" +
                              "Colour " + std::string(10000, 'x') + "\r\n" +
                              node.read("K-ROV.CTL") + nul + nul + "junk after NUL\r\n");
  std::string table = original_table();
  // Inside an entry, between entries, and a NUL hiding the rest of a line.
  table.insert(table.find("Colour"), std::string(10000, 'x') + "\r\n");
  // The NUL hides the rest of its line, so no HIDDEN area may appear in the output.
  table.insert(table.find("Path AREAS/BOOKS"), nul + "Path AREAS/HIDDEN\r\n");
  // Inserted right after "Group B". The NUL hides the text after it, ';' included.
  table.insert(table.find("Group B") + 7, nul + "junk ; not a comment");
  // A long line ending in a bare LF, placed before the ASM entry, whose keyword the fixture writes
  // in upper case.
  table.insert(table.find("PATH AREAS/ASM"), std::string(10000, 'y') + "\n");
  node.write("K-ROV.TBL", table);

  test::RunResult run = node.run({"-sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The unknown variable is still reported despite its long value, and the address line shows that
  // settings past the long lines were read.
  EXPECT_NE(run.err.find(" ? K-Rov warning: Unknown variable Colour\n"), std::string::npos);
  EXPECT_NE(run.err.find(" at 2:5020/100.0\n"), std::string::npos);
  // The output equals the fixture exactly, so nothing was added or lost. The previous table kept
  // is the damaged one, byte for byte.
  EXPECT_EQ(node.read("K-ROV.TBL"), sorted_table());
  EXPECT_EQ(node.read("K-ROV.T@@"), table);
}

TEST(StartupE2eTest, GarbageConfigurationWarnsAndKeepsEveryArea) {
  Node node;
  // 8192 random bytes followed by one line. The warning for Foo shows that reading goes on past
  // the garbage.
  node.write("K-ROV.CTL", garbage(8192, 1) + "\r\nFoo bar\r\n");
  test::RunResult run = node.run({"-sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find(" ? K-Rov warning: Unknown variable Foo\n"), std::string::npos);
  // No ADDRESS line: the default main address.
  EXPECT_NE(run.err.find(" at 9999:9999/9999.9999\n"), std::string::npos);
  const std::string table = node.read("K-ROV.TBL");
  // Every area of the table survives a configuration that gives no address.
  for (const char* line : {" Area         ASM\r\n", " Area         BOOKS\r\n",
                           " Area         LINUX\r\n", " Path         AREAS/BOOKS/*.*"}) {
    EXPECT_NE(table.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(node.read("K-ROV.T@@"), original_table());
}

TEST(StartupE2eTest, GarbageTableIsKeptAsThePreviousTable) {
  Node node;
  const std::string bytes = garbage(8192, 2);
  node.write("K-ROV.TBL", bytes);
  test::RunResult run = node.run({"-sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string table = node.read("K-ROV.TBL");
  // Random bytes yield no entries, so the rewritten table holds no entry banner and ends with the
  // end banner. K-ROV.T@@ keeps the garbage unchanged.
  EXPECT_EQ(table.find(" K-Rov Entry "), std::string::npos);
  ASSERT_GE(table.size(), end_banner.size());
  EXPECT_EQ(table.substr(table.size() - end_banner.size()), end_banner);
  EXPECT_EQ(node.read("K-ROV.T@@"), bytes);
}

TEST(StartupE2eTest, TooLittleDiskSpaceStopsBeforeAnythingIsWritten) {
  // A 64 KiB file system, too small for the run. The test is skipped when one cannot be mounted.
  test::SmallFileSystem disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  test::copy_tree(fixtures + "/node/hand_written", disk.path());
  const auto before = test::snapshot_tree(disk.path());
  test::RunResult run = test::run_krov(disk.path(), {"-sort"});
  // Status 2, with nothing on stderr but the banner and the error, so the space check comes before
  // any other output.
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, banner + " ? K-Rov Error: Not enough disk space.\n");
  auto after = test::snapshot_tree(disk.path());
  // The k-rov entry is dropped from the after picture, so it is not counted as a change. Every
  // other entry must match.
  after.erase("k-rov");
  EXPECT_EQ(changed_entries(before, after), std::vector<std::string>{});
}

}  // namespace
}  // namespace krov
