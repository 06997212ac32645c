// Whole -Index runs of the real binary on a node directory: the index it
// rebuilds, record by record and byte by byte, the file lists it rewrites,
// what it says, and what becomes of K-ROV.$BL.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/file_index.h"
#include "areas/index_record.h"
#include "core/crc32.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::hours kLongAgo(24 * 400);

const std::string warning =
    " ? K-Rov Warning: Indexing areas is needed. Please run first: k-rov -index\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

const std::string ctl_lines =
    "ADDRESS 2:5020/100\r\n"
    "LogName K-ROV.LOG\r\n"
    "DefaultExclude *.EXE\r\n";
const std::string filelist_lines =
    "FileList FILES.BBS\r\n"
    "FileListFormat ~12N ~S ~D\r\n";

// Six areas: a "+K" area with an Exclude and a file list; one of three
// masks, two of which reach the same file; one without downlinks; one
// made by a path list file; an untagged one whose directory is missing;
// and one whose path list file is missing.
const std::string table =
    "Path AREAS/BOOKS/\r\nArea BOOKS\r\nExclude *.BAK\r\nFlags +K\r\nDownlinks 2:5020/7\r\n"
    "Path AREAS/LINUX/*.ZIP AREAS/LINUX/*.TXT AREAS/LINUX/X.*\r\nArea LINUX\r\n"
    "Downlinks 2:5020/7\r\n"
    "Path AREAS/LOCAL/\r\nArea LOCAL\r\n"
    "Path @PATHS.LST\r\nArea LISTED\r\nDownlinks 7\r\n"
    "Path AREAS/GONE/\r\nDownlinks 2:5020/7\r\n"
    "Path @NOLIST.LST\r\nArea NOLIST\r\nDownlinks 7\r\n";

const std::string books_list =
    "; Books of the node\r\n"
    "A.ZIP        99999  01-01-99  A fine tool\r\n"
    "B.TXT   3D notes\r\n"
    "GONE.ZIP Lost and not found\r\n";
// Sizes from the directory (b.txt found in another letter case, GONE.ZIP
// missing), descriptions and comments kept.
const std::string books_list_refreshed =
    "; Books of the node\r\n"
    "A.ZIP               5 A fine tool\r\n"
    "B.TXT               6 3D notes\r\n"
    "GONE.ZIP            0 Lost and not found\r\n";
const std::string local_list = "L.ZIP 1 Local file\r\n";
const std::string local_list_refreshed = "L.ZIP               5 Local file\r\n";

