#include "netmail/template.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

class TemplateTest : public ::testing::Test {
 protected:
  TemplateTest() {
    values_.file_name = "A.ZIP";
    values_.area_tag = "FILES";
    values_.file_size = 1234;
    values_.description = "Some archive";
    values_.magic = "AZIP";
    values_.area_comment = "All the files";
    values_.sender = "2:5020/1";
    values_.origin = "2:5020/9";
    values_.replaces = "OLD.ZIP";
    now_.year = 2000;
    now_.month = 1;
    now_.day = 5;
    now_.hour = 7;
    now_.minute = 8;
    now_.second = 9;
  }

  std::string expand(std::string_view text, Address address = {2, 463, 68, 5}) {
    // The context is built on each call, so a test that changes values_ sees the change.
    TemplateContext context{values_, main_, now_, krov::test::real_disk()};
    return expand_template_text(text, address, context);
  }

  TemplateValues values_;
  Address main_{2, 5020, 1234, 0};
  platform::LocalTime now_;
  test::ScratchDir dir_;
};

TEST_F(TemplateTest, CodesAndOtherBytes) {
  // The expectations show this byte turning into 'H' when it appears outside a code.
  const std::string high_h(1, static_cast<char>(0x8D));
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Area ~E, file ~N (~G bytes)\r\n", "Area FILES, file A.ZIP (1234 bytes)\r\n"},
      {"~O|~L|~C|~U|~S|~R", "Some archive|AZIP|All the files|2:5020/1|2:5020/9|OLD.ZIP"},
      {"on ~D at ~T", "on 05/01/2000 at 07:08"},
      {"~V", "K-Rov ver 3.07.NT."},
      {"from ~A", "from 2:463/68.5"},
      // Codes that are none vanish with their '~'.
      {"a~Xb~ac~~d~1e~\rf", "abcdef"},
      {"end~", "end"},
      {"x\x1Ay\x1A", "xy"},
      {high_h + "ello " + high_h, "Hello H"},
      // The letter after '~' is taken as it stands: 0x8D there is no code.
      {"~" + high_h + "!", "!"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  // ~D gives day/month/year and ~T hours and minutes from now_. Unknown codes, a trailing '~' and
  // 0x1A bytes are dropped, 0x8D becomes 'H', and NUL passes through unchanged.
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in;
}

// Text from another system, marked, comes out byte for byte: no code in
// it is expanded and no file is included.
TEST_F(TemplateTest, MarkedTextComesOutAsItWentIn) {
  test::write_bytes(dir_.file("SECRET"), "secret");
  for (const std::string& text : {std::string("~I") + dir_.file("SECRET"),
                                  std::string("~A~V~~ ~"), std::string("a~~Eb~")}) {
    // Marked text, even with ~~ and a final '~', comes back exactly as it went in.
    EXPECT_EQ(expand(literal_text(text) + "\r\n"), text + "\r\n") << text;
  }
  // The sysop's codes around it still work.
  EXPECT_EQ(expand("~E " + literal_text("~E") + " ~N"), "FILES ~E A.ZIP");
}

TEST_F(TemplateTest, ZoneZeroAddressPrintsTheMainAddressWithItsPoint) {
  // Address{} has zone 0, so ~A falls back to main_, 2:5020/1234, printed with .0.
  EXPECT_EQ(expand("~A", Address{}), "2:5020/1234.0");
}

TEST_F(TemplateTest, EmptyValuesPrintNothing) {
  values_ = TemplateValues{};
  // Empty strings print nothing, and a zero file size prints as 0.
  EXPECT_EQ(expand("[~N~O~E~L~C~U~S~R] ~G"), "[] 0");
}

TEST_F(TemplateTest, IncludeReplacesItsLineWithTheFileAsItStands) {
  const std::string inc = dir_.file("part.txt");
  test::write_bytes(inc, std::string("one ~N\x1A") + static_cast<char>(0x8D) + "\r\n");
  // The name runs up to the CR. The file's bytes take the place of the line, followed by a CR, and
  // the line's LF passes on, which gives the blank line. ~N and 0x1A inside the file stay, while
  // 0x8D still becomes H.
  std::string out = expand("top\r\n~I" + inc + "\r\nbottom ~N\r\n");
  EXPECT_EQ(out, "top\r\none ~N\x1AH\r\n\r\nbottom A.ZIP\r\n");
}

TEST_F(TemplateTest, IncludeNameKeepsTrailingBlanksAndTurns8DIntoH) {
  test::write_bytes(dir_.file("Hi.txt  "), "blanks");
  // 0x8D in the name becomes H and the trailing blanks are kept, so the file named "Hi.txt  " is
  // found.
  std::string name = dir_.file(std::string(1, static_cast<char>(0x8D)) + "i.txt  ");
  EXPECT_EQ(expand("~I" + name + "\r\n"), "blanks\r\n");
}

TEST_F(TemplateTest, MissingIncludeGivesOnlyTheCr) {
  EXPECT_EQ(expand("a\r\n~I" + dir_.file("none.txt") + "\r\nb"), "a\r\n\r\nb");
  // With no CR LF the name runs to the end of the text, and only the CR is written.
  EXPECT_EQ(expand("~I" + dir_.file("none.txt")), "\r");  // name runs to the end
}

TEST_F(TemplateTest, FilesAreExpandedFromTheirPositions) {
  const std::string in_path = dir_.file("in.tpl");
  const std::string out_path = dir_.file("out.txt");
  test::write_bytes(in_path, "SKIP~N");
  test::write_bytes(out_path, "HEAD");
  platform::File in, out;
  ASSERT_TRUE(in.open(krov::test::real_disk(), in_path, platform::OpenMode::read,
                      platform::Share::deny_none));
  ASSERT_TRUE(out.open(krov::test::real_disk(), out_path, platform::OpenMode::update,
                       platform::Share::deny_none));
  // Reading starts after SKIP and writing after HEAD, so the result is HEAD followed by the
  // expanded ~N.
  ASSERT_TRUE(in.seek(4));
  ASSERT_TRUE(out.seek(4));
  TemplateContext context{values_, main_, now_, krov::test::real_disk()};
  EXPECT_EQ(expand_template(in, out, main_, context), ExpandResult::expanded);
  out.close();
  EXPECT_EQ(test::read_bytes(out_path), "HEADA.ZIP");
}

TEST_F(TemplateTest, FileNotOpenFailsAndWritesNothing) {
  const std::string out_path = dir_.file("out.txt");
  test::write_bytes(dir_.file("in.tpl"), "text");
  platform::File in, out, closed;
  ASSERT_TRUE(in.open(krov::test::real_disk(), dir_.file("in.tpl"), platform::OpenMode::read,
                      platform::Share::deny_none));
  ASSERT_TRUE(out.open(krov::test::real_disk(), out_path, platform::OpenMode::write,
                       platform::Share::deny_none));
  TemplateContext context{values_, main_, now_, krov::test::real_disk()};
  // `closed` was never opened; an unopened file on either side must give not_open.
  EXPECT_EQ(expand_template(closed, out, main_, context), ExpandResult::not_open);
  EXPECT_EQ(expand_template(in, closed, main_, context), ExpandResult::not_open);
  out.close();
  // Neither call wrote anything to `out`.
  EXPECT_EQ(test::read_bytes(out_path), "");
}

}  // namespace
}  // namespace krov
