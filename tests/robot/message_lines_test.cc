/*
 * Reads a stored message body line by line with MessageLines, which starts after the header size
 * it is given. read_control_lines takes the origin and destination addresses from the control
 * lines and returns where the body starts, for restart to go back to. Each test writes 1.MSG with
 * 190 header bytes before the text and reopens it through the fixture's shared file.
 */
#include "robot/message_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/control_lines.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

class MessageLinesTest : public ::testing::Test {
 protected:
  // The lines of `text` stored after a header of 190 bytes.
  std::vector<std::string> lines_of(const std::string& text) {
    open(text);
    MessageLines lines(file_, 190);
    std::vector<std::string> out;
    std::string line;
    while (lines.next(line)) out.push_back(line);
    return out;
  }
  void open(const std::string& text) {
    // Closes the file of the previous case first, since the fixture reuses one file object.
    file_.close();
    dir_.write_file("1.MSG", std::string(190, 'h') + text);
    ASSERT_TRUE(file_.open(krov::test::real_disk(), dir_.dir() + "1.MSG", platform::OpenMode::read,
                           platform::Share::deny_none));
  }

  test::ScratchDir dir_;
  platform::File file_;
};

using Lines = std::vector<std::string>;

// Lines end at CR. LF bytes are dropped, a NUL ends the text, and a line keeps at most 79
// characters. The character after those is lost and the rest starts a new line, unless that
// character is the CR itself. A control line instead loses everything up to its CR.
TEST_F(MessageLinesTest, LineRules) {
  const std::string a79(79, 'a');
  EXPECT_EQ(lines_of("one\r\ntwo\rthree"), (Lines{"one", "two", "three"}));
  EXPECT_EQ(lines_of("x\n\ny\r"), (Lines{"xy"}));          // LF bytes are dropped
  EXPECT_EQ(lines_of("\r\rz\r"), (Lines{"", "", "z"}));
  EXPECT_EQ(lines_of(std::string("end\rnot\0after\r", 14)), (Lines{"end", "not"}));
  EXPECT_EQ(lines_of(a79 + "Xbc\r"), (Lines{a79, "bc"}));  // the 80th character is lost
  EXPECT_EQ(lines_of(a79 + "\rnext\r"), (Lines{a79, "next"}));
  // The rest of a long control line belongs to it.
  EXPECT_EQ(lines_of("\x01" + a79 + "FILES\rBODY\r"), (Lines{"\x01" + a79.substr(1), "BODY"}));
  EXPECT_EQ(lines_of(""), Lines{});
}

TEST_F(MessageLinesTest, LongTextsAcrossBufferRefills) {
  std::string text;
  // Text of several hundred kilobytes, so lines must cross reads of the file; none may be lost or
  // split.
  for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Lines lines = lines_of(text);
  ASSERT_EQ(lines.size(), 50000u);
  EXPECT_EQ(lines[12345], "line 12345");
  EXPECT_EQ(lines.back(), "line 49999");
}

struct AddressCase {
  const char* text;
  const char* origin;
  const char* destination;
  const char* first_body_line;
};

TEST_F(MessageLinesTest, ControlLinesGiveTheAddresses) {
  MessageHeader header;
  header.orig = {111, 5020, 1, 222};  // zone and point words are not used
  header.dest = {333, 5020, 100, 444};
  // Without control lines the addresses come from the header's net and node and the zone of
  // 2:5020/100.0. A MSGID address sets the zone, FMPT and TOPT set the points, and INTL sets the
  // full destination and then the origin. An INTL whose zone can't be read is ignored, and a MSGID
  // after INTL changes only the origin zone.
  const AddressCase cases[] = {
      {"BODY\r", "2:5020/1.0", "2:5020/100.0", "BODY"},
      {"\x01MSGID: 3:5020/1.4 1234\rBODY\r", "3:5020/1.0", "3:5020/100.0", "BODY"},
      {"\x01MSGID: some@where 1234\rBODY\r", "2:5020/1.0", "2:5020/100.0", "BODY"},
      {"\x01" "FMPT 4\r\x01TOPT 7\rBODY\r", "2:5020/1.4", "2:5020/100.7", "BODY"},
      {"\x01INTL 1:1/1 4:5/6\r\rBODY\r", "4:5/6.0", "1:1/1.0", ""},
      // An INTL that stops early gives what it has.
      {"\x01INTL 5:7/8\rBODY\r", "5:5020/1.0", "5:7/8.0", "BODY"},
      {"\x01INTL 99999:1/1 1:1/2\rBODY\r", "2:5020/1.0", "2:5020/100.0", "BODY"},
      {"\x01INTL 1:1/1 4:5/6\r\x01MSGID: 7:1/1 1\r", "7:5/6.0", "1:1/1.0", nullptr},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.text);
    MessageLines lines(file_, 190);
    RequestAddresses a = read_control_lines(lines, header, {2, 5020, 100, 0});
    EXPECT_EQ(format_address_4d(a.origin), c.origin);
    EXPECT_EQ(format_address_4d(a.destination), c.destination);
    // body_start lies after the control lines, so an empty line after them is the first body line.
    lines.restart(a.body_start);
    std::string line;
    EXPECT_EQ(lines.next(line), c.first_body_line != nullptr);
    if (c.first_body_line) {
      EXPECT_EQ(line, c.first_body_line);
    }
  }
}

}  // namespace
}  // namespace krov
