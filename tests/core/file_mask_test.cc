#include "core/file_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

TEST(MatchMask, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"NEWS12.TXT", "NEWS%%.*", true},
      {"NEWSAB.TXT", "NEWS%%.*", false},
      {"NEWS1.TXT", "NEWS%%.*", false},
      {"README", "*.*", true},
      {"README.TXT", "*.*", true},
      {"README", "*", true},
      {"README.TXT", "*", false},
      {"FILE.ZIP", "*.zip", true},
      {"file.zip", "FILE.ZIP", true},
      {"FILE.ZIP", "FILE.ZI", false},
      {"FILE.ZIP", "FILE.ZIPX", false},
      {"FILE.ZIP", "F?LE.ZIP", true},
      {"FLE.ZIP", "F?LE.ZIP", false},
      {"OLD1.ZIP", "OLD*.ZIP", true},
      {"OLD.ZIP", "OLD*.ZIP", true},
      {"OLD.ARJ", "OLD*.ZIP", false},
      {"A.B.C", "*.C", true},
      {"A.B.C", "A.*", true},
      {"AB", "A*B*", true},
      {"README", "README", true},
      {"README", "README.", true},
      {"README", "READ?E", true},
      {"READMEX", "README", false},
      {"", "*", false},
      {"FILE.ZIP", "", false},
      {"FILE%.ZIP", "FILE%.ZIP", false},  // '%' in a mask is always a digit
      {"FILE7.ZIP", "FILE%.ZIP", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(match_mask(c.name, c.mask), c.matches) << c.name << " vs " << c.mask;
}

TEST(MatchMask, OnlyTheFirst255CharactersCount) {
  const std::string long_name = std::string(255, 'A') + "TAIL.ZIP";
  // Cut at 255 characters, the name holds no '.', so ".ZIP" is out of reach.
  EXPECT_FALSE(match_mask(long_name, "*.ZIP"));
  EXPECT_TRUE(match_mask(long_name, "A*"));
  // The mask is cut the same way: what stands past 255 cannot refuse a name.
  EXPECT_TRUE(match_mask(std::string(255, 'A'), std::string(255, 'A') + "XYZ"));
}

TEST(MatchMask, HugeMasksGiveAPromptAnswer) {
  // Many stars against a long name that almost matches: a naive
  // backtracking matcher takes exponential time here.
  std::string mask;
  for (int i = 0; i < 120; ++i) mask += "*A";
  EXPECT_FALSE(match_mask(std::string(200, 'A'), mask + "B"));

  // 1000 characters: only the first 255 ("*A" 127 times and a '*') count,
  // so the final 'B' is never reached and 127 A's are needed.
  for (int i = 120; i < 500; ++i) mask += "*A";
  mask += "B";
  ASSERT_EQ(mask.size(), 1001u);
  EXPECT_TRUE(match_mask(std::string(200, 'A'), mask));
  EXPECT_FALSE(match_mask(std::string(100, 'A'), mask));
  EXPECT_FALSE(match_mask("SHORT.TXT", std::string(1000, '?')));
}

TEST(IsExcluded, LastMatchingMaskWins) {
  struct Case {
    const char* name;
    const char* list;
    bool excluded;
  };
  const Case cases[] = {
      {"FILE.ZIP", "*.* !*.ZIP", false},
      {"FILE.TXT", "*.* !*.ZIP", true},
      {"FILE.ZIP", "!*.ZIP *.*", true},
      {"FILE.TXT", "", false},
      {"FILE.TXT", "   ", false},
      {"FILE.TXT", "*.ZIP", false},
      {"FILE.ZIP", "  *.zip\t", true},
      {"FILE.ZIP", "!*.ZIP", false},
      {"FILE.ZIP", "*.ZIP ! FILE.*", true},  // a bare "!" matches nothing
      {"", "*.*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_excluded(c.name, c.list), c.excluded) << c.name << " with [" << c.list << "]";
}

TEST(ReadListFile, LineEndsAndCommasBecomeBlanks) {
  test::ScratchDir dir;
  dir.write_file("LIST.TXT", "/a/*.ZIP\r\n/b/*.TXT, /c/*.*\n");
  EXPECT_EQ(read_list_file(krov::test::real_disk(), dir.dir(), "list.txt"),
            "/a/*.ZIP  /b/*.TXT  /c/*.* ");
  EXPECT_EQ(read_list_file(krov::test::real_disk(), "", dir.dir() + "LIST.TXT"),
            "/a/*.ZIP  /b/*.TXT  /c/*.* ");
}

TEST(ReadListFile, TakesThe299FirstBytesUpToANul) {
  test::ScratchDir dir;
  const std::string long_text = std::string(290, 'A') + "123456789" + "TAIL";
  dir.write_file("LONG", long_text);
  dir.write_file("NUL", std::string("A.ZIP B.ZIP\0C.ZIP", 17));
  dir.write_file("EMPTY", "");
  EXPECT_EQ(read_list_file(krov::test::real_disk(), dir.dir(), "LONG"), long_text.substr(0, 299));
  EXPECT_EQ(read_list_file(krov::test::real_disk(), dir.dir(), "NUL"), "A.ZIP B.ZIP");
  EXPECT_EQ(read_list_file(krov::test::real_disk(), dir.dir(), "EMPTY"), "");
  EXPECT_EQ(read_list_file(krov::test::real_disk(), dir.dir(), "MISSING"), "");
}

}  // namespace
}  // namespace krov
