/*
 * Checks what write_area_table makes of an AreaTable. The tests cover the fixed layout of each
 * entry between banners, normalised and split link lists, upper-cased flags, long values that must
 * stay readable, header and trailing text, and how writing stops when a write fails. Most tests
 * read the written bytes back with read_area_table and often write them again, to show that a
 * table survives unchanged. Tables come from fixtures, from read text, or from entries built with
 * entry_with_path, and lines_of picks written lines by how they begin.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "areas/area_table.h"
#include "platform/file.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Written in full as 2:5020/100.0. Link-list addresses in its net come out as bare node numbers.
const Address main_address{2, 5020, 100, 0};

bool no_directories(const std::string&) { return false; }

// Reads a whole fixture file. A failure to open or read is recorded by EXPECT and returns whatever
// bytes were read, possibly none.
std::string fixture(const std::string& name) {
  platform::File file;
  std::string bytes;
  EXPECT_TRUE(file.open(krov::test::real_disk(), std::string(KROV_FIXTURES) + "/areas/" + name,
                        platform::OpenMode::read, platform::Share::deny_none));
  EXPECT_TRUE(file.read_all(bytes));
  return bytes;
}

// The smallest entry that gets written. It needs a Path, since entries without one are skipped,
// and the main address as AKA, against which its link lists are normalised.
AreaEntry entry_with_path(const std::string& path) {
  AreaEntry entry;
  entry.Path = path;
  entry.AKA = main_address;
  return entry;
}

// Blank-separated node numbers in the main address's net, in the order and
// form a normalised list has.
std::string nodes(int first, int last) {
  // For example, nodes(1000, 1002) gives 1000 1001 1002: four digits per node with one blank
  // between.
  std::string text;
  for (int n = first; n <= last; ++n) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text;
}

// The lines of the written table that begin with `label`.
std::vector<std::string> lines_of(const std::string& bytes, const std::string& label) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    std::string line = bytes.substr(pos, end - pos);
    // An empty label matches every line, which the length checks rely on.
    if (line.compare(0, label.size(), label) == 0) lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

TEST(AreaTableWriter, HandEditedTableGetsTheStandardLayout) {
  // The only path that reading the fixture treats as a directory.
  std::set<std::string> dirs{"/srv/files/linux"};
  AreaTable table;
  ASSERT_EQ(read_area_table(fixture("hand_edited.tbl"), table, main_address,
                            [&](const std::string& p) { return dirs.count(p) > 0; }),
            TableRead::read);
  const std::string expected = fixture("hand_edited_rewritten.tbl");
  EXPECT_EQ(write_area_table(table), expected);

  // Reading the rewritten table and writing it again changes nothing.
  AreaTable again;
  ASSERT_EQ(read_area_table(expected, again, main_address, no_directories), TableRead::read);
  EXPECT_EQ(write_area_table(again), expected);
}

TEST(AreaTableWriter, EntryWithoutAkaLineGetsTheMainAddressInFull) {
  AreaTable table;
  ASSERT_EQ(read_area_table("Path /a/*.*\r\n", table, main_address, no_directories),
            TableRead::read);
  // All 13 fields are written. Values start at the fifteenth character, and an empty field is its
  // keyword alone. The AKA taken from the main address is written with zone and point.
  EXPECT_EQ(write_area_table(table),
            "\r\n============================== K-Rov Entry ==================================\r\n"
            "\r\n"
            " Path         /a/*.*\r\n"
            " Exclude\r\n"
            " Area\r\n"
            " AKA          2:5020/100.0\r\n"
            " Uplinks\r\n"
            " Downlinks\r\n"
            " Group\r\n"
            " Comment\r\n"
            " Template\r\n"
            " Semaphore\r\n"
            " Exec\r\n"
            " Notify\r\n"
            " Flags\r\n"
            "\r\n============================== EOF K-Rov.tbl "
            "==================================\r\n\r\n");
}

TEST(AreaTableWriter, NormalisesLinkListsAndUpperCasesFlagsInMemoryToo) {
  AreaTable table;
  AreaEntry& e = table.entries.emplace_back(entry_with_path("/a/*.*"));
  e.Downlinks = "7 2:5020/3 7 x";
  e.Uplinks = "2:5020/1.0";
  e.Flags = "+b -k";
  // Writing changes the entry itself. The duplicate 7 and the unreadable x drop out, addresses in
  // the AKA's net shrink to sorted node numbers, and each list gains a leading blank.
  std::string bytes = write_area_table(table);
  EXPECT_EQ(e.Downlinks, " 3 7");
  EXPECT_EQ(e.Uplinks, " 1");
  EXPECT_EQ(e.Flags, "+B -K");
  EXPECT_EQ(lines_of(bytes, " Downlinks"), std::vector<std::string>{" Downlinks    3 7"});
  EXPECT_EQ(lines_of(bytes, " Flags"), std::vector<std::string>{" Flags        +B -K"});
}

TEST(AreaTableWriter, LinkListSplitsByItsLength) {
  struct Case {
    std::string list;  // normalised, without its leading blank
    std::string first;
    std::string second;
  };
  // Four-digit nodes put a blank at every fifth position (4, 9, ...).
  const Case cases[] = {
      // 150 characters: split at the first blank at or after 73, which is 74.
      {nodes(1000, 1028) + " 10000", nodes(1000, 1014), nodes(1015, 1028) + " 10000"},
      // 100 characters: at or after 58, which is 59.
      {nodes(1000, 1018) + " 10000", nodes(1000, 1011), nodes(1012, 1018) + " 10000"},
      // 60 characters, no blank at or after 58: one line.
      {nodes(1000, 1010) + " 10000", nodes(1000, 1010) + " 10000", ""},
      // 59 characters: one line.
      {nodes(1000, 1011), nodes(1000, 1011), ""},
  };
  for (const Case& c : cases) {
    AreaTable table;
    AreaEntry& e = table.entries.emplace_back(entry_with_path("/a/*.*"));
    e.Downlinks = " " + c.list;
    e.Downlinks_comment = " first line only";
    e.Uplinks = " " + c.list;
    std::string bytes = write_area_table(table);

    // The comment follows only the first line, two blanks after the list. A continuation line
    // repeats the keyword and has no comment.
    std::vector<std::string> down{" Downlinks    " + c.first + "  ; first line only"};
    std::vector<std::string> up{" Uplinks      " + c.first};
    if (!c.second.empty()) {
      down.push_back(" Downlinks    " + c.second);
      up.push_back(" Uplinks      " + c.second);
    }
    EXPECT_EQ(lines_of(bytes, " Downlinks"), down) << c.list.size();
    EXPECT_EQ(lines_of(bytes, " Uplinks"), up) << c.list.size();

    AreaTable again;
    ASSERT_EQ(read_area_table(bytes, again, main_address, no_directories), TableRead::read);
    // Reading joins the two lines back into one list with its leading blank.
    EXPECT_EQ(again.entries[0].Downlinks, " " + c.list);
  }
}

TEST(AreaTableWriter, LongLinkListsAreNeverCut) {
  // 600 addresses: far more than the 499 characters and the two lines of
  // 498 characters that the classic layout has room for.
  std::string list;
  // Each address lies in a net of its own, so the normalised list stays far longer than one line.
  for (int n = 0; n < 600; ++n) list += " 1:" + std::to_string(100 + n) + "/" + std::to_string(n);
  AreaTable table;
  AreaEntry& e = table.entries.emplace_back(entry_with_path("/a/*.*"));
  e.Downlinks = list;
  std::string bytes = write_area_table(table);
  std::string normalised = *e.Downlinks;
  EXPECT_EQ(normalised, normalise_address_list(list, main_address));
  EXPECT_GT(normalised.size(), 5000u);
  // Each written line must fit into one 498-character piece of the reader. Otherwise the reader
  // would cut it and read the rest as a line of its own.
  for (const std::string& line : lines_of(bytes, "")) EXPECT_LE(line.size(), 498u);

  AreaTable again;
  ASSERT_EQ(read_area_table(bytes, again, main_address, no_directories), TableRead::read);
  EXPECT_EQ(again.entries[0].Downlinks, normalised);
  // Writing again gives the same bytes, so the split is stable.
  EXPECT_EQ(write_area_table(again), bytes);
}

// Values that only just fit the reader's line keep it when written; none
// spills over into a line of its own.
TEST(AreaTableWriter, LongValuesReadBackWhole) {
  // This is 489 characters, which are read whole after Path and a blank. With the 14-character
  // keyword column the written line would need 503 characters, so the checks below can hold only
  // if the writer narrows that gap.
  const std::string path = "/srv/" + std::string(480, 'p') + "/*.*";
  // 484 characters; with its comment, the line as read is 493 characters.
  const std::string exec = "echo " + std::string(479, 'x');
  // 500 characters that begin like a Path line. After Desc and a blank the line is 505 characters,
  // so the reader cuts it after 498 and drops the last seven c as a line with no keyword, leaving
  // two entries.
  const std::string too_long = "Path /elsewhere/*.* " + std::string(480, 'c');
  const std::string text = "Path " + path + "\r\nExec " + exec + ";why\r\nDesc " + too_long +
                           "\r\nPath /b/*.*\r\n";
  AreaTable table;
  ASSERT_EQ(read_area_table(text, table, main_address, no_directories), TableRead::read);
  ASSERT_EQ(table.in_use().size(), 2u);
  const std::string bytes = write_area_table(table);
  for (const std::string& line : lines_of(bytes, "")) EXPECT_LE(line.size(), 498u);

  AreaTable again;
  ASSERT_EQ(read_area_table(bytes, again, main_address, no_directories), TableRead::read);
  ASSERT_EQ(again.in_use().size(), 2u);
  EXPECT_EQ(again.entries[0].Path, path);
  EXPECT_EQ(again.entries[0].Exec, exec);
  EXPECT_EQ(again.entries[0].Exec_comment, "why");
  // "Comment " is longer than "Desc ": the end of the value is cut, and
  // none of it reads as a keyword.
  EXPECT_EQ(again.entries[0].Comment, too_long.substr(0, 498 - 8));
  EXPECT_EQ(again.entries[1].Path, "/b/*.*");
  EXPECT_EQ(write_area_table(again), bytes);
}

TEST(AreaTableWriter, SkipsEntriesWithoutPath) {
  AreaTable table;
  // The trailing blanks of the header are not written, as the expected start shows.
  table.header_text = "\r\n; head  ";
  table.entries.emplace_back(entry_with_path("/a/*.*")).trailing_text = "\r\n; after a";
  table.entries.emplace_back();
  table.entries.emplace_back(entry_with_path("/c/*.*"));
  std::string bytes = write_area_table(table);
  EXPECT_EQ(bytes.substr(0, 10), "\r\n; head\r\n");
  EXPECT_EQ(lines_of(bytes, " Path"),
            (std::vector<std::string>{" Path         /a/*.*", " Path         /c/*.*"}));
  // The trailing text comes after the Flags line and is followed by a blank line before the next
  // banner.
  EXPECT_NE(bytes.find(" Flags\r\n\r\n; after a\r\n\r\n====="), std::string::npos);
}

TEST(AreaTableWriter, StopsAtTheFirstIncompleteWrite) {
  AreaTable table;
  table.header_text = "\r\n; head";
  table.entries.push_back(entry_with_path("/a/*.*"));
  table.entries.push_back(entry_with_path("/b/*.*"));
  // The bytes of a write with no failure, against which each partial result is compared.
  const std::string whole = write_area_table(table);

  // Each write in turn comes out short: the writer reports it and writes
  // nothing after it.
  for (int failing = 0;; ++failing) {
    std::string written;
    int writes = 0;
    // The callback fails on its failing-th call and keeps everything that was handed over before
    // it.
    bool complete = write_area_table(table, [&](std::string_view bytes) {
      if (writes++ == failing) return false;
      written += bytes;
      return true;
    });
    // Once failing is past the last write, nothing fails and the full bytes come out.
    if (complete) {
      EXPECT_EQ(written, whole);
      EXPECT_GT(failing, 20);  // banners, 2 x 13 lines, header
      break;
    }
    // No write is tried after the failing one, and what got through is a proper prefix of the full
    // table.
    EXPECT_EQ(writes, failing + 1);
    EXPECT_EQ(whole.compare(0, written.size(), written), 0);
    EXPECT_LT(written.size(), whole.size());
  }
}

TEST(AreaTableWriter, WritesToAFileAndReportsAFullDisk) {
  AreaTable table;
  table.entries.push_back(entry_with_path("/a/*.*"));
  test::ScratchDir dir;
  platform::File file;
  ASSERT_TRUE(file.open(krov::test::real_disk(), dir.dir() + "K-ROV.TB@", platform::OpenMode::write,
                        platform::Share::deny_write));
  EXPECT_TRUE(write_area_table(table, file));
  file.close();
  EXPECT_EQ(dir.read_file("K-ROV.TB@"), write_area_table(table));

  platform::File full;
  // Writes to /dev/full fail for lack of space, so the file overload must report failure. Systems
  // without that device skip the check.
  if (!full.open(krov::test::real_disk(), "/dev/full", platform::OpenMode::update,
                 platform::Share::deny_none)) {
    GTEST_SKIP() << "no /dev/full here";
  }
  EXPECT_FALSE(write_area_table(table, full));
}

}  // namespace
}  // namespace krov
