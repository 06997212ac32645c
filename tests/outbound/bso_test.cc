/*
 * Tests the outbound code: naming flow files and busy flags by address, FlagsDir flag names built
 * from a CRC, appending lines to lists and flow files, and detecting busy flags. Names write net
 * and node as four hex digits each and a point as eight digits in a .PNT directory. A zone other
 * than the home zone becomes a hex extension on the outbound directory. A write must fail without
 * touching anything when a flow file cannot be opened, the disk is full or a path is a symbolic
 * link. It must leave no TEMPTEMP.$$$ guard behind unless a GuardHold keeps it.
 */
#include "outbound/bso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/option_flags.h"
#include "platform/disk.h"
#include "support/captured_console.h"
#include "support/failing_disk.h"
#include "support/node_tree.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  Address address;
  int home_zone;
  const char* flags;  // applied to the delivery's start value
  const char* expected;
};

TEST(OutboundNameTest, FlowFileNamesByZonePointAndFlavour) {
  // 5020 is 0x139C and node 1 is 0x0001, which gives 139C0001; point 7 becomes 00000007 inside
  // 139C0001.PNT. Under home zone 2, zone 3 adds .003, zone 10 adds .00A and zone 4096 adds .1000;
  // with home zone 1, zone 2 goes to OUT.002.
  const std::vector<NameCase> cases = {
      {{2, 5020, 1, 0}, 2, "-D", "C:/OUT/139C0001.FLO"},
      {{2, 5020, 1, 0}, 2, "+H", "C:/OUT/139C0001.HLO"},
      {{2, 5020, 1, 0}, 2, "", "C:/OUT/139C0001.DLO"},
      {{2, 5020, 1, 0}, 2, "-D +H", "C:/OUT/139C0001.HLO"},
      {{2, 5020, 1, 0}, 1, "-D", "C:/OUT.002/139C0001.FLO"},
      {{2, 5020, 1, 7}, 2, "", "C:/OUT/139C0001.PNT/00000007.DLO"},
      {{3, 100, 200, 15}, 2, "+H", "C:/OUT.003/006400C8.PNT/0000000F.HLO"},
      {{10, 65, 171, 0}, 2, "-D", "C:/OUT.00A/004100AB.FLO"},
      {{4096, 1, 2, 0}, 2, "-D", "C:/OUT.1000/00010002.FLO"},
  };
  for (const NameCase& c : cases) {
    // The flag text is applied to flag::default_set. The expectations show the start value giving
    // DLO, -D giving FLO, and +H giving HLO even after -D.
    const std::uint32_t flags = evaluate_flags(c.flags, flag::default_set, c.address, c.address);
    const std::string name =
        outbound_name(krov::test::real_disk(), c.address, "C:/OUT/", c.home_zone,
                      flow_extension(flags & flag::hold, flags & flag::direct), false);
    EXPECT_EQ(name, c.expected) << "flags '" << c.flags << "'";
  }
}

TEST(OutboundNameTest, BusyFlagNameOfAPoint) {
  // .BSY takes the place of the flow extension, so the busy flag sits beside the point's flow
  // files.
  EXPECT_EQ(outbound_name(krov::test::real_disk(), {2, 5020, 1, 7}, "C:/OUT/", 2, ".BSY", false),
            "C:/OUT/139C0001.PNT/00000007.BSY");
}

TEST(FlagsDirTest, FlagNameIsTheComplementedCrcOfTheAddressText) {
  // The CRC-32 of "2:5020/1" is 66C4B200, of "2:5020/1.7" D70C0AB8.
  EXPECT_EQ(flagsdir_flag_base({2, 5020, 1, 0}), "993B4DFF");
  EXPECT_EQ(flagsdir_flag_base({2, 5020, 1, 7}), "28F3F547");
}

