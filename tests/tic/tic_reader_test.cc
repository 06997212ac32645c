/*
 * Exercises read_tic, which parses a TIC file from disk into a TicRecord for a node whose own
 * addresses are 2:5020/100 and the AKA 2:5020/100.7. Most tests write text to a scratch file
 * through write_tic, read it back with read_text, then check one field. Tables of cases pin down
 * each keyword's rules: which occurrence wins, widths, trimming, number parsing and address
 * checks. Other tests cover line-length limits, binary input, very large SEEN-BY text, files that
 * cannot be opened and the debug lines written to the captured log.
 */
#include "tic/tic_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// The node the TICs are read at: main address 2:5020/100, one AKA.
OwnAddresses own_node() {
  OwnAddresses own;
  own.main = Address{2, 5020, 100, 0};
  // The AKA is the second own address, the one that Destination lines may name besides the main
  // address.
  own.akas.push_back(Address{2, 5020, 100, 7});
  return own;
}

class TicReaderTest : public ::testing::Test {
 protected:
  // Writes the text as-is, with no line-ending conversion, to a file in the scratch directory and
  // returns its path. An open or write failure fails the test, but the path is still returned.
  std::string write_tic(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    platform::File file;
    EXPECT_TRUE(file.open(krov::test::real_disk(), path, platform::OpenMode::write,
                          platform::Share::deny_none));
    EXPECT_TRUE(file.write(text));
    return path;
  }

  // Reads a TIC made of `text`; the test fails when it cannot be read.
  TicRecord read_text(const std::string& text) {
    TicRecord record;
    // Every call reuses the name test.tic.
    EXPECT_EQ(read_tic(krov::test::real_disk(), write_tic("test.tic", text), record, own_, log_),
              TicRead::read);
    return record;
  }

  std::string console_text() { return captured_.console(); }

  test::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  OwnAddresses own_ = own_node();
  // The reader logs into log_, so captured_ must be declared after it in order to hook it.
  Log log_;
  test::CapturedConsole captured_{log_, test::CapturedConsole::Output::with_console};
};

TEST_F(TicReaderTest, ReadsRealWorldTicWithCrLf) {
  TicRecord r;
  ASSERT_EQ(
      read_tic(krov::test::real_disk(), KROV_FIXTURES "/tic/nodediff_crlf.tic", r, own_, log_),
      TicRead::read);
  EXPECT_EQ(r.file_name, "NODEDIFF.Z46");
  EXPECT_EQ(r.description, "Nodediff for day 046");
  EXPECT_EQ(r.area, "NODEDIFF");
  EXPECT_EQ(r.magic, "NODEDIFF");
  EXPECT_EQ(r.crc, 0x1A2B3C4Du);
  EXPECT_EQ(r.origin, "2:2/0");
  EXPECT_EQ(r.from, "2:5020/1");
  // Path lines keep their keyword and end in a bare newline, whatever line ending the file used.
  EXPECT_EQ(r.path,
            "Path 2:2/0 919364400 Wed Feb 17 12:00:00 1999 UTC\n"
            "Path 2:5020/1 919365000 Wed Feb 17 12:10:00 1999 UTC\n");
  EXPECT_EQ(r.password, "SECRET");
  EXPECT_EQ(r.replaces, "nodediff.z39");
  EXPECT_EQ(r.to, (Address{2, 5020, 100, 0}));
  EXPECT_EQ(r.receipt, Address{});
  // SeenBy values are joined, each one followed by a single blank.
  EXPECT_EQ(r.seen_by, "2:2/0 2:5020/1 2:5020/100 ");
}

