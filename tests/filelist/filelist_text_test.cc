/*
 * Checks the text layer of file lists with no disk involved: parse_filelist turns list text into
 * file and comment entries, using the comment characters and a lookup that a std::map stands in
 * for as the directory. The results then go through drop_duplicate_entries, format_filelist and
 * listed_description, and is_list_name_char is checked over all 256 byte values. summary flattens
 * entries into strings so that a whole parse can be compared in one expectation.
 */
#include "filelist/filelist_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace krov {
namespace {

// Sizes and dates as a directory would give them; unknown names are missing
// files.
ListedFileLookup directory_of(std::map<std::string, ListedFileFacts> files) {
  // The lambda captures the map by value, so it outlives the argument; a name not in the map gets
  // default facts, as a missing file does.
  return [files](const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? ListedFileFacts{} : it->second;
  };
}

// Every name is missing here, so parse() gives each file the facts of a missing one.
const ListedFileLookup kEmptyDirectory = directory_of({});

// Uses the same comment characters as the list tests, ";*", unless a test passes its own.
FilelistEntries parse(std::string_view text, std::string_view comments = ";*") {
  return parse_filelist(text, comments, kEmptyDirectory);
}

// One line per entry: "name|description" for files, "#text" for comments.
std::vector<std::string> summary(const FilelistEntries& entries) {
  std::vector<std::string> out;
  for (const FilelistEntry& entry : entries)
    out.push_back(entry.comment ? "#" + entry.description : entry.name + "|" + entry.description);
  return out;
}

using Lines = std::vector<std::string>;

// The size and date columns of another tool go into columns, so the description starts at "A fine
// tool", and the size and date come from the lookup.
TEST(FilelistParse, ColumnsOfOtherToolsAreNotDescription) {
  const auto files = directory_of({{"FOO.ZIP", {4321, 0x2821}}});
  const FilelistEntries entries =
      parse_filelist("FOO.ZIP  12345  01-01-99  A fine tool\r\n", ";*", files);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "FOO.ZIP");
  EXPECT_EQ(entries[0].description, "A fine tool");
  EXPECT_EQ(entries[0].columns, "  12345  01-01-99  ");
  // Size and date are the file's, not the line's.
  EXPECT_EQ(entries[0].size, 4321);
  EXPECT_EQ(entries[0].date, 0x2821);
}

// The cases show that a word containing a letter starts the description ("3D", "{new}", "(c)"),
// that "(Lost)" stays in the columns, that the high byte 0x84 starts a description too, and that a
// line of numbers only has no description, with everything after the name kept as columns.
TEST(FilelistParse, DescriptionStartsAtTheWordWithTheFirstLetter) {
  struct Case {
    const char* line;
    const char* description;
    const char* columns;
  };
  const std::vector<Case> cases = {
      {"BAR.ZIP 3D game", "3D game", " "},
      {"BAZ.ZIP 0 (Lost) 01-01-99 Nice thing", "Nice thing", " 0 (Lost) 01-01-99 "},
      {"BAZ.ZIP (Lost)", "", " (Lost)"},
      {"QUX.ZIP 1024 {new} stuff", "{new} stuff", " 1024 "},
      {"QUX.ZIP 1024 (c) 1999", "(c) 1999", " 1024 "},
      {"HIB.ZIP 12 \x84hnlich", "\x84hnlich", " 12 "},
      {"NUM.ZIP 1995 2001", "", " 1995 2001"},
      {"BARE.ZIP", "", ""},
      {"lower.zip  mixed Case kept", "mixed Case kept", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const FilelistEntries entries = parse(c.line);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, c.description);
    EXPECT_EQ(entries[0].columns, c.columns);
  }
}

// Continuation lines start with blanks, a tab, '|' or '+'. The leading blanks are dropped and each
// line is joined with one blank; the '|' or '+' stays, as do the blanks inside a line ("piped
// text").
TEST(FilelistParse, ContinuationLinesJoinTheDescription) {
  const FilelistEntries entries = parse(
      "FOO.ZIP A tool\r\n"
      "        that does\r\n"
      "  | piped   text\r\n"
      "|tight\r\n"
      "+ plus line\r\n"
      "\t\ttabbed\r\n"
      "BAR.ZIP Other\r\n");
  EXPECT_EQ(summary(entries),
            (Lines{"FOO.ZIP|A tool that does | piped   text |tight + plus line tabbed",
                   "BAR.ZIP|Other"}));
}