// What an append did and what it leaves: a list that cannot be opened is
// told apart from one the line did not go into whole, which is cut back.
TEST(AppendListLineTest, OutcomesAndWhatTheyLeave) {
  struct Case {
    const char* what;
    bool directory_in_the_way;  // the list cannot be opened
    bool write_fails;
    ListAppend expected;
    const char* left;  // the list afterwards, when it is a file
    bool logged;
  };
  const Case cases[] = {
      {"appended", false, false, ListAppend::appended, "old\r\nnew\r\n", false},
      {"cannot open", true, false, ListAppend::cannot_open, nullptr, false},
      {"cut short", false, true, ListAppend::cut_short, "old\r\n", true},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    test::FailingDisk disk(krov::test::real_disk());
    RunState run{disk, krov::test::real_clock()};
    test::CapturedConsole captured(run.log);
    const std::string list = dir.file("TOBESENT.$$$");
    if (c.directory_in_the_way) {
      // A directory under the list's name cannot be opened as a file.
      fs::create_directory(list);
    } else {
      test::write_bytes(list, "old\r\n");
    }
    if (c.write_fails) {
      // Only writes to the list fail, with ENOSPC as on a full disk.
      disk.fail_when(
          test::DiskCall::write, [&](const std::string& path) { return path == list; }, ENOSPC);
    }
    // A write that fails cuts the list back to what it held before, so no half line stays, and the
    // failure is logged; a list that cannot be opened is not logged.
    EXPECT_EQ(append_list_line(run, list, "new\r\n"), c.expected) << c.what;
    if (c.left) {
      EXPECT_EQ(test::read_bytes(list), c.left) << c.what;
    }
    // The console echo ends in a bare LF, while the log file ends its lines in CR LF.
    EXPECT_EQ(captured.console(),
              c.logged ? " ? K-Rov Error: Cannot write file " + list + "\n" : "")
        << c.what;
  }
}

class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.log.set_file(dir_.file("k-rov.log"), krov::test::real_disk());
    run_.own.main = {2, 5020, 100, 0};
    // Flow files go under outbound/, and other zones' directories such as outbound.003 go beside
    // it inside dir_.
    run_.settings.BinkOutBOUND = outbound();
    fs::create_directory(outbound());
  }

  std::string outbound() const { return dir_.file("outbound/"); }
  std::string log() const { return test::read_bytes(dir_.file("k-rov.log")); }
  // Every entry below the node directory but the log, relative to it.
  std::vector<std::string> tree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
      if (entry.path().filename() != "k-rov.log")
        names.push_back(fs::relative(entry.path(), dir_.path()).string());
    // Sorting keeps the comparison independent of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScratchDir dir_;
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
};