TEST_F(TicReaderTest, ReadsLowerCaseKeywordsTabsAndLoneLf) {
  TicRecord r;
  ASSERT_EQ(
      read_tic(krov::test::real_disk(), KROV_FIXTURES "/tic/fpc_lf_lowercase.tic", r, own_, log_),
      TicRead::read);
  EXPECT_EQ(r.file_name, "FPC-2.6.ZIP");
  EXPECT_EQ(r.description, "Free Pascal compiler, 2.6");
  EXPECT_EQ(r.area, "DEVTOOLS");
  EXPECT_EQ(r.crc, 0x89ABCDEFu);
  EXPECT_EQ(r.origin, "2:463/5.1");
  EXPECT_EQ(r.from, "2:463/5");
  EXPECT_EQ(r.to, (Address{2, 5020, 100, 0}));
  // SEEN-BY addresses are stored exactly as written, short forms included.
  EXPECT_EQ(r.seen_by, "463/5 5020/1 5020/100 ");
  EXPECT_EQ(r.path, "Path 2:463/5 1060000000 Thu Aug  4 12:26:40 2003 UTC+0300\n");
  EXPECT_EQ(r.password, "pass1");
  EXPECT_EQ(r.receipt, (Address{2, 463, 5, 1}));
}

TEST_F(TicReaderTest, CrLfAndLfGiveTheSameRecord) {
  platform::File fixture;
  ASSERT_TRUE(fixture.open(krov::test::real_disk(), KROV_FIXTURES "/tic/nodediff_crlf.tic",
                           platform::OpenMode::read, platform::Share::deny_none));
  std::string crlf;
  ASSERT_TRUE(fixture.read_all(crlf));
  std::string lf;
  // Dropping every carriage return turns the fixture into LF-only text.
  for (char c : crlf)
    if (c != '\r') lf += c;
  // Makes sure the fixture really holds CR bytes; otherwise the comparison would prove nothing.
  ASSERT_NE(lf, crlf);
  TicRecord a = read_text(crlf);
  TicRecord b = read_text(lf);
  EXPECT_EQ(a.file_name, b.file_name);
  EXPECT_EQ(a.description, b.description);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.seen_by, b.seen_by);
  EXPECT_EQ(a.password, b.password);
  EXPECT_EQ(a.crc, b.crc);
}

// Single-field behaviour: TIC text in, one field out.
struct FieldCase {
  const char* what;
  std::string tic;
  // A pointer to member, so that one loop can check whichever string field a case names.
  std::string TicRecord::*field;
  std::string expected;
};

TEST_F(TicReaderTest, TextFields) {
  // File is upper-cased only in a-z, and the later line wins. Desc keeps the first non-empty
  // value, cut at a semicolon and trimmed of blanks. Replaces refuses values that contain a slash
  // or backslash and keeps what it had. Keywords match in any letter case, but only as a whole
  // word.
  const FieldCase cases[] = {
      {"file upper-cased", "File readme.txt\r\n", &TicRecord::file_name, "README.TXT"},
      {"keyword in any case", "fILE a.b\r\n", &TicRecord::file_name, "A.B"},
      {"only a-z upper-cased", "File \xe4\xf6-x.zip\r\n", &TicRecord::file_name,
       "\xe4\xf6-X.ZIP"},
      {"later File wins", "File one.zip\r\nFile two.zip\r\n", &TicRecord::file_name, "TWO.ZIP"},
      {"first Desc wins", "Desc first\r\nDesc second\r\n", &TicRecord::description, "first"},
      {"semicolon cuts desc", "Desc Fast archiver  ; v2\r\n", &TicRecord::description,
       "Fast archiver"},
      {"keyword alone", "Desc\r\n", &TicRecord::description, ""},
      {"keyword alone then a value", "Desc   \r\nDesc later\r\n", &TicRecord::description,
       "later"},
      {"comment only value", "Desc ;nothing\r\nDesc real\r\n", &TicRecord::description,
       "real"},
      {"blanks and tabs before value", "Area\t \t ALLFILES \t\r\n", &TicRecord::area,
       "ALLFILES"},
      {"leading blanks on the line", "   Magic  NODELIST\r\n", &TicRecord::magic, "NODELIST"},
      {"later Area wins", "Area ONE\r\nArea TWO\r\n", &TicRecord::area, "TWO"},
      {"replaces mask stored", "Replaces NODEDIFF.*\r\n", &TicRecord::replaces,
       "NODEDIFF.*"},
      {"replaces with backslash refused", "Replaces ..\\K-ROV.CTL\r\n", &TicRecord::replaces,
       ""},
      {"replaces with slash refused", "Replaces ../K-ROV.CTL\r\n", &TicRecord::replaces, ""},
      {"refused replaces keeps earlier", "Replaces OLD.ZIP\r\nReplaces /etc/passwd\r\n",
       &TicRecord::replaces, "OLD.ZIP"},
      {"unknown keyword skipped", "LDesc 100\r\nFile x\r\n", &TicRecord::file_name, "X"},
      {"keyword is the whole word", "Filename y\r\nFiles z\r\n", &TicRecord::file_name, ""},
      {"NUL ends the text", std::string("File FOO.ZIP\0junk\r\n", 19), &TicRecord::file_name,
       "FOO.ZIP"},
      {"pw", "pw abc\r\n", &TicRecord::password, "abc"},
  };
  // The NUL case is built with an explicit length of 19, since a plain literal would end at the
  // NUL; the reader ends the line's text there too.
  for (const auto& c : cases) {
    TicRecord r = read_text(c.tic);
    EXPECT_EQ(r.*c.field, c.expected) << c.what;
  }
}

