#include "filelist/filelist_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krov {
namespace {

struct PrefixCase {
  const char* format;
  const char* name;
  std::int64_t size;
  std::string prefix;
  bool legal;
  bool has_width_code;
  int width;
};

TEST(FilelistPrefix, CodesAndWidths) {
  const std::vector<PrefixCase> cases = {
      {"~N ~S ~D", "ABC.ZIP", 700, "ABC.ZIP      700 ", true, true, 0},
      {"~12N ~08S ~D", "UTIL.ZIP", 12345, "UTIL.ZIP     12345    ", true, true, 0},
      {"~n ~s ~d", "abc.zip", 1, "abc.zip        1 ", true, true, 0},
      // ~S takes more columns for a long number; a padded field cuts it.
      {"~S", "", 1234567890, "1234567890", true, false, 0},
      {"~05S|", "", 1234567, "12345|", true, false, 0},
      {"~08N|", "VERYLONGNAME.ZIP", 0, "VERYLONG|", true, false, 0},
      {"~00N|", "A.ZIP", 0, "|", true, false, 0},
      // Padded fields stop at 100 characters whatever the width.
      {"~300N|", "A", 0, "A" + std::string(99, ' ') + "|", true, false, 0},
      {"~999N|", "A", 0, "A" + std::string(99, ' ') + "|", true, false, 0},
      {"~101S|", "", 7, "7" + std::string(99, ' ') + "|", true, false, 0},
      // ~D widths: 255 at most, but 999 stays.
      {"~40D", "", 0, "", true, true, 40},
      {"~07D", "", 0, "", true, true, 7},
      {"~300D", "", 0, "", true, true, 255},
      {"~998D", "", 0, "", true, true, 255},
      {"~999D", "", 0, "", true, true, 999},
      // Other characters are copied, unknown codes dropped, the rest of the
      // format after ~D ignored.
      {"[~N] ~X~Q-", "F.ZIP", 0, "[F.ZIP] -", true, false, 0},
      {"~N ~D tail ~S", "F.ZIP", 5, "F.ZIP ", true, true, 0},
      // Two or three width digits; a fourth digit is a code of its own.
      {"~1234N", "F.ZIP", 0, "N", true, false, 0},
      // Illegal: a single width digit, a '~' without a code.
      {"~N ~5S ~D", "F.ZIP", 5, "F.ZIP ", false, false, 0},
      {"~N~", "F.ZIP", 5, "F.ZIP", false, false, 0},
      {"~N ~12", "F.ZIP", 5, "F.ZIP ", false, false, 0},
      {"~4", "F.ZIP", 5, "", false, false, 0},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.format);
    const FilelistPrefix prefix = filelist_prefix(c.format, c.name, c.size);
    EXPECT_EQ(prefix.text, c.prefix);
    EXPECT_EQ(prefix.legal, c.legal);
    EXPECT_EQ(prefix.has_width_code, c.has_width_code);
    EXPECT_EQ(prefix.description_width, c.width);
  }
}

FilelistEntry file_entry(std::string name, std::int64_t size, std::string description) {
  FilelistEntry entry;
  entry.name = std::move(name);
  entry.size = size;
  entry.description = std::move(description);
  return entry;
}

std::string written(const char* format, const FilelistEntry& entry) {
  std::string out;
  int width = 0;
  filelist_write_entry(format, entry, width, out);
  return out;
}

struct LayoutCase {
  const char* what;
  const char* format;
  FilelistEntry entry;
  std::string lines;
};