TEST_F(OutboundTest, CreatingAnEntryNameMakesItsDirectoryWithTheGuard) {
  // With the last argument true, the point's directory is created together with a TEMPTEMP.$$$
  // guard, but the flow file itself is not.
  const std::string name =
      outbound_name(krov::test::real_disk(), {2, 5020, 1, 7}, outbound(), 2, ".DLO", true);
  EXPECT_EQ(name, outbound() + "139C0001.PNT/00000007.DLO");
  EXPECT_TRUE(fs::is_directory(outbound() + "139C0001.PNT/TEMPTEMP.$$$"));
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(OutboundTest, LinesAreAppendedToAnExistingFlowFileAndTheGuardGoes) {
  const std::string flow = outbound() + "139C0001.DLO";
  test::write_bytes(flow, "/fido/old/LIST.ZIP\r\n");

  // The last flag picks DLO here, and the second flag puts ^ before the line. The same path can be
  // appended more than once.
  EXPECT_EQ(append_flow_line(run_, {2, 5020, 1, 0}, false, false, true, "/areas/nodelist/NL.ZIP"),
            FlowWrite::written);
  EXPECT_EQ(append_flow_line(run_, {2, 5020, 1, 0}, false, true, true, "/fido/out/KR01ABCD.TIC"),
            FlowWrite::written);
  EXPECT_EQ(append_flow_line(run_, {2, 5020, 1, 0}, false, false, true, "/areas/nodelist/NL.ZIP"),
            FlowWrite::written);

  EXPECT_EQ(test::read_bytes(flow),
            "/fido/old/LIST.ZIP\r\n"
            "/areas/nodelist/NL.ZIP\r\n"
            "^/fido/out/KR01ABCD.TIC\r\n"
            "/areas/nodelist/NL.ZIP\r\n");
  // No guard is left after these calls.
  EXPECT_EQ(tree(), (std::vector<std::string>{"outbound", "outbound/139C0001.DLO"}));
  EXPECT_EQ(log(), "");
}

// The toss holds one guard per directory over a file's deliveries: it
// stands while each line is written, and goes with the hold.
TEST_F(OutboundTest, UnderAHoldOneGuardPerDirectoryStandsOverEveryLine) {
  const Address nodes[] = {{2, 5020, 1, 0}, {2, 5020, 2, 0}, {2, 5020, 1, 7}, {2, 5020, 2, 0}};
  {
    // While the hold lives, each guard it made stays, one per directory, even when a node repeats.
    GuardHold hold(run_.flow_guards, run_.disk);
    for (const Address& node : nodes) {
      EXPECT_EQ(append_flow_line(run_, node, false, false, false, "/a/B.ZIP"), FlowWrite::written);
      EXPECT_TRUE(fs::is_directory(outbound() + "TEMPTEMP.$$$"));
    }
    // The point's directory got a guard of its own.
    EXPECT_TRUE(fs::is_directory(outbound() + "139C0001.PNT/TEMPTEMP.$$$"));
  }
  // Leaving the hold's scope removed both guards.
  EXPECT_EQ(tree(), (std::vector<std::string>{"outbound", "outbound/139C0001.FLO",
                                              "outbound/139C0001.PNT",
                                              "outbound/139C0001.PNT/00000007.FLO",
                                              "outbound/139C0002.FLO"}));
  EXPECT_EQ(test::read_bytes(outbound() + "139C0002.FLO"), "/a/B.ZIP\r\n/a/B.ZIP\r\n");
  EXPECT_EQ(log(), "");
}

TEST_F(OutboundTest, PointsAndOtherZonesGetTheirOwnDirectories) {
  // The first flag picks HLO. Zone 3 goes to the sibling directory outbound.003, not into
  // outbound/.
  EXPECT_EQ(append_flow_line(run_, {2, 5020, 1, 7}, true, false, true, "/a/B.ZIP"),
            FlowWrite::written);
  EXPECT_EQ(append_flow_line(run_, {3, 100, 200, 0}, false, false, false, "/a/C.ZIP"),
            FlowWrite::written);

  EXPECT_EQ(tree(), (std::vector<std::string>{"outbound", "outbound.003",
                                              "outbound.003/006400C8.FLO", "outbound/139C0001.PNT",
                                              "outbound/139C0001.PNT/00000007.HLO"}));
  EXPECT_EQ(test::read_bytes(outbound() + "139C0001.PNT/00000007.HLO"), "/a/B.ZIP\r\n");
  EXPECT_EQ(test::read_bytes(dir_.file("outbound.003/006400C8.FLO")), "/a/C.ZIP\r\n");
}

TEST_F(OutboundTest, AFlowFileThatWillNotOpenLeavesNoGuardBehind) {
  fs::create_directory(outbound() + "139C0001.FLO");  // not a file
  // The directory makes the open fail; no guard stays and nothing is logged.
  EXPECT_EQ(append_flow_line(run_, {2, 5020, 1, 0}, false, false, false, "/a/B.ZIP"),
            FlowWrite::failed);
  EXPECT_FALSE(fs::exists(outbound() + "TEMPTEMP.$$$"));
  EXPECT_EQ(log(), "");
}

TEST_F(OutboundTest, AFailedWriteIsReported) {
  // A flow file on a full disk.
  test::SmallFileSystem disk(64 * 1024);
  // Mounting may need rights the test host lacks, and the test is skipped then.
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  // Writing 128 KiB into a 64 KiB file system fills it.
  test::write_bytes(disk.path() + "/FILLER", std::string(128 * 1024, 'x'));
  run_.settings.BinkOutBOUND = disk.path() + "/";
  EXPECT_EQ(append_flow_line(run_, {2, 5020, 1, 0}, false, false, false, "/a/B.ZIP"),
            FlowWrite::failed);
  // The failed write is logged with the flow file's path.
  EXPECT_EQ(log(), " ? K-Rov Error: Cannot write file " + disk.path() + "/139C0001.FLO\r\n");
  EXPECT_FALSE(fs::exists(disk.path() + "/TEMPTEMP.$$$"));
}

// Whoever can write the outbound must not steer the line into another
// file: neither through a flow file that is a link, dangling or not, nor
// through a point's or another zone's directory that is one.
TEST_F(OutboundTest, AFlowFileOrPointDirectoryThatIsALinkIsNotWrittenThrough) {
  test::ScratchDir elsewhere;
  const std::string decoy = elsewhere.file("decoy");
  test::write_bytes(decoy, "decoy\n");
  struct Case {
    const char* name;
    Address address;
    std::string link;    // in the node
    std::string target;  // where it points
  } cases[] = {
      {"flow file to a file", {2, 5020, 1, 0}, "outbound/139C0001.FLO", decoy},
      {"flow file dangling", {2, 5020, 2, 0}, "outbound/139C0002.FLO", elsewhere.file("new")},
      {"point directory", {2, 5020, 3, 7}, "outbound/139C0003.PNT", elsewhere.path()},
      {"another zone's directory", {3, 100, 200, 0}, "outbound.003", elsewhere.path()},
  };
  // Each case uses its own address, so one case's link does not get in another case's way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(c.target, dir_.file(c.link));
    EXPECT_EQ(append_flow_line(run_, c.address, false, false, false, "/a/B.ZIP"),
              FlowWrite::failed);
  }
  // Neither the decoy nor the directory holding it was written through the links.
  EXPECT_EQ(test::read_bytes(decoy), "decoy\n");
  EXPECT_EQ(test::list_names(elsewhere.path()), std::vector<std::string>{"decoy"});
}