TEST_F(TicReaderTest, ValuesAreCutAtTheirWidths) {
  // 280 characters overflow every field. The file name and Replaces keep 39, the description 249,
  // area, magic, origin and from 79, and the password 29.
  const std::string long_value(280, 'x');
  TicRecord r = read_text("File " + long_value + "\r\nDesc " + long_value + "\r\nArea " +
                          long_value + "\r\nMagic " + long_value + "\r\nOrigin " + long_value +
                          "\r\nFrom " + long_value + "\r\nPw " + long_value + "\r\nReplaces " +
                          long_value + "\r\n");
  EXPECT_EQ(r.file_name, std::string(39, 'X'));
  EXPECT_EQ(r.description, std::string(249, 'x'));
  EXPECT_EQ(r.area, std::string(79, 'x'));
  EXPECT_EQ(r.magic, std::string(79, 'x'));
  EXPECT_EQ(r.origin, std::string(79, 'x'));
  EXPECT_EQ(r.from, std::string(79, 'x'));
  EXPECT_EQ(r.password, std::string(29, 'x'));
  EXPECT_EQ(r.replaces, std::string(39, 'x'));
}

TEST_F(TicReaderTest, SizeValues) {
  // Size is an optional 64-bit value. A missing, empty, signed, suffixed, two-word or overflowing
  // value gives no size, and of two valid lines the later wins. 18446744073709551615 is
  // UINT64_MAX; one more overflows.
  const struct {
    std::string tic;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"", std::nullopt},
      {"Size 18734\r\n", 18734},
      {"size   0  \r\n", 0},
      {"Size 5000000000\r\n", 5000000000},
      {"Size 18446744073709551615\r\n", UINT64_MAX},
      {"Size 18446744073709551616\r\n", std::nullopt},
      {"Size 12k\r\n", std::nullopt},
      {"Size -1\r\n", std::nullopt},
      {"Size 1 2\r\n", std::nullopt},
      {"Size\r\n", std::nullopt},
      {"Size 100\r\nSize 7\r\n", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.tic).size, c.expected) << c.tic;
}

