/*
 * Tests the inbound TIC scan and the helpers it relies on: file name checks, replace-mask checks,
 * quoting of area exec commands, and naming of kept TIC copies. The scan tests build a throwaway
 * node in SetUp. It has an inbound directory, one known sender, two areas read from an area table,
 * and an opened and loaded file index. Each test drops TIC and file pairs into the inbound through
 * receive, then calls scan_inbound with a break test that is called before each TIC. TearDown
 * expects closing the index to write it.
 */
#include "tic/inbound_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "areas/area_table.h"
#include "areas/file_index.h"
#include "core/crc32.h"
#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "tic/area_exec.h"
#include "tic/kept_tic.h"
#include "tic/replace.h"
#include "tic/tic_checks.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

TEST(TicChecksTest, BadFileNames) {
  // Refused: empty names, bare dots, either path separator, drive colons, redirect and pipe
  // characters, control bytes, wildcards, double quotes, and any name ending in the given
  // extension, whatever its case.
  for (const char* name :
       {"", ".", "..", "A\\B.ZIP", "A/B.ZIP", "A|B", "C:X", "A>B", "A<B", "A\tB.ZIP", "A\x7F",
        "OTHER.TIC", "other.tic", "*.ZIP", "A?.ZIP", "\"A\""})
    EXPECT_TRUE(is_bad_file_name(name, ".TIC")) << name;
  // Accepted: three dots, a leading dot, an inner space, and endings that only resemble the
  // extension (TIC without a dot, .TICK, .TI), so the extension must match the whole suffix.
  for (const char* name : {"NEWS.ZIP", "...", ".PROFILE", "A B.ZIP", "TIC", "X.TICK", "NEWS.TI"})
    EXPECT_FALSE(is_bad_file_name(name, ".TIC")) << name;
  // The extension is compared case-blind, and only the one passed is refused: .TIC passes once
  // .TIK is given.
  EXPECT_TRUE(is_bad_file_name("X.TIK", ".tik"));
  EXPECT_FALSE(is_bad_file_name("X.TIC", ".TIK"));
}

TEST(ReplaceTest, DangerousMasks) {
  // Dangerous: masks matching everything, starting with a wildcard, or with only one fixed
  // character before a wildcard in the base, and any mask leaving the area directory through a
  // separator or parent step.
  for (const char* mask : {"*.*", "*", "*.ZIP", "?OLD.ZIP", "A*.*", "Z*.*X", "SUB/OLD.ZIP",
                           "..\\OLD.ZIP", "../OLD.ZIP"})
    EXPECT_TRUE(replace_mask_too_dangerous(mask)) << mask;
  // Allowed: the empty mask, two or more fixed leading characters, a one-letter base with only the
  // extension wild, and an exact name.
  for (const char* mask : {"", "OLD*.ZIP", "OLD?.ZIP", "A.*", "AB*.*", "NEWS.ZIP"})
    EXPECT_FALSE(replace_mask_too_dangerous(mask)) << mask;
}

TEST(AreaExecTest, ReceivedTextsAreQuotedOnlyWhenTheyNeedIt) {
  EXPECT_EQ(area_exec_command("unzip -t", "FILES", "/in/NEWS.ZIP", "/in/AB.TIC"),
            "unzip -t FILES /in/NEWS.ZIP /in/AB.TIC");
  // An argument with shell metacharacters is wrapped in single quotes, and a quote inside it is
  // written as '\''.
  EXPECT_EQ(area_exec_command("check", "A&B", "/in/A $(X).ZIP", "/in/it's.tic"),
            "check 'A&B' '/in/A $(X).ZIP' '/in/it'\\''s.tic'");
}

TEST(AreaExecTest, QuotedNamesReachTheCommandWhole) {
  test::ScratchDir dir;
  const std::string out = dir.file("args");
  const std::string name = dir.file("A `B` $(C) 'D'; E.ZIP");
  // The redirect is part of the command text, so printf writes each following argument and a bar
  // into the file. The expected text shows that the name with backticks, $(), quotes and a
  // semicolon arrived as one unexpanded argument.
  run_area_exec("printf '%s|' >" + out, "FILES", name, "x.tic");
  EXPECT_EQ(test::read_bytes(out), "FILES|" + name + "|x.tic|");
}