// An empty line, even one of blanks only, becomes a comment entry in place but does not end the
// entry: the indented line after it still joins FOO.ZIP.
TEST(FilelistParse, CommentAndEmptyLinesStayInPlace) {
  const FilelistEntries entries = parse(
      "; Area header\r\n"
      "\r\n"
      "FOO.ZIP First\r\n"
      "* star comment\r\n"
      "   \r\n"
      "   joins FOO across them\r\n"
      "BAR.ZIP Second\r\n"
      ";\r\n");
  EXPECT_EQ(summary(entries), (Lines{"#; Area header", "#", "FOO.ZIP|First joins FOO across them",
                                     "#* star comment", "#", "BAR.ZIP|Second", "#;"}));
}

// '#' is a comment character here, so "# hash" is a comment; '*' is not, so "* more" joins
// FOO.ZIP.
TEST(FilelistParse, CommentCharactersComeFromTheSetting) {
  // With "#;" a '*' line is no comment but continues the description.
  const FilelistEntries entries = parse("# hash\r\nFOO.ZIP Text\r\n* more\r\n", "#;");
  EXPECT_EQ(summary(entries), (Lines{"## hash", "FOO.ZIP|Text * more"}));
  // A comment character that is also a name character wins over the name.
  EXPECT_EQ(summary(parse("-- dashes --\r\n", "-;")), (Lines{"#-- dashes --"}));
}

// Such a comment after a dropped line goes with it, as a ';' one does: read
// as a file entry it would turn into a comment at the next rewrite.
TEST(FilelistParse, CommentWithANameCharacterAfterAnInvalidNameIsDropped) {
  const FilelistEntries entries =
      parse("FOO*BAR.ZIP desc\r\n! not a file\r\n#also not\r\nNEXT.ZIP Next\r\n", "!#;");
  EXPECT_EQ(summary(entries), (Lines{"NEXT.ZIP|Next"}));
}

// '*' and ',' are not name characters, so FOO*BAR.ZIP and BAD,NAME.ZIP are invalid, and their
// continuation and the ';' comment after them are dropped up to the next valid entry.
TEST(FilelistParse, InvalidNamesDropTheirLines) {
  const FilelistEntries entries = parse(
      "GOOD.ZIP Fine\r\n"
      "FOO*BAR.ZIP desc\r\n"
      "   continuation of the bad one\r\n"
      "; comment after the bad one\r\n"
      "BAD,NAME.ZIP desc\r\n"
      "NEXT.ZIP Also fine\r\n"
      "   more\r\n");
  EXPECT_EQ(summary(entries), (Lines{"GOOD.ZIP|Fine", "NEXT.ZIP|Also fine more"}));
}

// An empty line after an invalid entry is kept and ends the run of dropped lines, so the ';'
// comment after it stays, while the indented stray text, which follows no entry, is dropped
// instead of joining GOOD.ZIP.
TEST(FilelistParse, EmptyLineAfterAnInvalidNameIsKeptAndNothingJoinsTheEntryBefore) {
  const FilelistEntries entries = parse(
      "GOOD.ZIP Fine\r\n"
      "FOO?.ZIP desc\r\n"
      "\r\n"
      "; new section\r\n"
      "   stray text\r\n"
      "NEXT.ZIP Next\r\n");
  EXPECT_EQ(summary(entries), (Lines{"GOOD.ZIP|Fine", "#", "#; new section", "NEXT.ZIP|Next"}));
}

// An indented or '|' line before any entry has nothing to join and is dropped.
TEST(FilelistParse, ContinuationBeforeTheFirstEntryIsDropped) {
  EXPECT_EQ(summary(parse("   orphan\r\n| pipe\r\nFOO.ZIP Desc\r\n")), (Lines{"FOO.ZIP|Desc"}));
}