std::string index_bytes(const std::vector<IndexRecord>& records) {
  std::string bytes;
  for (const IndexRecord& record : records) {
    unsigned char raw[kIndexRecordSize];
    write_index_record(record, raw);
    bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  return bytes;
}

class IndexNode {
 public:
  explicit IndexNode(bool filelists = true) {
    write("K-ROV.CTL", ctl_lines + (filelists ? filelist_lines : ""));
    write("K-ROV.TBL", table);
    write("AREAS/BOOKS/A.ZIP", "alpha");
    write("AREAS/BOOKS/b.txt", "bravo!");
    write("AREAS/BOOKS/C.BAK", "excluded by the area");
    write("AREAS/BOOKS/D.EXE", "excluded everywhere");
    write("AREAS/BOOKS/FILES.BBS", books_list);
    write("AREAS/LINUX/X.ZIP", "x");
    write("AREAS/LINUX/Y.TXT", "yy");
    write("AREAS/LINUX/Z.DOC", "matched by no mask");
    write("AREAS/LOCAL/L.ZIP", "local");
    write("AREAS/LOCAL/FILES.BBS", local_list);
    write("PATHS.LST", "AREAS/P1/*.*\r\nAREAS/P2/*.ZIP\r\n");
    write("AREAS/P1/P.ARJ", "p");
    write("AREAS/P2/Q.ZIP", "q");
    write("AREAS/P2/R.TXT", "not a zip");
    // Files from long ago, so that a list rewritten by the run shows a new
    // date in its record.
    for (const auto& entry : fs::recursive_directory_iterator(file("AREAS"))) {
      if (entry.is_regular_file())
        fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - kLongAgo);
    }
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return test::read_bytes(file(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(file(name)).parent_path());
    test::write_bytes(file(name), bytes);
  }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }
  test::RunResult run(const std::vector<std::string>& args,
                      const test::RunOptions& options = {}) const {
    return test::run_krov(dir_.path(), args, options);
  }

  // The record a rebuild owes the file as it now lies on the disk.
  IndexRecord record_of(const std::string& path, bool content_crc) const {
    const auto info = krov::test::real_disk().stat_path(file(path));
    EXPECT_TRUE(info) << path;
    const platform::DosDateTime stamp = platform::to_dos_time(info ? info->mtime : 0);
    IndexRecord record;
    record.name_key = index_name_key(path);
    record.file_time = stamp.time;
    record.file_date = stamp.date;
    record.content_crc = content_crc ? crc32_string(read(path)) : 0;
    return record;
  }

  // The index this node's areas call for, in the order of the areas, their
  // masks and the names in each directory.
  std::string expected_index() const {
    const std::vector<IndexRecord> records = {
        record_of("AREAS/BOOKS/A.ZIP", true),     record_of("AREAS/BOOKS/b.txt", true),
        record_of("AREAS/BOOKS/FILES.BBS", true), record_of("AREAS/LINUX/X.ZIP", false),
        record_of("AREAS/LINUX/Y.TXT", false),    record_of("AREAS/LINUX/X.ZIP", false),
        record_of("AREAS/P1/P.ARJ", false),       record_of("AREAS/P2/Q.ZIP", false),
    };
    return index_bytes(records);
  }

 private:
  test::ScratchDir dir_;
};

std::string announced(const std::string& tag) {
  return "\r   Indexing area " + tag + std::string(60 - tag.size(), ' ') + "\r";
}