TEST(KeptTicTest, NamesAreEightHexDigitsOfTheClocks) {
  // Eight upper-case zero-padded hex digits between the directory prefix and the extension, whose
  // case is kept.
  EXPECT_EQ(kept_tic_name("TICS/", 0x1A2B, ".TIC"), "TICS/00001A2B.TIC");
  EXPECT_EQ(kept_tic_name("", 0xFEDCBA98, ".tic"), "FEDCBA98.tic");
  // Both expected results match an exclusive or of the two values, so applying the same second
  // value twice returns the first.
  EXPECT_EQ(kept_tic_number(0x65000000, 0x1234), 0x65001234u);
  EXPECT_EQ(kept_tic_number(0x65001234, 0x1234), 0x65000000u);

  test::ScratchDir dir;
  // The drawn name must have this form inside the given directory and must not exist yet.
  const std::string drawn = draw_kept_tic_name(krov::test::real_disk(), krov::test::real_clock(),
                                               dir.path() + "/", ".TIC");
  EXPECT_TRUE(std::regex_match(drawn, std::regex(".*/[0-9A-F]{8}\\.TIC"))) << drawn;
  EXPECT_FALSE(krov::test::real_disk().exists(drawn));
}

TEST(KeptTicTest, ATakenNameIsFollowedByAFreeOneFarFromIt) {
  test::ScratchDir dir;
  const std::string tics = dir.path() + "/";
  // The names one busy second draws lie side by side.
  const std::uint32_t first = 0x65001A00;
  // 500 consecutive numbers are taken, with the extension's case alternating.
  for (std::uint32_t n = first; n < first + 500; ++n)
    test::write_bytes(kept_tic_name(tics, n, n % 2 ? ".TIC" : ".tic"), "");
  // A free starting number is returned unchanged.
  EXPECT_EQ(free_kept_tic_name(krov::test::real_disk(), tics, first - 1, ".TIC"),
            kept_tic_name(tics, first - 1, ".TIC"));
  // When the start is taken, the search steps by next_kept_tic_number. Its first step is taken
  // too, so the expected name is the second step, not a neighbour inside the block.
  const std::uint32_t second = next_kept_tic_number(first + 7);
  test::write_bytes(kept_tic_name(tics, second, ".TIC"), "");
  const std::string next = free_kept_tic_name(krov::test::real_disk(), tics, first + 7, ".TIC");
  EXPECT_EQ(next, kept_tic_name(tics, next_kept_tic_number(second), ".TIC"));
  EXPECT_FALSE(krov::test::real_disk().exists(next));
}

// A node built in memory: one sender, a few areas, an open index.
class InboundScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every path setting below is built by appending to this slash-terminated directory.
    const std::string node = dir_.path() + "/";
    run_.files = ProgramFiles::from_argv0(node + "k-rov");
    run_.settings = Settings::defaults(node);
    run_.settings.INBOUND = node + "in/";
    for (const std::string& d : {run_.settings.INBOUND, run_.settings.TICS, run_.settings.BADTICS})
      fs::create_directories(d);
    run_.log.set_file(node + "k-rov.log", krov::test::real_disk());
    run_.own.main = {2, 5020, 100, 0};
    // receive writes this sender's address and password into every TIC.
    run_.nodes.add({{2, 5020, 1, 0}, "SECRET", "A", ""});

    // Two areas separated by a blank line: FILES files into areas/files, and LISTED takes its path
    // from listed.lst, which only the test using it writes.
    const std::string table = "Path " + node + "areas/files/*.*\r\nArea FILES\r\nUplinks 1\r\n" +
                              "Downlinks 7\r\nFlags +K\r\n\r\nPath @listed.lst\r\nArea LISTED\r\n" +
                              "Uplinks 1\r\n";
    ASSERT_EQ(
        read_area_table(table, run_.areas, run_.own.main, [](const std::string&) { return false; }),
        TableRead::read);
    ASSERT_EQ(open_index(run_.file_index, krov::test::real_disk(), run_.files, false,
                         {run_.settings.TICS, run_.settings.TICExtension}),
              IndexOpen::ok);
    ASSERT_EQ(load_index(run_.file_index, run_.log), IndexLoad::loaded);
  }
  void TearDown() override {
    EXPECT_EQ(close_index(run_.file_index, run_.log), IndexWrite::written);
  }

  std::string node(const std::string& name) const { return dir_.file(name); }

  // Writes the file into the inbound, then a TIC naming it with its CRC, the known sender and that
  // sender's password.
  void receive(const std::string& tic_name, const std::string& file_name,
               const std::string& contents, const std::string& area = "FILES") const {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32_string(contents)));
    test::write_bytes(node("in/" + file_name), contents);
    test::write_bytes(node("in/" + tic_name), "Area " + area + "\r\nFile " + file_name +
                                                  "\r\nCrc " + crc +
                                                  "\r\nFrom 2:5020/1\r\nPw SECRET\r\n");
  }

  // Saving and reloading makes the records those read back from disk.
  std::vector<IndexRecord> saved_index() {
    EXPECT_EQ(save_index(run_.file_index, run_.log), IndexWrite::written);
    EXPECT_EQ(load_index(run_.file_index, run_.log), IndexLoad::loaded);
    return run_.file_index.records();
  }

  std::string log() const { return test::read_bytes(node("k-rov.log")); }

  test::ScratchDir dir_;
  // Members are built in declaration order, and captured_ must follow run_ because it attaches to
  // run_.log.
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST_F(InboundScanTest, BreakTestIsAskedBeforeEachTicAndStopsTheScan) {
  receive("A.TIC", "A.ZIP", "a");
  receive("B.TIC", "B.ZIP", "b");
  receive("C.TIC", "C.ZIP", "c");
  int asked = 0;
  // The third call, made before C.TIC, stops the scan. A and B are filed, C's pair stays, and the
  // result is still done. The expectations rely on TICs being taken in name order.
  EXPECT_EQ(scan_inbound(run_, [&asked] { return ++asked == 3; }), ModeResult::done);

  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(fs::exists(node("areas/files/A.ZIP")));
  EXPECT_TRUE(fs::exists(node("areas/files/B.ZIP")));
  EXPECT_TRUE(fs::exists(node("in/C.TIC")));
  EXPECT_TRUE(fs::exists(node("in/C.ZIP")));
  EXPECT_NE(log().find(" \x10 K-Rov: Operation has been terminated by user.\r\n"),
            std::string::npos);
}