// The tab counts as the blank after the name. After a lone CR, "here" up to the LF is thrown away
// rather than read as a line of its own.
TEST(FilelistParse, LinesAreCleanedBeforeTheyAreRead) {
  // Trailing blanks go, a CR ends the line, a lone LF ends it too, and a DOS
  // end-of-file mark is no line.
  const FilelistEntries entries =
      parse("FOO.ZIP\tDesc  \t \r\nBAR.ZIP Cut\rhere\nBAZ.ZIP Lf only\n\x1a");
  EXPECT_EQ(summary(entries), (Lines{"FOO.ZIP|Desc", "BAR.ZIP|Cut", "BAZ.ZIP|Lf only"}));
}

// "A-Very-Long-File-Na" holds the first 19 characters of the name.
TEST(FilelistParse, NamesAreCutToNineteenCharacters) {
  const FilelistEntries entries = parse("A-Very-Long-File-Name.tar.gz Text\r\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "A-Very-Long-File-Na");
}

// "FOO.ZIP " takes 8 of the 599 characters, leaving 591 'x'; the other 109 are skipped, and
// BAR.ZIP is still found on the next line.
TEST(FilelistParse, LongLinesAndLongDescriptionsAreCut) {
  // A line holds 599 characters; the rest of it is not read as a line.
  const std::string long_line = "FOO.ZIP " + std::string(700, 'x') + "\r\nBAR.ZIP Next\r\n";
  FilelistEntries entries = parse(long_line);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].description, std::string(599 - 8, 'x'));
  EXPECT_EQ(entries[1].name, "BAR.ZIP");

  // Joined lines stay below 3990 characters: a line that would pass that is
  // dropped, a shorter one after it still fits.
  std::string text = "FOO.ZIP " + std::string(500, 'a') + "\r\n";
  for (int i = 0; i < 6; ++i) text += " " + std::string(500, 'b') + "\r\n";  // 3506
  text += " " + std::string(490, 'c') + "\r\n";  // would reach 3997: dropped
  text += " " + std::string(482, 'd') + "\r\n";  // 3989: taken
  text += " e\r\n";                                // would reach 3991: dropped
  entries = parse(text);
  ASSERT_EQ(entries.size(), 1u);
  // 3989 = 500 + 6 × 501 + 1 + 482: each joined line adds one blank and its own length.
  EXPECT_EQ(entries[0].description.size(), 3989u);
  EXPECT_EQ(entries[0].description.find('c'), std::string::npos);
  EXPECT_EQ(entries[0].description.back(), 'd');
}

// No byte above 127 is a name character, and neither are '*', '?' and ',', which is what makes the
// names in the invalid-name tests invalid.
TEST(FilelistNameChars, RangesWithoutTheReservedCharacters) {
  std::string name_chars;
  for (int c = 0; c < 256; ++c)
    if (is_list_name_char(static_cast<unsigned char>(c))) name_chars += static_cast<char>(c);
  EXPECT_EQ(name_chars,
            "!#$%&'()-.0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ_`abcdefghijklmnopqrstuvwxyz{}~");
}

FilelistEntry named(std::string name, std::string description) {
  FilelistEntry entry;
  entry.name = std::move(name);
  entry.description = std::move(description);
  return entry;
}

// Names compare case-blind. In each group the first entry with a description survives at its own
// place ("util.zip", "late.zip"); when none has one, the last survives ("Other.zip"). Comment
// lines are never touched.
TEST(FilelistDuplicates, FirstWithDescriptionElseLastSurvives) {
  FilelistEntries entries = {
      named("util.zip", "old one"),  FilelistEntry::comment_line("; kept"),
      named("OTHER.ZIP", ""),        named("UTIL.ZIP", "new one"),
      named("Other.zip", ""),        named("EMPTY.ZIP", ""),
      named("LATE.ZIP", ""),         named("late.zip", "has text"),
      named("LATE.ZIP", "later text"), named("ONLY.ZIP", "alone"),
  };
  drop_duplicate_entries(entries);
  EXPECT_EQ(summary(entries), (Lines{"util.zip|old one", "#; kept", "Other.zip|", "EMPTY.ZIP|",
                                     "late.zip|has text", "ONLY.ZIP|alone"}));
}

