/*
 * Tests create_netmail, which stores a netmail as a numbered .msg file in MAIL_OUT, and the
 * numbering and storing helpers beneath it. Each stored message is checked byte by byte: a
 * 190-byte header of fixed text fields and little-endian words, then control lines, the text and a
 * closing NUL. The MSGID serial is masked because it changes from run to run. Numbering follows
 * the largest existing number in any letter case, passes over numbers taken meanwhile and stops at
 * 32767. A failed write must log create_error, leave no file and keep run.message_count unchanged;
 * the full-disk case reruns a disabled test in a child process under a file size limit.
 */
#include "netmail/netmail_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/fts_date.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// The exact log text a failed write is expected to leave, ending in the CR LF the log file uses.
const char* const create_error = " ? K-Rov Error: unable to create new message\r\n";

// Reads the 16-bit little-endian word at `at`, low byte first: 5020 (0x139C) is stored as 0x9C
// 0x13 and reads back as 5020. The casts to unsigned char keep bytes above 0x7F from
// sign-extending into the result.
std::uint16_t word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Points a run's MAIL_OUT at `mail_out` and its log at `log_file`.
void prepare_run(RunState& run, const std::string& mail_out, const std::string& log_file) {
  run.settings.MAIL_OUT = mail_out;
  // The run's own main address; the tests give each Netmail an origin on this same node.
  run.own.main = {2, 463, 68, 0};
  run.log.set_file(log_file, krov::test::real_disk());
}

class NetmailWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MAIL_OUT must exist before a message can be written; the failure test points it at a
    // directory that does not.
    std::filesystem::create_directory(mail_out());
    prepare_run(run_, mail_out(), dir_.file("k-rov.log"));
  }

  std::string mail_out() const { return dir_.file("netmail/"); }
  // Reads message `number` back under the lower-case extension the writer is expected to use.
  std::string message(int number) const {
    return test::read_bytes(mail_out() + std::to_string(number) + ".msg");
  }
  std::string log() const { return test::read_bytes(dir_.file("k-rov.log")); }

  // The control lines and text after the header, with the MSGID line
  // checked against `msgid_address` and taken out.
  static std::string after_msgid(const std::string& bytes, const std::string& msgid_address) {
    // 190 is the header size, so only the control lines and the text remain.
    std::string rest = bytes.substr(190);
    std::smatch m;
    // The serial is eight hex digits that differ between runs. `msgid_address` is a regex
    // fragment, so callers escape its dot.
    std::regex msgid("\x01MSGID: " + msgid_address + " [0-9a-f]{8}\r");
    EXPECT_TRUE(std::regex_search(rest, m, msgid)) << rest;
    // When nothing matched, the EXPECT_TRUE above has already failed; the unmasked rest is
    // returned so the later comparison prints the actual text.
    if (m.empty()) return rest;
    return rest.substr(0, m.position(0)) + "<MSGID>" + rest.substr(m.position(0) + m.length(0));
  }

  test::ScratchDir dir_;
  // run_ must be declared before captured_, which binds to run_.log, because members are built in
  // declaration order.
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST_F(NetmailWriterTest, MessageToAPointByteByByte) {
  Netmail m;
  m.destination = {2, 5020, 1234, 7};
  m.origin = {2, 463, 68, 0};
  m.to_name = "John Doe";
  m.subject = "K-Rov Help";
  m.text = "Hello";
  m.attribute = 0x0181;
  m.flags = netmail_flags::dir | netmail_flags::kfs;

  // The header date is taken from the clock during the write, so reading the clock before and
  // after allows for a second ticking over in between.
  std::int64_t before = krov::test::real_clock().now_seconds();
  ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);
  std::int64_t after = krov::test::real_clock().now_seconds();

  EXPECT_EQ(test::list_names(mail_out()), std::vector<std::string>{"1.msg"});
  std::string bytes = message(1);
  ASSERT_GT(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(0, 36), std::string("K-Rov") + std::string(31, '\0'));
  EXPECT_EQ(bytes.substr(36, 36), std::string("John Doe") + std::string(28, '\0'));
  EXPECT_EQ(bytes.substr(72, 72), std::string("K-Rov Help") + std::string(62, '\0'));
  std::string date = bytes.substr(144, 20);
  // The date field is 20 bytes, so fts_date_string must give 19 characters with the NUL last.
  EXPECT_TRUE(date == fts_date_string(platform::local_time(before)) + '\0' ||
              date == fts_date_string(platform::local_time(after)) + '\0')
      << date;
  EXPECT_EQ(word(bytes, 164), 0);  // timesRead
  // The words follow the header order: destNode, origNode, cost, origNet, destNet, destZone,
  // origZone, destPoint, origPoint.
  EXPECT_EQ(word(bytes, 166), 1234);
  EXPECT_EQ(word(bytes, 168), 68);
  EXPECT_EQ(word(bytes, 170), 0);  // cost
  EXPECT_EQ(word(bytes, 172), 463);
  EXPECT_EQ(word(bytes, 174), 5020);
  EXPECT_EQ(word(bytes, 176), 2);
  EXPECT_EQ(word(bytes, 178), 2);
  EXPECT_EQ(word(bytes, 180), 7);
  EXPECT_EQ(word(bytes, 182), 0);
  EXPECT_EQ(word(bytes, 184), 0);  // replyTo
  EXPECT_EQ(word(bytes, 186), 0x0181);
  EXPECT_EQ(word(bytes, 188), 0);  // nextReply

  // Destination point 7 brings a TOPT line, while origin point 0 brings no FMPT. The dir and kfs
  // flags share one FLAGS line. Plain text gets CR LF and no tear line, and a NUL ends the
  // message.
  EXPECT_EQ(after_msgid(bytes, "2:463/68\\.0"),
            std::string("\x01INTL 2:5020/1234 2:463/68\r"
                        "<MSGID>"
                        "\x01" "FLAGS DIR KFS\r"
                        "\x01PID: K-Rov.NT 3.07\r"
                        "\x01TOPT 7\r"
                        "Hello\r\n") +
                '\0');
  // message_count rises once for each stored message.
  EXPECT_EQ(run_.message_count, 1);
}

