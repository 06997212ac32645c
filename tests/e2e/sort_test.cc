// Whole -Sort runs of the real binary: the areas of K-ROV.TBL come back in
// the order of their tags, each with its own comments and the comment
// lines that followed it, in the standard layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_krov.h"

namespace krov {
namespace {

// Every -SORT run prints this line on stderr, even one whose table holds no areas.
const std::string sort_line = " \x04 K-Rov Sort: sorting fileareas by tags.\n";
// Each written entry starts with this banner: CRLF line ends, with a blank line before and after
// the row of '='.
const std::string entry_banner =
    "\r\n============================== K-Rov Entry ==================================\r\n\r\n";
// The rewritten table ends with this banner, after the last entry and its trailing lines.
const std::string end_banner =
    "\r\n============================== EOF K-Rov.tbl ==================================\r\n\r\n";

// One line of the standard layout: keyword, value, ';' and the comment
// when there is one, trailing blanks removed.
std::string line(const std::string& keyword, const std::string& value,
                 const std::string* comment = nullptr) {
  std::string text = " " + keyword + std::string(12 - keyword.size(), ' ') + " " + value;
  if (value.size() < 30) text += std::string(30 - value.size(), ' ');
  text += "  ";
  if (comment) text += ";" + *comment;
  // With no comment this removes the padding after the value, and also after the keyword when the
  // value is empty, so " Exclude" ends its line.
  text.erase(text.find_last_not_of(' ') + 1);
  return text + "\r\n";
}

// The expected written form of one area: the fields hold what the input table gave, and written()
// builds the text the program must produce for it.
struct Entry {
  std::string path, path_comment;
  std::string tag, tag_comment;
  // An untagged area is written with an empty Area value, whatever tag holds.
  bool tagged = true;
  std::string comment;
  std::string trailing;  // the comment lines after the entry, as written

  // Keywords the input lacks are still written, empty, so every entry has the same thirteen
  // keyword lines in a fixed order.
  std::string written() const {
    std::string text = entry_banner;
    text += line("Path", path, path_comment.empty() ? nullptr : &path_comment);
    text += line("Exclude", "");
    text += line("Area", tagged ? tag : "", tag_comment.empty() ? nullptr : &tag_comment);
    // The input table gives no AKA, so the main address from K-ROV.CTL is written with its point,
    // .0, added.
    text += line("AKA", "2:5020/100.0");
    text += line("Uplinks", "") + line("Downlinks", "") + line("Group", "");
    text += line("Comment", comment);
    for (const char* keyword : {"Template", "Semaphore", "Exec", "Notify", "Flags"})
      text += line(keyword, "");
    return text + trailing;
  }
};

// Each call builds a fresh node holding only a main address and the given table, runs -SORT there,
// and returns the table as the run left it. The run's status and stderr come back through run.
std::string run_sort(const std::string& table, test::RunResult& run) {
  test::ScratchDir node;
  test::write_bytes(node.file("K-ROV.CTL"), "ADDRESS 2:5020/100\r\n");
  test::write_bytes(node.file("K-ROV.TBL"), table);
  run = test::run_krov(node.path(), {"-SORT"});
  return test::read_bytes(node.file("K-ROV.TBL"));
}

TEST(SortE2eTest, AreasComeInTagOrderWithTheirCommentsAndTrailingLines) {
  const std::string table =
      "; the node's areas\r\n"
      "Path AREAS/F/*.* ; files dir\r\nArea files ; the files\r\n; after files\r\n"
      "Path AREAS/B/*.*\r\nTag BBS\r\nComment Board\r\n; after BBS\r\n; and more\r\n"
      "Path AREAS/N/*.*\r\nComment untagged one\r\n; after untagged\r\n"
      "Path AREAS/A/*.*\r\nEchoTag Apps\r\n"
      "Path AREAS/U/*.*\r\nArea _under\r\n"
      "Path AREAS/M/*.*\r\nComment untagged two\r\n"
      "Path AREAS/D/*.*\r\nArea 1digit\r\n; last\r\n";
  // Comments after Path and Area keep their leading blank. The blank line before a trailing
  // comment is part of the written form.
  const Entry files{"AREAS/F/*.*", " files dir", "files", " the files", true, "",
                    "\r\n; after files\r\n"};
  // Tag is read as the area's tag, just as Area and EchoTag are.
  const Entry bbs{"AREAS/B/*.*", "", "BBS", "", true, "Board", "\r\n; after BBS\r\n; and more\r\n"};
  const Entry untagged{"AREAS/N/*.*", "", "", "", false, "untagged one",
                       "\r\n; after untagged\r\n"};
  const Entry apps{"AREAS/A/*.*", "", "Apps", "", true, "", ""};
  const Entry under{"AREAS/U/*.*", "", "_under", "", true, "", ""};
  const Entry untagged_two{"AREAS/M/*.*", "", "", "", false, "untagged two", ""};
  const Entry digit{"AREAS/D/*.*", "", "1digit", "", true, "", "\r\n; last\r\n"};

  test::RunResult run;
  const std::string sorted = run_sort(table, run);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find(sort_line), std::string::npos) << run.err;
  // Untagged areas first in their order, then digits, '_', and letters
  // without regard to case.
  EXPECT_EQ(sorted, "\r\n; the node's areas\r\n" + untagged.written() + untagged_two.written() +
                        digit.written() + under.written() + apps.written() + bbs.written() +
                        files.written() + end_banner);
}

TEST(SortE2eTest, TableWithoutAreasIsWrittenBackAndTheSortStillSaysSo) {
  test::RunResult run;
  // An unknown keyword with no Path yields no entry and is not written back. Only the leading
  // comment survives, ahead of the end banner.
  const std::string sorted = run_sort("; nothing here yet\r\nColour blue\r\n", run);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find(sort_line), std::string::npos) << run.err;
  EXPECT_EQ(sorted, "\r\n; nothing here yet\r\n" + end_banner);
}

}  // namespace
}  // namespace krov
