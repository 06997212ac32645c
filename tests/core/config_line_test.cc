/*
 * Checks the two config-line helpers. clean_config_line turns a raw piece of text into the words
 * of one setting. read_config_line pulls successive lines out of an open file in pieces no longer
 * than a given room. The fixture writes bytes to a scratch file and collects each line read until
 * the reader gives none.
 */
#include "core/config_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Each case shows a cut: text ends at the first ';', CR, LF or NUL, whichever comes first, and
// runs of blanks and tabs shrink to one blank with none left at either end; so "a\rb\nc" keeps
// only "a".
TEST(CleanConfigLine, CutsCommentsLineEndsAndBlanks) {
  struct Case {
    std::string piece;
    std::string line;
  };
  const Case cases[] = {
      {"INBOUND /in ; the inbound\n", "INBOUND /in"},
      {"Node 2:5020/1 pass;word A\r\n", "Node 2:5020/1 pass"},
      {"\t  KillMsg\tYes \t\r\n", "KillMsg Yes"},
      {"a\rb\nc", "a"},
      {"a\nb\rc", "a"},
      {"; only a comment", ""},
      {" \t \r\n", ""},
      {"", ""},
      {std::string("INBOUND /in\0junk ; x", 20), "INBOUND /in"},
      {std::string("\0INBOUND /in", 12), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_config_line(c.piece), c.line) << c.piece;
}

class ReadConfigLine : public ::testing::Test {
 protected:
  std::vector<std::string> lines_of(const std::string& bytes, std::size_t length) {
    const std::string path = dir_.file("TEXT");
    test::write_bytes(path, bytes);
    platform::File file;
    EXPECT_TRUE(file.open(krov::test::real_disk(), path, platform::OpenMode::read,
                          platform::Share::deny_none));
    std::vector<std::string> lines;
    while (auto line = read_config_line(file, length)) lines.push_back(*line);
    return lines;
  }
  test::ScratchDir dir_;
};

TEST_F(ReadConfigLine, LongLinesComeInPiecesOfLengthLessOne) {
  const std::string x500(500, 'x');
  // Pieces are one shorter than the length given, here 198 each: 500 = 198 + 198 + 104. The CR
  // before the LF of NEXT is dropped, and the unterminated last line still comes out.
  const std::vector<std::string> expected_199 = {
      std::string(198, 'x'), std::string(198, 'x'), std::string(104, 'x'), "NEXT", "last"};
  EXPECT_EQ(lines_of(x500 + "\nNEXT\r\nlast", config_line_length), expected_199);
  const std::vector<std::string> expected_299 = {
      std::string(298, 'x'), std::string(202, 'x'), "NEXT", "last"};
  EXPECT_EQ(lines_of(x500 + "\nNEXT\r\nlast", tic_line_length), expected_299);
}

TEST_F(ReadConfigLine, LineOfExactlyTheRoomLeavesAnEmptyLineForItsEnd) {
  // 198 characters fill a piece completely, so the LF after them is read on its own and comes back
  // as an empty line; the final LF after "z" adds nothing.
  const std::vector<std::string> expected = {std::string(198, 'y'), "", "z"};
  EXPECT_EQ(lines_of(std::string(198, 'y') + "\nz\n", config_line_length), expected);
}

TEST_F(ReadConfigLine, EmptyFileGivesNothing) {
  EXPECT_TRUE(lines_of("", config_line_length).empty());
}

}  // namespace
}  // namespace krov