TEST_F(NetmailWriterTest, MessageFromAPointWithExpandedBodyAndTearLine) {
  // The expected body shows ~E expanding to the run's area tag and ~A to the message's origin
  // address.
  test::write_bytes(dir_.file("body.tpl"), "Area ~E from ~A\r\n");
  run_.template_values.area_tag = "FILES";
  Netmail m;
  m.destination = {2, 5020, 1234, 0};
  m.origin = {2, 463, 68, 3};
  m.to_name = "SysOp";
  m.subject = "K-Rov New Area Notification";
  m.body_file = dir_.file("body.tpl");
  m.attribute = 0x0181;
  m.flags = netmail_flags::tfs;
  ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);

  std::string bytes = message(1);
  EXPECT_EQ(word(bytes, 182), 3);  // origPoint
  // Origin point 3 shows in the MSGID address and in an FMPT line, and destination point 0 brings
  // no TOPT. A body taken from a file ends with a tear line.
  EXPECT_EQ(after_msgid(bytes, "2:463/68\\.3"),
            std::string("\x01INTL 2:5020/1234 2:463/68\r"
                        "<MSGID>"
                        "\x01" "FLAGS TFS\r"
                        "\x01PID: K-Rov.NT 3.07\r"
                        "\x01" "FMPT 3\r"
                        "Area FILES from 2:463/68.3\r\n"
                        "\r--- K-Rov.NT 3.07\r") +
                '\0');
}

TEST_F(NetmailWriterTest, NodeToNodeWithoutFlagsOrBody) {
  Netmail m;
  m.destination = {1, 2, 3, 0};
  m.origin = {2, 463, 68, 0};
  m.to_name = "SysOp";
  m.subject = "/files/A.ZIP";
  m.body_file = dir_.file("missing.tpl");  // cannot be opened: no body, no tear line
  ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);
  // With no flags there is no FLAGS line, and with both points zero there is neither TOPT nor
  // FMPT, so PID is the last line before the NUL.
  EXPECT_EQ(after_msgid(message(1), "2:463/68\\.0"),
            std::string("\x01INTL 1:2/3 2:463/68\r"
                        "<MSGID>"
                        "\x01PID: K-Rov.NT 3.07\r") +
                '\0');
}

TEST_F(NetmailWriterTest, LongToNameAndSubjectAreCut) {
  Netmail m;
  m.destination = {2, 5020, 1, 0};
  m.origin = {2, 463, 68, 0};
  m.to_name = std::string(40, 'n');
  m.subject = std::string(90, 's');
  ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);
  std::string bytes = message(1);
  // 35 and 71 characters fill the 36- and 72-byte fields with room left for the NUL.
  EXPECT_EQ(bytes.substr(36, 36), std::string(35, 'n') + '\0');
  EXPECT_EQ(bytes.substr(72, 72), std::string(71, 's') + '\0');
}