TEST_F(TicReaderTest, CrcValues) {
  // CRC is hexadecimal in any letter case, with an optional 0x prefix, and stops at the first
  // blank. A later line that is not hex, or has nine digits and so exceeds 32 bits, leaves the
  // earlier value. With no valid line the CRC is 0.
  const struct {
    std::string tic;
    std::uint32_t expected;
  } cases[] = {
      {"crc 1a2b3c4d\r\n", 0x1A2B3C4D},
      {"Crc 1A2B3C4D\r\n", 0x1A2B3C4D},
      {"CRC 0000abcd\r\n", 0xABCD},
      {"CRC 0x1F\r\n", 0x1F},
      {"CRC 1F trailing words\r\n", 0x1F},
      {"CRC 12345678\r\nCRC xyz\r\n", 0x12345678},         // not hexadecimal: kept
      {"CRC 12345678\r\nCRC 123456789\r\n", 0x12345678},   // beyond 32 bits: kept
      {"CRC ghij\r\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.tic).crc, c.expected) << c.tic;
}

TEST_F(TicReaderTest, ToAndDestinationAddresses) {
  // To takes the address after a comma, or else the whole value; a bare number is a node relative
  // to the main address. A To line with no address clears an earlier To. Destination takes the
  // address before the comma only when it touches the comma and is one of this node's own
  // addresses; it replaces an earlier To, and a later To replaces it in turn.
  const struct {
    std::string tic;
    Address expected;
  } cases[] = {
      {"To Igor Ivanov, 2:5020/100\r\n", {2, 5020, 100, 0}},
      {"To 2:463/5.1\r\n", {2, 463, 5, 1}},
      {"To 7\r\n", {2, 5020, 7, 0}},  // relative to the main address
      {"To Igor Ivanov\r\n", {}},
      {"To 2:5020/1\r\nTo Sysop\r\n", {}},
      {"Destination 2:5020/100.7, Igor Ivanov\r\n", {2, 5020, 100, 7}},
      {"Destination 2:5020/100\r\n", {2, 5020, 100, 0}},
      // A blank before the comma: no address, so the To line stands.
      {"Destination 2:5020/100 , Igor\r\n", {}},
      {"To 2:463/5\r\nDestination 2:5020/100 , Igor\r\n", {2, 463, 5, 0}},
      {"To 2:463/5\r\nDestination 2:5020/100.7 ,Me\r\n", {2, 463, 5, 0}},
      {"To 2:5020/1\r\nDestination 2:463/5, Foreign Node\r\n", {2, 5020, 1, 0}},
      {"Destination 2:463/5, Foreign\r\n", {}},
      {"Destination 2:5020/100, Me\r\nTo 2:463/5\r\n", {2, 463, 5, 0}},
      {"To 2:463/5\r\nDestination 2:5020/100.7, Me\r\n", {2, 5020, 100, 7}},
      {"Destination Igor, Ivanov\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.tic).to, c.expected) << c.tic;
}

TEST_F(TicReaderTest, ReceiptAddress) {
  // RRQ needs at least zone:net/node. A missing node, a name or a part beyond 16 bits leaves no
  // receipt, and the later valid line wins.
  const struct {
    std::string tic;
    Address expected;
  } cases[] = {
      {"RRQ 2:5020/100.5\r\n", {2, 5020, 100, 5}},
      {"RRQ 2:5020/100\r\n", {2, 5020, 100, 0}},
      {"RRQ 2:5020\r\n", {}},        // no node: no guessed receiver
      {"RRQ Igor\r\n", {}},
      {"RRQ 2:70000/1\r\n", {}},     // beyond 16 bits
      {"RRQ 2:5020/1\r\nRRQ 2:5020/2.1\r\n", {2, 5020, 2, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.tic).receipt, c.expected) << c.tic;
}

TEST_F(TicReaderTest, AddressesBeyondSixteenBitsDoNotWrapIntoOtherNodes) {
  TicRecord r = read_text(
      "File A.ZIP\r\nTo 2:70000/1\r\nDestination 2:5020/65636, x\r\nFrom 99999:1/1\r\n"
      "SeenBy 2:70000/1 99999:1/1\r\n");
  EXPECT_EQ(r.file_name, "A.ZIP");
  // Wrapped, 65636 would be node 100: this node. Both lines are refused.
  EXPECT_EQ(r.to, Address{});
  // From and SeenBy are kept as text, so their out-of-range numbers stay as written.
  EXPECT_EQ(r.from, "99999:1/1");
  EXPECT_EQ(r.seen_by, "2:70000/1 99999:1/1 ");
}

TEST_F(TicReaderTest, OneHundredFiftySeenByLines) {
  // Each value is exactly 40 characters, so the joined text is 150 × 41 = 6150 characters.
  std::string tic = "File A.ZIP\r\n";
  std::string expected;
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(1000 + i);
    const std::string v = "2:5020/" + n + " 2:5021/" + n + " 2:5022/" + n + " 9/99";
    ASSERT_EQ(v.size(), 40u);
    tic += "SeenBy " + v + "\r\n";
    expected += v + " ";
  }
  TicRecord r = read_text(tic);
  EXPECT_EQ(r.seen_by, expected);
  EXPECT_EQ(r.file_name, "A.ZIP");
}

TEST_F(TicReaderTest, PathLinesStopBelowTheLimit) {
  // Each line adds its value and six characters; the value must fit with
  // the text so far below 2040.
  std::string tic;
  std::string value(50, 'p');
  for (int i = 0; i < 40; ++i) tic += "Path " + value + "\r\n";
  tic += "Path short\r\n";
  TicRecord r = read_text(tic);
  // 36 lines of 56 (2016): the 37th would need 2016 + 50 < 2040.
  std::string expected;
  for (int i = 0; i < 36; ++i) expected += "Path " + value + "\n";
  expected += "Path short\n";  // 2016 + 5 < 2040: a short line still fits
  EXPECT_EQ(r.path, expected);
  // However many lines are offered, the stored Path text stays within path_width.
  EXPECT_LE(r.path.size(), TicRecord::path_width);
}

TEST_F(TicReaderTest, PathLimitBoundary) {
  // 2000 characters of path text from 40 lines of 44 + 6.
  std::string tic;
  for (int i = 0; i < 40; ++i) tic += "Path " + std::string(44, 'a') + "\r\n";
  std::string base = read_text(tic).path;
  ASSERT_EQ(base.size(), 2000u);
  // 2000 + 39 = 2039 is below 2040, so the line is taken and the text grows by 45 to 2045. With 40
  // characters the sum reaches 2040, the line is dropped and the text is unchanged.
  EXPECT_EQ(read_text(tic + "Path " + std::string(39, 'b') + "\r\n").path.size(), 2045u);
  EXPECT_EQ(read_text(tic + "Path " + std::string(40, 'b') + "\r\n").path, base);
}

TEST_F(TicReaderTest, LongLinesAreReadInPieces) {
  // 400 characters: 298 of them form the first line, the rest is a line of
  // its own that does not begin with a keyword.
  TicRecord r = read_text("Desc " + std::string(395, 'd') + "\r\nFile A.ZIP\r\n");
  // The first 298-character piece holds 293 d's after "Desc ", cut to 249. The 102 left over start
  // with no keyword and are skipped.
  EXPECT_EQ(r.description, std::string(249, 'd'));
  EXPECT_EQ(r.file_name, "A.ZIP");
  // A remainder that begins with a keyword is read as that keyword's line.
  r = read_text("Origin " + std::string(291, 'o') + "File SPLIT.ZIP\r\n");
  EXPECT_EQ(r.origin, std::string(79, 'o'));
  EXPECT_EQ(r.file_name, "SPLIT.ZIP");
}

TEST_F(TicReaderTest, BinaryGarbageAndNulBytesReadWithoutHarm) {
  // A fixed seed makes the garbage the same on every run.
  std::mt19937 random(12345);
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage += static_cast<char>(random() & 0xFF);
  TicRecord r = read_text(garbage + "\r\nFile AFTER.ZIP\r\n" + std::string(1000, '\0') +
                          "\nArea X\n" + garbage);
  // Only the width bounds are checked, because the garbage may itself contain lines that set
  // fields.
  EXPECT_LE(r.file_name.size(), TicRecord::file_name_width);
  EXPECT_LE(r.description.size(), TicRecord::description_width);
  EXPECT_LE(r.path.size(), TicRecord::path_width);
  EXPECT_LE(r.password.size(), TicRecord::password_width);
  // Lines after the garbage that the garbage did not touch are read.
  TicRecord clean = read_text(std::string(300, '\0') + "\nFile CLEAN.ZIP\n\x01\x02\x7f\n");
  // The NULs and the control bytes form lines with no keyword, so only the File line sets a field.
  EXPECT_EQ(clean.file_name, "CLEAN.ZIP");
}

// SEEN-BY lines of 6 + 1 + 272 characters, as many as asked, are read whole
// into one text. `seconds`: the processor time of the read, so that a busy
// machine does not count; growth that copied the text per line would take
// minutes at 50 MB.
class LongSeenByTic : public TicReaderTest {
 protected:
  void read_seen_by_lines(int lines, double& seconds) {
    // Builds a 272-character value of addresses. Its last character is forced off a blank because
    // trailing blanks are trimmed, which would shorten the stored text.
    const std::string value = [] {
      std::string v;
      while (v.size() < 272) v += "2:5020/" + std::to_string(1000 + v.size()) + " ";
      v.resize(272);
      if (v.back() == ' ') v.back() = '9';
      return v;
    }();
    std::string tic = "File BIG.ZIP\r\n";
    // Each line is 7 + 272 + 2 = 281 bytes, the value size plus 9, so the test's own string is
    // built without regrowing.
    tic.reserve(lines * (value.size() + 9) + 64);
    for (int i = 0; i < lines; ++i) tic.append("SeenBy ").append(value).append("\r\n");
    tic += "Area LAST\r\n";
    const std::string path = write_tic("big.tic", tic);
    TicRecord r;
    // std::clock measures processor time, so time spent waiting on a busy machine is not counted.
    const std::clock_t start = std::clock();
    ASSERT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::read);
    seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    // Each line adds the value and one blank, 273 characters per line.
    EXPECT_EQ(r.seen_by.size(), lines * (value.size() + 1));
    EXPECT_EQ(r.seen_by.substr(0, value.size() + 1), value + " ");
    EXPECT_EQ(r.area, "LAST");
  }
};

TEST_F(LongSeenByTic, FiveMegabyteSeenBy) {
  double seconds = 0;
  // 19000 lines of 273 characters give about 5.2 million characters of SeenBy text; the time is
  // not checked here.
  read_seen_by_lines(19000, seconds);
}

// About 53 MB (make bench).
class LongSeenByTicPerf : public LongSeenByTic {};

TEST_F(LongSeenByTicPerf, FiftyMegabyteSeenBy) {
  // Starts high so that a read failing its ASSERT, which returns early without setting seconds,
  // also fails the time check.
  double seconds = 1e9;
  // 190000 lines of 281 bytes make a TIC of about 53 MB.
  read_seen_by_lines(190000, seconds);
  EXPECT_LT(seconds, 20.0);
}

TEST_F(TicReaderTest, EachReadStartsFromAnEmptyRecord) {
  TicRecord r;
  // The first TIC sets every field the second one lacks, so any leftover value would show.
  ASSERT_EQ(read_tic(krov::test::real_disk(),
                     write_tic("a.tic",
                               "File A.ZIP\r\nDesc d\r\nSeenBy 2:5020/1\r\nPath p\r\n"
                               "To 2:5020/1\r\nRRQ 2:5020/1\r\nCrc 1\r\n"),
                     r, own_, log_),
            TicRead::read);
  ASSERT_EQ(r.description, "d");
  ASSERT_EQ(read_tic(krov::test::real_disk(), write_tic("b.tic", "File B.ZIP\r\n"), r, own_, log_),
            TicRead::read);
  EXPECT_EQ(r.file_name, "B.ZIP");
  EXPECT_EQ(r.description, "");
  EXPECT_EQ(r.seen_by, "");
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.to, Address{});
  EXPECT_EQ(r.receipt, Address{});
  EXPECT_EQ(r.crc, 0u);
}

TEST_F(TicReaderTest, UnreadableTicsFailAndClearTheRecord) {
  TicRecord r;
  // Stale values show that a failed open still clears the record.
  r.set_file_name("stale");
  r.seen_by = "2:5020/1 ";
  // An empty path fails the same way as a missing file.
  EXPECT_EQ(read_tic(krov::test::real_disk(), "", r, own_, log_), TicRead::cannot_open);
  EXPECT_EQ(r.file_name, "");
  r.set_file_name("stale");
  r.seen_by = "2:5020/1 ";
  EXPECT_EQ(read_tic(krov::test::real_disk(), (dir_ / "missing.tic").string(), r, own_, log_),
            TicRead::cannot_open);
  EXPECT_EQ(r.file_name, "");
  EXPECT_EQ(r.seen_by, "");
  EXPECT_EQ(console_text(), "");  // nothing logged
}

TEST_F(TicReaderTest, TicHeldByAnotherProgramIsLeftAlone) {
  std::string path = write_tic("held.tic", "File HELD.ZIP\r\n");
  platform::File mailer;
  // A handle opened with deny_all makes read_tic fail to open the file until that handle is
  // closed, and the record stays empty meanwhile.
  ASSERT_TRUE(mailer.open(krov::test::real_disk(), path, platform::OpenMode::update,
                          platform::Share::deny_all));
  TicRecord r;
  EXPECT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::cannot_open);
  EXPECT_EQ(r.file_name, "");
  mailer.close();
  EXPECT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::read);
  EXPECT_EQ(r.file_name, "HELD.ZIP");
}