TEST(ReindexE2eTest, RebuildsADamagedIndexAndRefreshesTheFileLists) {
  // A waiting file (saved TIC 0x1234, no date) and a file long gone.
  IndexRecord waiting;
  waiting.name_key = index_name_key("AREAS/BOOKS/A.ZIP");
  waiting.tic_number = 0x1234;
  IndexRecord gone;
  gone.name_key = index_name_key("AREAS/BOOKS/OLD.ZIP");
  gone.file_date = 0x5021;
  const struct {
    const char* what;
    std::string bin;
    bool marker;
  } cases[] = {
      {"K-ROV.BIN of 33 bytes and K-ROV.$BL", std::string(33, 'x'), true},
      {"an index with a waiting file", index_bytes({waiting, gone}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexNode node;
    node.write("K-ROV.BIN", c.bin);
    if (c.marker) node.write("K-ROV.$BL", "");

    test::RunResult run = node.run({"-Index"});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    EXPECT_EQ(node.read("K-ROV.BIN"), node.expected_index());
    EXPECT_FALSE(node.exists("K-ROV.$BL"));
    EXPECT_EQ(node.read("AREAS/BOOKS/FILES.BBS"), books_list_refreshed);
    EXPECT_EQ(node.read("AREAS/LOCAL/FILES.BBS"), local_list_refreshed);
    for (const char* list : {"AREAS/BOOKS/FILES.BB~", "AREAS/LOCAL/FILES.BB~",
                             "AREAS/LINUX/FILES.BBS", "AREAS/P1/FILES.BBS", "FILES.BBS"}) {
      EXPECT_FALSE(node.exists(list)) << list;
    }

    const std::string summary = " \x04 K-Rov Index: 8 file(s) indexed in 6 area(s).\n";
    EXPECT_TRUE(contains(run.err, summary)) << run.err;
    const std::string log = node.read("K-ROV.LOG");
    EXPECT_EQ(count_of(log, " \x04 K-Rov Index: 8 file(s) indexed in 6 area(s).\r\n"), 1u)
        << log;
    EXPECT_FALSE(contains(log, "Indexing area"));
    EXPECT_FALSE(contains(log, " ? ")) << log;
    // Every tagged area is announced on the console, before the summary.
    for (const char* tag : {"BOOKS", "LINUX", "LOCAL", "LISTED", "NOLIST"}) {
      EXPECT_EQ(count_of(run.err, announced(tag)), 1u) << tag;
      EXPECT_LT(run.err.find(announced(tag)), run.err.find(summary)) << tag;
    }
    EXPECT_EQ(count_of(run.err, "Indexing area"), 5u);

    // The next run needs no -Index and keeps the rebuilt index.
    const std::string rebuilt = node.read("K-ROV.BIN");
    run = node.run({"-sort"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, warning));
    EXPECT_EQ(node.read("K-ROV.BIN"), rebuilt);
  }
}

TEST(ReindexE2eTest, WithoutFileListsTheListsStayAsTheyAre) {
  IndexNode node(false);
  node.write("K-ROV.$BL", "");
  test::RunResult run = node.run({"-index"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(node.read("AREAS/BOOKS/FILES.BBS"), books_list);
  EXPECT_EQ(node.read("AREAS/LOCAL/FILES.BBS"), local_list);
  EXPECT_EQ(node.read("K-ROV.BIN"), node.expected_index());
  EXPECT_FALSE(node.exists("K-ROV.$BL"));
}

TEST(ReindexE2eTest, EmptyIndexWhenNoAreaHasDownlinks) {
  IndexNode node;
  node.write("K-ROV.TBL", "Path AREAS/BOOKS/\r\nArea BOOKS\r\n; no downlinks\r\n");
  node.write("K-ROV.BIN", std::string(48, 'x'));
  test::RunResult run = node.run({"-index"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(node.read("K-ROV.BIN"), "");
  EXPECT_TRUE(contains(run.err, " \x04 K-Rov Index: 0 file(s) indexed in 1 area(s).\n"));
  EXPECT_EQ(node.read("AREAS/BOOKS/FILES.BBS"), books_list_refreshed);
}

TEST(ReindexE2eTest, IndexThatCannotBeWrittenIsLeftEmptyAndMarked) {
  // 4000 files give an index of 64000 bytes, more than the file size limit
  // of the run (40 blocks of 512 or 1024 bytes); the log, the lists and
  // the table stay well below it.
  IndexNode node;
  for (int i = 0; i < 4000; ++i) node.write("AREAS/LINUX/F" + std::to_string(i) + ".TXT", "");
  ASSERT_EQ(node.run({"-index"}).exit_status, 0);
  ASSERT_EQ(node.read("K-ROV.BIN").size(), 4008u * kIndexRecordSize);

  test::RunOptions limited;
  limited.file_size_blocks = 40;
  test::RunResult run = node.run({"-index"}, limited);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, " ? K-Rov Error: Cannot write file ./K-ROV.BIN\n")) << run.err;
  EXPECT_FALSE(contains(run.err, "K-Rov Index:")) << run.err;
  EXPECT_EQ(node.read("K-ROV.BIN"), "");
  EXPECT_TRUE(node.exists("K-ROV.$BL"));

  run = node.run({"-sort"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(contains(run.err, warning)) << run.err;

  run = node.run({"-index"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, " \x04 K-Rov Index: 4008 file(s) indexed in 6 area(s).\n"));
  EXPECT_FALSE(node.exists("K-ROV.$BL"));
}

TEST(ReindexE2eTest, MarkerThatCannotBeDeletedIsReportedAndStillStopsTheNextRun) {
  IndexNode node;
  // A directory with a file in it: no file deletion removes it.
  node.write("K-ROV.$BL/IN-THE-WAY", "x");
  test::RunResult run = node.run({"-index"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, " ? K-Rov Error: Cannot delete file ./K-ROV.$BL\n")) << run.err;
  EXPECT_EQ(node.read("K-ROV.BIN"), node.expected_index());

  run = node.run({"-sort"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(contains(run.err, warning)) << run.err;
}

}  // namespace
}  // namespace krov