// format_filelist leaves out every FILES.BBS entry, in any letter case, and every entry that
// matches the mask case-blind, but it keeps comments that merely mention FILES.BBS. It sets
// illegal to the number of entries printed with an illegal format, replacing the -1 it was given.
TEST(FilelistFormat, LeavesOutFilesBbsAndMaskMatches) {
  const FilelistEntries entries = {
      named("FOO.ZIP", "Foo"), named("files.bbs", "the list itself"), named("OLD1.ARJ", "a"),
      FilelistEntry::comment_line("; FILES.BBS"), named("old2.arj", "b"), named("FILES.LST", "x"),
  };
  int illegal = -1;
  EXPECT_EQ(format_filelist(entries, "~12N ~D", "OLD*.ARJ", illegal),
            "FOO.ZIP      Foo\r\n; FILES.BBS\r\nFILES.LST    x\r\n");
  EXPECT_EQ(illegal, 0);
  EXPECT_EQ(format_filelist(entries, "~12N ~D", "", illegal),
            "FOO.ZIP      Foo\r\nOLD1.ARJ     a\r\n; FILES.BBS\r\nold2.arj     b\r\n"
            "FILES.LST    x\r\n");
  format_filelist(entries, "~N ~1D", "", illegal);
  // "~1D" has one width digit, so it is illegal. Of the six entries, files.bbs is not printed and
  // the comment line is not counted, which leaves 4.
  EXPECT_EQ(illegal, 4);  // the FILES.BBS entry is not printed
}

// The comment that mentions the name is skipped; the first entry matching case-blind wins over the
// later "FOO.ZIP", and its 300-character description comes back cut to 248.
TEST(FilelistLookup, FirstEntryOfTheNameCaseBlindAndCut) {
  const FilelistEntries entries = {FilelistEntry::comment_line("; FOO.ZIP"),
                                   named("foo.zip", std::string(300, 'f')),
                                   named("FOO.ZIP", "second")};
  EXPECT_EQ(listed_description(entries, "Foo.Zip"), std::string(248, 'f'));
  EXPECT_EQ(listed_description(entries, "BAR.ZIP"), "");
}

// The foreign columns go, BAR.ARJ's "(Lost)" becomes the size 99 from the lookup, the missing
// GONE.ZIP shows 0 and FILES.BBS is dropped. With a prefix of 22 columns the description wraps at
// 57: "...many |" ends at 51 and " options" would reach 59, so the line breaks at that blank and
// the rest continues under a 22-blank indent.
TEST(FilelistRoundTrip, ForeignListIsRewrittenInOurLayout) {
  const auto files = directory_of({{"FOO.ZIP", {123456, 0}}, {"BAR.ARJ", {99, 0}}});
  const std::string foreign =
      "; Utilities\r\n"
      "\r\n"
      "FOO.ZIP  123456  01-01-99  A fine tool for everyone who needs one, with many\r\n"
      "                           | options and a manual\r\n"
      "BAR.ARJ  (Lost)            Archive\r\n"
      "GONE.ZIP    100  Missing file\r\n"
      "FILES.BBS This list\r\n";
  const FilelistEntries entries = parse_filelist(foreign, ";*", files);
  int illegal = 0;
  const std::string ours = format_filelist(entries, "~12N ~08S ~D", "", illegal);
  EXPECT_EQ(ours,
            "; Utilities\r\n"
            "\r\n"
            "FOO.ZIP      123456   A fine tool for everyone who needs one, with many |\r\n"
            "                      options and a manual\r\n"
            "BAR.ARJ      99       Archive\r\n"
            "GONE.ZIP     0        Missing file\r\n");
  // Our own layout reads back as it was written.
  int again = 0;
  // The indented line joins back with one blank, giving the same description, so a second format
  // produces the same text.
  EXPECT_EQ(format_filelist(parse_filelist(ours, ";*", files), "~12N ~08S ~D", "", again), ours);
}

}  // namespace
}  // namespace krov