TEST_F(OutboundTest, BusyFlagsAreFoundInAnyLetterCase) {
  // As binkd on a POSIX system writes them.
  fs::create_directories(outbound() + "139c0001.pnt");
  fs::create_directories(dir_.file("outbound.00a"));
  test::write_bytes(outbound() + "139c0001.bsy", "");
  test::write_bytes(outbound() + "139c0001.pnt/00000007.bsy", "");
  test::write_bytes(dir_.file("outbound.00a/0041000b.bsy"), "");
  const std::vector<std::string> before = tree();

  EXPECT_EQ(bso_busy(run_, {2, 5020, 1, 0}), true);
  EXPECT_EQ(bso_busy(run_, {2, 5020, 1, 7}), true);
  EXPECT_EQ(bso_busy(run_, {10, 65, 11, 0}), true);
  EXPECT_EQ(bso_busy(run_, {2, 5020, 2, 0}), false);
  // Point 8 has no flag even though point 7 of the same node has one.
  EXPECT_EQ(bso_busy(run_, {2, 5020, 1, 8}), false);

  // Each busy address logs one warning.
  EXPECT_EQ(log(),
            " ? K-Rov Warning: detected busy flag for 2:5020/1.0 \r\n"
            " ? K-Rov Warning: detected busy flag for 2:5020/1.7 \r\n"
            " ? K-Rov Warning: detected busy flag for 10:65/11.0 \r\n");
  EXPECT_EQ(tree(), before);  // the test creates nothing
}

TEST_F(OutboundTest, FlagsDirBusyFlags) {
  struct Case {
    const char* file;  // in FlagsDir
    Address address;
    bool busy;
  };
  // A flag file is the complemented CRC name with an extension that starts with a backquote and
  // has at most three characters, in either letter case.
  const std::vector<Case> cases = {
      {"993B4DFF.`BS", {2, 5020, 1, 0}, true},
      {"993b4dff.`bs", {2, 5020, 1, 0}, true},
      {"993B4DFF.`", {2, 5020, 1, 0}, true},
      {"28F3F547.`XY", {2, 5020, 1, 7}, true},
      {"993B4DFF.`BS", {2, 5020, 1, 7}, false},
      {"993B4DFF.BSY", {2, 5020, 1, 0}, false},
      {"993B4DFF.`BSY", {2, 5020, 1, 0}, false},  // the extension holds three characters
      {"66C4B200.`BS", {2, 5020, 1, 0}, false},   // the CRC itself, not complemented
  };
  for (const Case& c : cases) {
    // A fresh FlagsDir for each case, so only that case's file is present.
    test::ScratchDir flags;
    run_.settings.FlagsDir = flags.path() + "/";
    test::write_bytes(flags.file(c.file), "");
    EXPECT_EQ(flagsdir_busy(run_, c.address), c.busy) << c.file;
  }
  // One warning for each busy case; the three for 2:5020/1.0 come from its three matching names.
  EXPECT_EQ(log(),
            " ? K-Rov Warning: detected busy flag for 2:5020/1.0 \r\n"
            " ? K-Rov Warning: detected busy flag for 2:5020/1.0 \r\n"
            " ? K-Rov Warning: detected busy flag for 2:5020/1.0 \r\n"
            " ? K-Rov Warning: detected busy flag for 2:5020/1.7 \r\n");
}

TEST_F(OutboundTest, NoFlagsDirNeverBusy) {
  // Not set means no flags, not the flags of the current directory.
  test::write_bytes(dir_.file("993B4DFF.`BS"), "");
  const std::string previous = krov::test::real_disk().current_dir();
  ASSERT_TRUE(krov::test::real_disk().change_dir(dir_.path()));
  run_.settings.FlagsDir = "";
  const bool busy = flagsdir_busy(run_, {2, 5020, 1, 0});
  // The working directory is put back before anything is checked.
  krov::test::real_disk().change_dir(previous);
  EXPECT_FALSE(busy);
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace krov
