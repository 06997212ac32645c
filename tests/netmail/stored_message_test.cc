/*
 * Tests format_message_header and parse_message_header on the 190-byte stored message header. The
 * header holds three texts of 36, 36 and 72 bytes, a 20-byte date, and then thirteen 16-bit
 * little-endian words from offset 164 to 188. Text too long for its field is cut so that a NUL
 * still fits. Parsing reads every field back and refuses only input shorter than 190 bytes.
 */
#include "netmail/stored_message.h"

#include <gtest/gtest.h>

#include <string>

namespace krov {
namespace {

// Reads the little-endian word at `at`, low byte first.
std::uint16_t word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Every word gets a distinct nonzero value, so a field written at the wrong offset or left out
// shows up.
MessageHeader sample() {
  MessageHeader h;
  h.from_user_name = "K-Rov";
  h.to_user_name = "John Doe";
  h.subject = "K-Rov Help";
  h.date_time = "05 Jan 00  07:08:09";
  h.dest = {2, 5020, 1234, 7};
  h.orig = {2, 463, 68, 0};
  h.attribute = 0x0181;
  h.times_read = 3;
  h.cost = 4;
  h.reply_to = 5;
  h.next_reply = 6;
  return h;
}

TEST(MessageHeader, FieldsStandAtTheirOffsets) {
  std::string bytes = format_message_header(sample());
  ASSERT_EQ(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(0, 36), std::string("K-Rov") + std::string(31, '\0'));
  EXPECT_EQ(bytes.substr(36, 36), std::string("John Doe") + std::string(28, '\0'));
  EXPECT_EQ(bytes.substr(72, 72), std::string("K-Rov Help") + std::string(62, '\0'));
  EXPECT_EQ(bytes.substr(144, 20), std::string("05 Jan 00  07:08:09") + '\0');
  EXPECT_EQ(word(bytes, 164), 3);     // timesRead
  EXPECT_EQ(word(bytes, 166), 1234);  // destNode
  EXPECT_EQ(word(bytes, 168), 68);    // origNode
  EXPECT_EQ(word(bytes, 170), 4);     // cost
  EXPECT_EQ(word(bytes, 172), 463);   // origNet
  EXPECT_EQ(word(bytes, 174), 5020);  // destNet
  EXPECT_EQ(word(bytes, 176), 2);     // destZone
  EXPECT_EQ(word(bytes, 178), 2);     // origZone
  EXPECT_EQ(word(bytes, 180), 7);     // destPoint
  EXPECT_EQ(word(bytes, 182), 0);     // origPoint
  EXPECT_EQ(word(bytes, 184), 5);     // replyTo
  EXPECT_EQ(word(bytes, 186), 0x0181);
  EXPECT_EQ(word(bytes, 188), 6);     // nextReply
  // Little-endian: the low byte first.
  EXPECT_EQ(static_cast<unsigned char>(bytes[174]), 5020 & 0xFF);
}

TEST(MessageHeader, ReadsBackWhatWasWritten) {
  MessageHeader h = sample();
  // -1 is stored as 0xFFFF and must parse back as -1, not 65535.
  h.dest.net = -1;  // signed words survive the round trip
  std::optional<MessageHeader> back = parse_message_header(format_message_header(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->from_user_name, h.from_user_name);
  EXPECT_EQ(back->to_user_name, h.to_user_name);
  EXPECT_EQ(back->subject, h.subject);
  EXPECT_EQ(back->date_time, h.date_time);
  EXPECT_EQ(back->dest, h.dest);
  EXPECT_EQ(back->orig, h.orig);
  EXPECT_EQ(back->attribute, h.attribute);
  EXPECT_EQ(back->times_read, h.times_read);
  EXPECT_EQ(back->cost, h.cost);
  EXPECT_EQ(back->reply_to, h.reply_to);
  EXPECT_EQ(back->next_reply, h.next_reply);
}

TEST(MessageHeader, LongTextsAreCutInsideTheirFields) {
  MessageHeader h = sample();
  // 50 and 100 characters overrun the 36- and 72-byte fields.
  h.to_user_name = std::string(50, 'T');
  h.subject = std::string(100, 'S');
  std::string bytes = format_message_header(h);
  ASSERT_EQ(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(36, 36), std::string(35, 'T') + '\0');
  EXPECT_EQ(bytes.substr(72, 72), std::string(71, 'S') + '\0');
  // A word after the text fields keeps its value.
  EXPECT_EQ(word(bytes, 166), 1234);  // nothing spilled into the words
}

TEST(MessageHeader, ShortInputIsRefused) {
  EXPECT_FALSE(parse_message_header(""));
  // One byte short of a header is refused, while a full header of zeros parses.
  EXPECT_FALSE(parse_message_header(std::string(189, 'x')));
  EXPECT_TRUE(parse_message_header(std::string(190, '\0')));
}

TEST(MessageHeader, UnterminatedTextsStopAtTheirFieldEnd) {
  // With no NUL anywhere, each text must end at its field width instead of running on.
  std::string garbage(190, 'A');
  std::optional<MessageHeader> h = parse_message_header(garbage);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->from_user_name, std::string(36, 'A'));
  EXPECT_EQ(h->to_user_name, std::string(36, 'A'));
  EXPECT_EQ(h->subject, std::string(72, 'A'));
  EXPECT_EQ(h->date_time, std::string(20, 'A'));
  // The attribute word at 186 is two 'A' bytes of 0x41 each, so it reads 0x4141.
  EXPECT_EQ(h->attribute, 0x4141);
}

}  // namespace
}  // namespace krov