TEST_F(TicReaderTest, ReadOnlyTicIsLeftAlone) {
  std::string path = write_tic("ro.tic", "File RO.ZIP\r\n");
  // Only the read-only attribute changes between the two reads, so the cannot_open comes from it
  // alone.
  ASSERT_TRUE(krov::test::real_disk().set_read_only(path, true));
  TicRecord r;
  EXPECT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::cannot_open);
  ASSERT_TRUE(krov::test::real_disk().set_read_only(path, false));
  EXPECT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::read);
  EXPECT_EQ(r.file_name, "RO.ZIP");
}

TEST_F(TicReaderTest, FindsTheTicWhateverItsLetterCase) {
  write_tic("ab12cd34.tic", "File CASE.ZIP\r\n");
  TicRecord r;
  // The file was written in lower case and is asked for in upper case.
  EXPECT_EQ(read_tic(krov::test::real_disk(), (dir_ / "AB12CD34.TIC").string(), r, own_, log_),
            TicRead::read);
  EXPECT_EQ(r.file_name, "CASE.ZIP");
}

TEST_F(TicReaderTest, DebugLines) {
  std::string path = write_tic("d.tic", "File D.ZIP\r\n");
  TicRecord r;
  ASSERT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::read);
  EXPECT_EQ(console_text(), "");
  // With debug on, each call logs Opening tic before the open and Reading tic only after it
  // succeeds, so the missing file adds just the first line.
  log_.set_debug(true);
  ASSERT_EQ(read_tic(krov::test::real_disk(), path, r, own_, log_), TicRead::read);
  std::string missing = (dir_ / "none.tic").string();
  ASSERT_EQ(read_tic(krov::test::real_disk(), missing, r, own_, log_), TicRead::cannot_open);
  EXPECT_EQ(console_text(), "Opening tic " + path + "\nReading tic " + path +
                                "\nOpening tic " + missing + "\n");
}

}  // namespace
}  // namespace krov
