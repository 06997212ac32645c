/*
 * Feeds text, and once an open file, to read_area_table and checks the AreaTable it fills. The
 * tests cover which keywords and synonyms set which AreaEntry fields, how Path values are
 * completed, and where comment lines and comments after values end up. They also cover how the AKA
 * affects link lists and the limits on entry count and line length. Most tests go through
 * read_text, which reads a string with a chosen directory test and expects success. Some write the
 * result with write_area_table and read it again to show that nothing is lost.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "areas/area_table.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Written as 2:5020/100.0. Entries without an accepted AKA line get it, and link-list numbers read
// before any AKA line are read against it.
const Address main_address{2, 5020, 100, 0};

// Directory test that says no to every path. With it, only a Path value that ends in a slash and
// does not start with @ gets *.* appended.
bool no_directories(const std::string&) { return false; }

// Uses EXPECT rather than ASSERT, so a failed read is reported and the table is still returned for
// the caller's own checks.
AreaTable read_text(const std::string& text, const DirectoryTest& is_directory = no_directories) {
  AreaTable table;
  EXPECT_EQ(read_area_table(text, table, main_address, is_directory), TableRead::read);
  return table;
}

TEST(AreaTableReader, FieldsSynonymsAndCommentsOfHandEditedEntry) {
  // Keywords match in any letter case, and a tab separates a keyword from its value just as a
  // blank does. Entry, desc and ECHOTAG fill Path, Comment and Area.
  AreaTable table = read_text(
      "Entry\t/srv/books/*.*\t; books\r\n"
      "desc Books and texts\r\n"
      "ECHOTAG BOOKS ;\r\n"
      "Exclude\r\n"
      "Flags +b ; lower case kept until written\r\n"
      "Group\xb3G\r\n");
  ASSERT_EQ(table.entries.size(), 1u);
  const AreaEntry& e = table.entries[0];
  EXPECT_EQ(e.Path, "/srv/books/*.*");
  // A comment keeps the text after the semicolon as it is, leading blank included. A line with no
  // semicolon leaves its comment field nullopt rather than empty.
  EXPECT_EQ(e.Path_comment, " books");
  EXPECT_EQ(e.Comment, "Books and texts");
  EXPECT_EQ(e.Comment_comment, std::nullopt);
  EXPECT_EQ(e.Area, "BOOKS");
  EXPECT_EQ(e.Area_comment, "");  // a lone ';' is a comment
  EXPECT_EQ(e.Exclude, "");       // an empty value is an empty text
  // A field whose keyword never appears stays nullopt. Exclude is different: its line had no
  // value, so it holds an empty text.
  EXPECT_EQ(e.Notify, std::nullopt);
  EXPECT_EQ(e.Flags, "+b");
  EXPECT_EQ(e.Flags_comment, " lower case kept until written");
  EXPECT_EQ(e.Group, "G");
  EXPECT_EQ(e.AKA, main_address);
}

TEST(AreaTableReader, KeywordsMatchByTheirStart) {
  struct Case {
    const char* line;
    // Pointer to the AreaEntry member that the case checks, applied with .* below.
    AreaText AreaEntry::*field;
    const char* value;
  };
  // The value starts right after the keyword's letters, so the rest of a longer word becomes part
  // of it. Executable matches Exec and leaves utable run.sh, and Tagline shows Tag to be one more
  // keyword for Area.
  const Case cases[] = {
      {"Executable run.sh", &AreaEntry::Exec, "utable run.sh"},
      {"Tagline T", &AreaEntry::Area, "line T"},
      {"Areas X", &AreaEntry::Area, "s X"},
      {"Description Long", &AreaEntry::Comment, "ription Long"},
      {"TEMPLATES t.txt", &AreaEntry::Template, "S t.txt"},
      {"Notifyfile n.txt", &AreaEntry::Notify, "file n.txt"},
  };
  for (const Case& c : cases) {
    // Each case gets a table of its own, with one entry started by a Path line.
    AreaTable table = read_text(std::string("Path /a/*.*\n") + c.line + "\n");
    ASSERT_EQ(table.entries.size(), 1u) << c.line;
    EXPECT_EQ(table.entries[0].*c.field, c.value) << c.line;
  }
}

TEST(AreaTableReader, PathValueRules) {
  // The paths the stub calls directories. The set includes a mask and an @ value to show that
  // neither is completed even so.
  std::set<std::string> dirs{"/srv/dir", "/srv/*.zip", "@/srv/dir"};
  auto is_dir = [&](const std::string& p) { return dirs.count(p) > 0; };
  struct Case {
    const char* value;
    const char* stored;
  };
  const Case cases[] = {
      {"/srv/files/books/", "/srv/files/books/*.*"},
      {"/srv/dir", "/srv/dir/*.*"},
      {"/srv/nodir", "/srv/nodir"},
      {"/srv/*.zip", "/srv/*.zip"},  // masks are never tested as directories
      {"@/srv/dir", "@/srv/dir"},
      {"@/srv/list/", "@/srv/list/"},
  };
  for (const Case& c : cases) {
    // Path and Entry must store the same value.
    for (const char* keyword : {"Path ", "Entry "}) {
      AreaTable table = read_text(std::string(keyword) + c.value + "\n", is_dir);
      ASSERT_EQ(table.entries.size(), 1u) << keyword << c.value;
      EXPECT_EQ(table.entries[0].Path, c.stored) << keyword << c.value;
    }
  }
}

TEST(AreaTableReader, StartLinesAndWhatComesBeforeThem) {
  // These are all lines before the first entry. Comment lines go to header_text, each preceded by
  // CR LF. The Area line is dropped together with its comment. Path and Entry with no value, and
  // Pathname, start no entry.
  AreaTable table = read_text(
      "; header one\r\n"
      "Area LOST ; dropped with the line\r\n"
      "Path\r\n"
      "Entry\r\n"
      "Pathname /x\r\n"
      ";header two\r\n"
      "Path /a/*.*\r\n"
      "Area A\r\n");
  EXPECT_EQ(table.header_text, "\r\n; header one\r\n;header two");
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].Path, "/a/*.*");
  EXPECT_EQ(table.entries[0].Area, "A");
}

TEST(AreaTableReader, UnknownLinesLeaveOnlyTheirCommentsInTheTrailingText) {
  // Colour and Shape are no keywords, so their values vanish. The comment of Colour and the
  // indented comment line are still kept in the trailing text of the entry in force, each as a new
  // CR LF line starting at its semicolon.
  AreaTable table = read_text(
      "Path /a/*.*\n"
      "Colour blue ; kept\n"
      "Shape round\n"
      "  ;  indented comment\n"
      "Path /b/*.*\n");
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0].trailing_text, "\r\n; kept\r\n;  indented comment");
  // The second entry had no lines after its start, so its trailing text is empty. Nothing came
  // before the first Path, so the header is empty too.
  EXPECT_EQ(table.entries[1].trailing_text, "");
  EXPECT_EQ(table.header_text, "");
}

TEST(AreaTableReader, EmptyEntryLineEndsTheEntryAndDropsLinesUntilTheNextStart) {
  // Entry with no value closes the first entry. The Area line after it is dropped, while the
  // comment line waits and becomes the trailing text of the next entry.
  AreaTable table = read_text(
      "Path /a/*.*\n"
      "Area A\n"
      "Entry\n"
      "Area NOWHERE\n"
      "; waits for the next entry\n"
      "Path /b/*.*\n"
      "Area B\n");
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0].Area, "A");
  EXPECT_EQ(table.entries[1].Path, "/b/*.*");
  EXPECT_EQ(table.entries[1].Area, "B");
  EXPECT_EQ(table.entries[1].trailing_text, "\r\n; waits for the next entry");
}

TEST(AreaTableReader, AkaRuleAndLinkListsCompletedFromTheAkaInForce) {
  // Entry a has two Downlinks lines around its AKA and two Uplinks lines that name no address.
  // Entry b has an AKA that is refused because of its trailing x, and entry c has no AKA line.
  AreaTable table = read_text(
      "Path /a/*.*\n"
      "Downlinks 7 ; before the AKA\n"
      "AKA 2:5030/1 ; own\n"
      "Downlinks 7 2:5030/3\n"
      "Uplinks\n"
      "Uplinks ; only a comment\n"
      "Path /b/*.*\n"
      "AKA 2:5020/1x\n"
      "Uplinks 7\n"
      "Path /c/*.*\n");
  ASSERT_EQ(table.entries.size(), 3u);
  const AreaEntry& a = table.entries[0];
  EXPECT_EQ(a.AKA, (Address{2, 5030, 1, 0}));
  EXPECT_EQ(a.AKA_comment, " own");
  // The first 7 was read with the main address: 2:5020/7, not 2:5030/7.
  EXPECT_EQ(a.Downlinks, " 5020/7 3 7");
  // Both Downlinks lines join into one sorted list, and the comment of the first line stays with
  // it.
  EXPECT_EQ(a.Downlinks_comment, " before the AKA");
  // Neither Uplinks line names an address, so the list stays nullopt, while the comment of the
  // second line is still kept.
  EXPECT_EQ(a.Uplinks, std::nullopt);
  EXPECT_EQ(a.Uplinks_comment, " only a comment");
  EXPECT_EQ(table.entries[1].AKA, main_address);  // refused AKA
  EXPECT_EQ(table.entries[1].Uplinks, " 7");
  EXPECT_EQ(table.entries[2].AKA, main_address);  // no AKA line

  // The written line pads the joined list out to a column before the comment.
  std::string bytes = write_area_table(table);
  EXPECT_NE(bytes.find(" Downlinks    5020/7 3 7                      ; before the AKA\r\n"),
            std::string::npos);
}

TEST(AreaTableReader, EmptySemaphoreNamesNoFileButKeepsItsComment) {
  // The second Semaphore line has no value, so the first value stays and only the comment comes
  // from the second line.
  AreaTable table = read_text(
      "Path /a/*.*\n"
      "Semaphore /flags/a.sem\n"
      "Semaphore ; comment of an empty line\n");
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].Semaphore, "/flags/a.sem");
  EXPECT_EQ(table.entries[0].Semaphore_comment, " comment of an empty line");
}

std::string entries_text(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "Path /area" + std::to_string(i) + "/*.*\r\n";
  return text;
}

TEST(AreaTableReader, HoldsAtMost2048Entries) {
  // 2048 entries are read in full, and a comment after the last one still joins its trailing text.
  // A 2049th Path line makes the read fail with too_many_entries.
  AreaTable full;
  EXPECT_EQ(read_area_table(entries_text(2048) + "; after the last\r\n", full, main_address,
                            no_directories),
            TableRead::read);
  ASSERT_EQ(full.entries.size(), 2048u);
  EXPECT_EQ(full.entries.back().Path, "/area2047/*.*");
  EXPECT_EQ(full.entries.back().trailing_text, "\r\n; after the last");

  AreaTable over;
  EXPECT_EQ(read_area_table(entries_text(2049), over, main_address, no_directories),
            TableRead::too_many_entries);
}

TEST(AreaTableReader, LongLinesAreReadInPiecesOf498Characters) {
  // The first piece ends right before "Area", which then starts a line.
  std::string comment_line = "Comment " + std::string(490, 'c');
  // Comment plus its blank is 8 characters, so with 490 more the piece holds exactly 498 and Area
  // TAG begins the next piece.
  AreaTable table = read_text("Path /a/*.*\n" + comment_line + "Area TAG\n");
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].Comment, std::string(490, 'c'));
  EXPECT_EQ(table.entries[0].Area, "TAG");

  // One character less and the piece ends inside the tag line.
  table = read_text("Path /a/*.*\nComment " + std::string(489, 'c') + "Area TAG\n");
  // With 489 the piece takes the A as its 498th character. The rest, rea TAG, starts with no
  // keyword and is dropped.
  EXPECT_EQ(table.entries[0].Comment, std::string(489, 'c') + "A");
  EXPECT_EQ(table.entries[0].Area, std::nullopt);
}

TEST(AreaTableReader, LineEndsAtCrLfOrNul) {
  // A bare CR ends a line, so junk stands alone and changes nothing. The NUL ends the Area line,
  // so CD and its comment are not part of it, and the last line ends with a bare CR.
  std::string text = "Path /a/*.*\rjunk\nArea AB";
  text += '\0';
  text += "CD ; hidden\r\nGroup G\r";
  AreaTable table = read_text(text);
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].Path, "/a/*.*");
  EXPECT_EQ(table.entries[0].Area, "AB");
  EXPECT_EQ(table.entries[0].Area_comment, std::nullopt);
  EXPECT_EQ(table.entries[0].Group, "G");
}

TEST(AreaTableReader, GarbageHugeLinesAndNulsAreReadSafely) {
  // Fixed seed, so every run gets the same bytes.
  std::mt19937 random(2048);
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage += static_cast<char>(random() % 256);
  // Around one entry sit random bytes, a 10000-character line with no keyword, a 10000-digit
  // Downlinks value, a run of NULs and an Area value of 10000 semicolons. Each of these is longer
  // than one 498-character piece.
  std::string text = garbage + "\nPath /a/*.*\n" + std::string(10000, 'x') + "\n" +
                     "Downlinks " + std::string(10000, '7') + "\n" + std::string(5000, '\0') +
                     "Area " + std::string(10000, ';') + "\n" + garbage;
  AreaTable table;
  ASSERT_EQ(read_area_table(text, table, main_address, no_directories), TableRead::read);
  ASSERT_FALSE(table.entries.empty());
  for (const AreaEntry& e : table.entries) {
    ASSERT_TRUE(e.Path && !e.Path->empty());
    // The length 4 puts the NUL into the set. A view built from the literal alone would stop
    // before it.
    EXPECT_EQ(e.Path->find_first_of(std::string_view("\r\n\t\0", 4)), std::string::npos);
  }
  // What was read can be written and read again.
  std::string bytes = write_area_table(table);
  AreaTable again;
  EXPECT_EQ(read_area_table(bytes, again, main_address, no_directories), TableRead::read);
  EXPECT_EQ(again.entries.size(), table.entries.size());
}

TEST(AreaTableReader, ReadsAnOpenFileAndTestsDirectoriesOnDisk) {
  test::ScratchDir dir;
  // Only books is made, so the first Path gets completed, while the second names nothing on disk
  // and is kept as written.
  ASSERT_TRUE(krov::test::real_disk().make_dir(dir.dir() + "books"));
  dir.write_file("K-ROV.TBL", "Path " + dir.dir() + "books\r\nPath " + dir.dir() +
                                  "missing\r\n");
  platform::File file;
  ASSERT_TRUE(file.open(krov::test::real_disk(), dir.dir() + "K-ROV.TBL", platform::OpenMode::read,
                        platform::Share::deny_none));
  AreaTable table;
  ASSERT_EQ(read_area_table(krov::test::real_disk(), file, table, main_address), TableRead::read);
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0].Path, dir.dir() + "books/*.*");
  EXPECT_EQ(table.entries[1].Path, dir.dir() + "missing");
}

}  // namespace
}  // namespace krov