TEST_F(NetmailWriterTest, NumbersFollowTheLargestMessageInAnyCase) {
  // The upper-case 1.MSG and 7.MSG count, while README.MSG and 99.TXT do not, so the first message
  // becomes 8.msg.
  test::write_bytes(mail_out() + "1.MSG", "");
  test::write_bytes(mail_out() + "7.MSG", "");
  test::write_bytes(mail_out() + "README.MSG", "");
  test::write_bytes(mail_out() + "99.TXT", "");
  Netmail m;
  m.destination = {2, 5020, 1, 0};
  m.origin = {2, 463, 68, 0};
  ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);
  // A number another writer took meanwhile is passed over.
  test::write_bytes(mail_out() + "9.msg", "");
  // The number after 8 is 9, which is now taken, so this message lands in 10.msg.
  ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);
  // Names keep their case, and nothing besides the messages and the other files remains.
  EXPECT_EQ(test::list_names(mail_out()),
            (std::vector<std::string>{"1.MSG", "10.msg", "7.MSG", "8.msg", "9.msg", "99.TXT",
                                      "README.MSG"}));
  EXPECT_GT(message(8).size(), 190u);
  EXPECT_GT(message(10).size(), 190u);
  EXPECT_EQ(run_.message_count, 2);
}

// Messages written within one tick of the clock would share a serial; a
// tosser that drops duplicates by MSGID would then lose all but one.
TEST_F(NetmailWriterTest, TenMessagesOfOneRunCarryTenDifferentMsgids) {
  Netmail m;
  m.destination = {2, 5020, 1, 0};
  m.origin = {2, 463, 68, 0};
  std::set<std::string> serials;
  for (int i = 1; i <= 10; ++i) {
    // In an empty MAIL_OUT message i lands in i.msg, so message(i) reads back the one just
    // written.
    ASSERT_EQ(create_netmail(run_, m), NetmailWrite::stored);
    std::smatch found;
    const std::string bytes = message(i);
    ASSERT_TRUE(std::regex_search(bytes, found,
                                  std::regex("\x01MSGID: 2:463/68\\.0 ([0-9a-f]{8})\r")))
        << bytes.substr(190);
    serials.insert(found[1]);
  }
  EXPECT_EQ(serials.size(), 10u);
  // The run keeps each serial it handed out, one per message.
  EXPECT_EQ(run_.msgid_serials.size(), 10u);
}

TEST_F(NetmailWriterTest, NoNumberLeftFailsAndCountsNothing) {
  // 32767 is the largest number allowed, so once it is taken no number is left.
  test::write_bytes(mail_out() + "32767.msg", "");
  Netmail m;
  m.destination = {2, 5020, 1, 0};
  m.origin = {2, 463, 68, 0};
  EXPECT_EQ(create_netmail(run_, m), NetmailWrite::not_stored);
  EXPECT_EQ(log(), create_error);
  EXPECT_EQ(run_.message_count, 0);
  // Nothing was reserved or left behind.
  EXPECT_EQ(test::list_names(mail_out()), std::vector<std::string>{"32767.msg"});
}

TEST_F(NetmailWriterTest, MailOutThatCannotTakeFilesFails) {
  // A directory that does not exist cannot take the message.
  run_.settings.MAIL_OUT = dir_.file("no-such-dir/");
  Netmail m;
  m.destination = {2, 5020, 1, 0};
  m.origin = {2, 463, 68, 0};
  EXPECT_EQ(create_netmail(run_, m), NetmailWrite::not_stored);
  EXPECT_EQ(log(), create_error);
  EXPECT_EQ(run_.message_count, 0);
}

TEST(NextMessageNumber, LargestNumberPlusOne) {
  struct Case {
    std::vector<std::string> names;
    std::optional<int> expected;
  } cases[] = {
      {{}, 1},
      {{"1.MSG", "7.msg", "README.MSG"}, 8},
      {{"12abc.MSG", "3.MSG"}, 13},   // the number at the start of the name counts
      {{"-5.MSG", "40000.MSG"}, 1},   // negative or outside 16 bits: no message number
      {{"32766.MSG"}, 32767},
      {{"32767.MSG"}, std::nullopt},
  };
  // Each case gets a fresh directory holding only its own names.
  for (const Case& c : cases) {
    test::ScratchDir dir;
    std::string path = dir.path() + "/";
    for (const std::string& name : c.names) test::write_bytes(path + name, "");
    // Besides returning the number, the call reserves it as an empty file, which is checked below.
    const std::optional<int> number = next_message_number(krov::test::real_disk(), path, ".MSG");
    EXPECT_EQ(number, c.expected) << ::testing::PrintToString(c.names);
    if (number) {
      std::string reserved = path + std::to_string(*number) + ".MSG";
      EXPECT_TRUE(std::filesystem::exists(reserved));
      EXPECT_EQ(std::filesystem::file_size(reserved), 0u);
    }
  }
}