TEST(FilelistWriteEntry, Layouts) {
  const std::string indent9(9, ' ');
  const std::vector<LayoutCase> cases = {
      {"entry line", "~N ~S ~D", file_entry("ABC.ZIP", 700, "Test"), "ABC.ZIP      700 Test\r\n"},
      {"comment kept", "~N ~S ~D", FilelistEntry::comment_line("; Area\tone  "),
       "; Area\tone  \r\n"},
      {"empty line", "~N ~S ~D", FilelistEntry::comment_line(""), "\r\n"},
      {"no description", "~N ~S ~D", file_entry("ABC.ZIP", 700, ""), "ABC.ZIP      700 \r\n"},
      {"nameless", "~N ~D", file_entry("", 1, "x"), "********* x\r\n"},
      {"exactly the width", "~08N ~10D", file_entry("A.ZIP", 0, "abcdefghij"),
       "A.ZIP    abcdefghij\r\n"},
      {"one over, no blank", "~08N ~10D", file_entry("A.ZIP", 0, "abcdefghijk"),
       "A.ZIP    abcdefghij\r\n" + indent9 + "k\r\n"},
      {"cut at the last blank", "~08N ~10D", file_entry("A.ZIP", 0, "aaaa bbbb cccc dd"),
       "A.ZIP    aaaa bbbb\r\n" + indent9 + "cccc dd\r\n"},
      // The blank right after the width is not among the first ten: it
      // starts the next line.
      {"blank just past the width", "~08N ~10D", file_entry("A.ZIP", 0, "aaaaaaaaaa bb"),
       "A.ZIP    aaaaaaaaaa\r\n" + indent9 + " bb\r\n"},
      // No line of blanks alone: the reader would take it for an empty line.
      {"blank after a cut word", "~08N ~10D", file_entry("A.ZIP", 0, "aaaaaaaaaa bbbbbbbbbbbb"),
       "A.ZIP    aaaaaaaaaa\r\n" + indent9 + "bbbbbbbbbb\r\n" + indent9 + "bb\r\n"},
      {"blanks at the end", "~08N ~10D", file_entry("A.ZIP", 0, "aaaa bbbbbb    "),
       "A.ZIP    aaaa\r\n" + indent9 + "bbbbbb    \r\n"},
      {"blanks at the end after a cut", "~08N ~10D", file_entry("A.ZIP", 0, "aaaaaaaaaa     "),
       "A.ZIP    aaaaaaaaaa\r\n"},
      {"999 never wraps", "~08N ~999D", file_entry("A.ZIP", 0, std::string(300, 'x')),
       "A.ZIP    " + std::string(300, 'x') + "\r\n"},
      {"no room left", "~90N~D", file_entry("A.ZIP", 0, "a b c"),
       "A.ZIP" + std::string(85, ' ') + "a b c\r\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written(c.format, c.entry), c.lines);
  }
}

TEST(FilelistWriteEntry, ReportsIllegalFormatButPrintsTheEntry) {
  std::string out;
  int width = 0;
  EXPECT_FALSE(filelist_write_entry("~N ~5S", file_entry("A.ZIP", 3, "desc"), width, out));
  EXPECT_EQ(out, "A.ZIP desc\r\n");
  EXPECT_TRUE(filelist_write_entry("~N", FilelistEntry::comment_line(";"), width, out));
}

TEST(FilelistWriteEntry, DescriptionWidthSplitsAtBlanksUnderTheIndent) {
  // Words of nine letters and a blank: 100 characters.
  std::string description;
  for (int i = 0; i < 10; ++i) description += std::string(i == 0 ? "" : " ") + "abcdefghi";
  description += "X";
  const std::string out = written("~12N ~08S ~D", file_entry("UTIL.ZIP", 12345, description));
  const std::string prefix = "UTIL.ZIP     12345    ";
  const std::string indent(22, ' ');
  // 57 columns take five words and their blanks (49), not six (59).
  const std::string five = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";
  EXPECT_EQ(out, prefix + five + "\r\n" + indent + five + "X\r\n");
}

TEST(FilelistWriteEntry, FormatWithoutWidthCodeKeepsTheFirstWidth) {
  // No ~D: the first entry's prefix (2 characters) sets the width to 77,
  // and the longer prefixes after it keep that width.
  std::string out;
  int width = 0;
  filelist_write_entry("~N ", file_entry("A", 0, std::string(77, 'a')), width, out);
  filelist_write_entry("~N ", file_entry("LONGNAME.ZIP", 0, std::string(78, 'b')), width, out);
  EXPECT_EQ(width, 77);
  EXPECT_EQ(out, "A " + std::string(77, 'a') + "\r\n" + "LONGNAME.ZIP " + std::string(77, 'b') +
                     "\r\n" + std::string(13, ' ') + "b\r\n");

  // A ~D of the entry's own format sets the width anew for each entry.
  std::string with_code;
  int carried = 77;
  filelist_write_entry("~N ~D", file_entry("LONGNAME.ZIP", 0, std::string(66, 'c')), carried,
                       with_code);
  EXPECT_EQ(carried, 66);
  EXPECT_EQ(with_code, "LONGNAME.ZIP " + std::string(66, 'c') + "\r\n");
}

}  // namespace
}  // namespace krov