// The second copy of a file arrives while the scan runs: its TIC was there
// from the start, its file is completed by the mailer after the first copy
// has been filed. The record the first copy appended counts for it.
class SecondCopyInOneScanTest : public InboundScanTest {
 protected:
  void scan_with_second_copy(const std::string& first, const std::string& second) {
    receive("A.TIC", "NEWS.ZIP", first);
    receive("B.TIC", "NEWS.ZIP", second);
    // The second receive left the second copy in in/NEWS.ZIP, so the first copy is written back to
    // match A.TIC's CRC. The call made before B.TIC swaps the second copy in, and no call stops
    // the scan.
    test::write_bytes(node("in/NEWS.ZIP"), first);
    int asked = 0;
    ASSERT_EQ(scan_inbound(run_,
                           [&] {
                             if (++asked == 2) test::write_bytes(node("in/NEWS.ZIP"), second);
                             return false;
                           }),
              ModeResult::done);
  }
};

TEST_F(SecondCopyInOneScanTest, SameCrcIsADupe) {
  scan_with_second_copy("same", "same");

  // With a matching CRC the filed copy stays, B.TIC goes to BADTICS, and only A's kept TIC and
  // record exist.
  EXPECT_EQ(test::read_bytes(node("areas/files/NEWS.ZIP")), "same");
  EXPECT_NE(log().find(" ? K-Rov Warning: file NEWS.ZIP is duplicated in area FILES\r\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(test::list_names(node("BADTICS")), std::vector<std::string>{"B.TIC"});
  EXPECT_EQ(test::list_names(node("TICS")).size(), 1u);
  EXPECT_EQ(saved_index().size(), 1u);
}

TEST_F(SecondCopyInOneScanTest, OtherCrcReplacesWithOneRecordAndOneKeptTic) {
  scan_with_second_copy("first", "second");

  // With a differing CRC the file is replaced, yet one kept TIC and one record remain. The record
  // names that TIC by the hex digits of its file name and carries the second copy's CRC.
  EXPECT_EQ(test::read_bytes(node("areas/files/NEWS.ZIP")), "second");
  const std::vector<std::string> kept = test::list_names(node("TICS"));
  ASSERT_EQ(kept.size(), 1u);
  const std::vector<IndexRecord> records = saved_index();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tic_number, std::stoul(kept[0].substr(0, 8), nullptr, 16));
  EXPECT_EQ(records[0].content_crc, crc32_string("second"));
}

TEST_F(InboundScanTest, AreaNamedByAPathListIsFiledIntoItsFirstMasksDirectory) {
  test::write_bytes(node("listed.lst"),
                    node("areas/listed/*.ZIP") + "\r\n" + node("areas/other/*.*") + "\r\n");
  receive("L.TIC", "LIST.ZIP", "listed", "LISTED");
  // The file lands in the directory of the first mask in listed.lst, and both the TIC and the file
  // leave the inbound.
  ASSERT_EQ(scan_inbound(run_, {}), ModeResult::done);

  EXPECT_EQ(test::read_bytes(node("areas/listed/LIST.ZIP")), "listed");
  EXPECT_TRUE(test::list_names(node("in")).empty());
}

TEST_F(InboundScanTest, EmptyInboundScansNothing) {
  int asked = 0;
  // With nothing to scan, the break test is never called, and a missing inbound directory is no
  // error.
  EXPECT_EQ(scan_inbound(run_, [&asked] { return ++asked > 0; }), ModeResult::done);
  EXPECT_EQ(asked, 0);
  fs::remove_all(node("in"));
  EXPECT_EQ(scan_inbound(run_, {}), ModeResult::done);
}

}  // namespace
}  // namespace krov