TEST(NextMessageNumber, WithTheLastNumberTakenTheSearchStartsAfterIt) {
  test::ScratchDir dir;
  std::string path = dir.path() + "/";
  test::write_bytes(path + "50.msg", "");
  test::write_bytes(path + "6.msg", "");
  // With 5 passed as the last number the search starts at 6. 6 is taken, so 7 comes back even
  // though 50.msg is larger.
  EXPECT_EQ(next_message_number(krov::test::real_disk(), path, ".msg", 5), 7);
}

// A message appears under its number whole or not at all: it is written
// under a temporary name first, a number taken meanwhile is passed over,
// and no temporary file stays.
TEST(StoreMessage, TheWholeMessageTakesTheNextFreeNumber) {
  test::ScratchDir dir;
  const std::string path = dir.path() + "/";
  test::write_bytes(path + "3.msg", "older");
  // 3 is the largest number, so the first message takes 4.
  EXPECT_EQ(store_message(krov::test::real_disk(), path, ".msg", "first message"), 4);
  EXPECT_EQ(test::read_bytes(path + "4.msg"), "first message");
  test::write_bytes(path + "5.msg", "another writer's");
  // With 4 given as the last number, 5 belongs to another writer and stays untouched, so 6
  // follows.
  EXPECT_EQ(store_message(krov::test::real_disk(), path, ".msg", "second message", 4), 6);
  EXPECT_EQ(test::read_bytes(path + "5.msg"), "another writer's");
  EXPECT_EQ(test::read_bytes(path + "6.msg"), "second message");
  // No temporary name remains beside the four messages.
  EXPECT_EQ(test::list_names(dir.path()),
            (std::vector<std::string>{"3.msg", "4.msg", "5.msg", "6.msg"}));
}

// A full disk: the writer runs again in a child process whose files may
// not grow past 512 bytes, so the message cannot be written whole.
constexpr const char* disk_full_dir_variable = "KROV_NETMAIL_DISK_FULL_DIR";

// Run by the test below in a child under a file size limit: writes one
// message too large for the limit; the writer reports the failure and
// counts nothing.
TEST(NetmailDiskFull, DISABLED_MessageTooLargeForTheLimit) {
  const std::optional<std::string> dir = platform::get_env(disk_full_dir_variable);
  // Without the variable the test was run directly rather than as the child, and it stops here.
  ASSERT_TRUE(dir.has_value());
  RunState run{krov::test::real_disk(), krov::test::real_clock()};
  prepare_run(run, *dir + "netmail/", *dir + "k-rov.log");
  Netmail m;
  m.destination = {2, 5020, 1, 0};
  m.origin = {2, 463, 68, 0};
  // 2000 bytes of text cannot fit under the 512-byte limit.
  m.text = std::string(2000, 'x');
  EXPECT_EQ(create_netmail(run, m), NetmailWrite::not_stored);
  EXPECT_EQ(run.message_count, 0);
}

TEST(NetmailDiskFull, MessageThatCannotBeWrittenIsRemovedAndReported) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.file("netmail"));
  test::RunOptions options;
  options.env.push_back(std::string(disk_full_dir_variable) + "=" + dir.dir());
  // One block of file size, the 512-byte limit named above.
  options.file_size_blocks = 1;
  // Runs the disabled test by name in a child process; only that process carries the limit.
  const test::RunResult child =
      test::run_child_test(dir.path(), "NetmailDiskFull.DISABLED_MessageTooLargeForTheLimit",
                           options);
  EXPECT_TRUE(test::child_test_passed(child)) << child.out << child.err;
  // The partly written message was removed, so the netmail directory stays empty.
  EXPECT_TRUE(test::list_names(dir.file("netmail")).empty());
  EXPECT_EQ(test::read_bytes(dir.file("k-rov.log")), create_error);
}

}  // namespace
}  // namespace krov
