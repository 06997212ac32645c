// Whole runs of -Scan -Toss inside the test process, on a disk that fails
// a chosen call or loses its power part way: a small node with one area,
// one TIC and its file received, and one downlink taking flow files.

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/driver.h"
#include "core/crc32.h"
#include "support/failing_disk.h"
#include "support/power_cut_disk.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov::test {
namespace {

constexpr const char* kFile = "Contents of the received file\r\n";

// The node: 2:5020/100 with area FILES, fed by 2:5020/1, sent on to
// 2:5020/7 through flow files under BINK/.
class SmallNode {
 public:
  SmallNode() {
    const std::string d = dir_.path() + "/";
    for (const char* sub : {"INBOUND", "OUTBOUND", "BINK", "AREAS", "AREAS/FILES"})
      EXPECT_TRUE(real_disk().make_dir(d + sub));
    write_bytes(d + "K-ROV.CTL",
                "ADDRESS 2:5020/100\r\n"
                "INBOUND " +
                    d +
                    "INBOUND/\r\n"
                    "OutBOUND " +
                    d +
                    "OUTBOUND/\r\n"
                    "BinkOutBOUND " +
                    d +
                    "BINK/\r\n"
                    "LogName " +
                    d +
                    "K-ROV.LOG\r\n"
                    "Node 2:5020/1 SECRET A\r\n"
                    "Node 2:5020/7 SEVEN A +I\r\n");
    write_bytes(d + "K-ROV.TBL", table_);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32_string(kFile)));
    write_bytes(d + "INBOUND/NEWS.TIC",
                "Area FILES\r\nFile NEWS.ZIP\r\nDesc News\r\nCrc " + std::string(crc) +
                    "\r\nFrom 2:5020/1\r\nOrigin 2:5020/1\r\nPw SECRET\r\n");
    write_bytes(d + "INBOUND/NEWS.ZIP", kFile);
  }

  int scan_and_toss(platform::Disk& disk) {
    const std::vector<std::string> argv{file("k-rov"), "-Scan", "-Toss"};
    ::testing::internal::CaptureStderr();
    const int status = krov::run_krov(argv, disk, real_clock());
    console_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return read_bytes(file(name)); }
  bool exists(const std::string& name) const { return real_disk().exists(file(name)); }
  const std::string& table() const { return table_; }
  const std::string& console() const { return console_; }

 private:
  ScratchDir dir_;
  const std::string table_ = "Path " + dir_.path() +
                             "/AREAS/FILES/*.*\r\nArea FILES\r\n"
                             "Uplinks 2:5020/1\r\nDownlinks 2:5020/7\r\n";
  std::string console_;
};

// The ordinal (from 1) of the last change whose text ends with `tail`; 0
// when there is none.
long last_change_ending(const std::vector<std::string>& changes, const std::string& tail) {
  long found = 0;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (changes[i].ends_with(tail)) found = static_cast<long>(i) + 1;
  return found;
}

TEST(InProcessRun, OnTheRealDiskFilesTheFileAndWritesTheFlowFile) {
  SmallNode node;
  EXPECT_EQ(node.scan_and_toss(real_disk()), 0);
  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), kFile);
  EXPECT_FALSE(node.exists("INBOUND/NEWS.ZIP"));
  EXPECT_NE(node.read("BINK/139C0007.DLO").find(node.file("AREAS/FILES/NEWS.ZIP") + "\r\n"),
            std::string::npos);
  EXPECT_NE(node.read("K-ROV.LOG").find("K-Rov finished"), std::string::npos);
}

TEST(InProcessRun, AFlowFileWriteRefusedForLackOfSpaceIsLogged) {
  SmallNode node;
  FailingDisk disk(real_disk());
  disk.fail_when(
      DiskCall::write, [](const std::string& path) { return path.ends_with(".DLO"); }, ENOSPC);
  node.scan_and_toss(disk);
  EXPECT_GE(disk.failures(), 1);
  const std::string log = node.read("K-ROV.LOG");
  EXPECT_NE(log.find(" ? K-Rov Error: Cannot write file " + node.file("BINK/139C0007.DLO")),
            std::string::npos)
      << log;
  EXPECT_EQ(node.read("BINK/139C0007.DLO"), "");
  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), kFile);  // the scan before it went through
}

// A TIC refused by its password goes to BADTICS; when the disk will not
// take it there, the log says so after the line that announced the move,
// and the TIC waits in the inbound for the next scan.
TEST(InProcessRun, ATicThatCannotBeMovedToBadticsIsLoggedAndStays) {
  SmallNode node;
  const std::string tic = node.read("INBOUND/NEWS.TIC");
  write_bytes(node.file("INBOUND/NEWS.TIC"),
              tic.substr(0, tic.find("Pw SECRET")) + "Pw WRONG\r\n");
  FailingDisk disk(real_disk());
  disk.fail_when(
      DiskCall::rename, [](const std::string& path) { return path.ends_with("/BADTICS/NEWS.TIC"); },
      EIO);
  node.scan_and_toss(disk);
  EXPECT_GE(disk.failures(), 1);
  const std::string log = node.read("K-ROV.LOG");
  const std::size_t moved = log.find("Tic file NEWS.TIC moved to BADTICS");
  ASSERT_NE(moved, std::string::npos) << log;
  EXPECT_NE(log.find(" ? K-Rov Error: Unable to move file to " + node.file("BADTICS/NEWS.TIC"),
                     moved),
            std::string::npos)
      << log;
  EXPECT_TRUE(node.exists("INBOUND/NEWS.TIC"));
  EXPECT_FALSE(node.exists("BADTICS/NEWS.TIC"));
}

TEST(InProcessRun, APowerCutAfterTheFlowFileWriteLosesWhatWasNotSynced) {
  // A first run on a disk that never cuts finds the change to cut at.
  SmallNode counted;
  PowerCutDisk counting(real_disk(), 0);
  ASSERT_EQ(counted.scan_and_toss(counting), 0);
  const long flow_write = last_change_ending(counting.changes(), "/BINK/139C0007.DLO");
  ASSERT_GT(flow_write, 0);
  ASSERT_EQ(counting.changes()[flow_write - 1].rfind("write ", 0), 0u);

  SmallNode node;
  PowerCutDisk disk(real_disk(), flow_write + 1);
  node.scan_and_toss(disk);
  ASSERT_TRUE(disk.power_off());
  ASSERT_NE(node.read("BINK/139C0007.DLO"), "");  // written, as far as the run could see
  disk.cut();
  // Moved into the area before the cut: the rename stays.
  EXPECT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), kFile);
  EXPECT_FALSE(node.exists("INBOUND/NEWS.ZIP"));
  // Made and written in the toss, before its sync: there, and empty.
  ASSERT_TRUE(node.exists("BINK/139C0007.DLO"));
  EXPECT_EQ(node.read("BINK/139C0007.DLO"), "");
  // The log keeps what the scan's sync took along, and nothing after it.
  const std::string log = node.read("K-ROV.LOG");
  EXPECT_TRUE(log.ends_with(" K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area FILES.\r\n"))
      << log;
  // The table rewrite at the end never came.
  EXPECT_EQ(node.read("K-ROV.TBL"), node.table());
  EXPECT_FALSE(node.exists("K-ROV.T@@"));
}

TEST(InProcessRun, APowerCutAfterTheTableRewriteKeepsTheSyncedNewTable) {
  SmallNode counted;
  PowerCutDisk counting(real_disk(), 0);
  ASSERT_EQ(counted.scan_and_toss(counting), 0);
  const long table_rename = last_change_ending(counting.changes(), "/K-ROV.TBL");
  ASSERT_GT(table_rename, 0);
  ASSERT_EQ(counting.changes()[table_rename - 1].rfind("rename ", 0), 0u);

  SmallNode node;
  PowerCutDisk disk(real_disk(), table_rename + 1);
  node.scan_and_toss(disk);
  ASSERT_TRUE(disk.power_off());
  disk.cut();
  // Written and synced as K-ROV.TB@, then renamed: the new table whole.
  const std::string table = node.read("K-ROV.TBL");
  EXPECT_NE(table.find(" Path         " + node.file("AREAS/FILES/*.*") + "\r\n"), std::string::npos)
      << table;
  EXPECT_TRUE(table.ends_with("EOF K-Rov.tbl ==================================\r\n\r\n"));
  EXPECT_FALSE(node.exists("K-ROV.TB@"));
  EXPECT_EQ(node.read("K-ROV.T@@"), node.table());
  // The toss synced what it handed over before it marked the file sent.
  EXPECT_TRUE(node.read("BINK/139C0007.DLO").starts_with(node.file("AREAS/FILES/NEWS.ZIP") + "\r\n^"));
}

TEST(InProcessRun, AFileMovedIntoItsAreaBeforeAPowerCutIsSentByTheNextRun) {
  SmallNode counted;
  PowerCutDisk counting(real_disk(), 0);
  ASSERT_EQ(counted.scan_and_toss(counting), 0);
  const long move = last_change_ending(counting.changes(), "/INBOUND/NEWS.ZIP " +
                                                             counted.file("AREAS/FILES/NEWS.ZIP"));
  ASSERT_GT(move, 0);
  ASSERT_EQ(counting.changes()[move - 1].rfind("rename ", 0), 0u);

  SmallNode node;
  PowerCutDisk disk(real_disk(), move + 1);
  node.scan_and_toss(disk);
  ASSERT_TRUE(disk.power_off());
  disk.cut();
  // What the cut leaves: the file in its area, its TIC in the inbound and
  // kept in TICS, and no index record, which the scan had not synced yet.
  ASSERT_EQ(node.read("AREAS/FILES/NEWS.ZIP"), kFile);
  ASSERT_FALSE(node.exists("INBOUND/NEWS.ZIP"));
  ASSERT_TRUE(node.exists("INBOUND/NEWS.TIC"));
  ASSERT_EQ(node.read("K-ROV.BIN"), "");

  EXPECT_EQ(node.scan_and_toss(real_disk()), 0);
  EXPECT_NE(node.read("BINK/139C0007.DLO").find(node.file("AREAS/FILES/NEWS.ZIP") + "\r\n"),
            std::string::npos);
  EXPECT_FALSE(node.exists("INBOUND/NEWS.TIC"));
  const std::string log = node.read("K-ROV.LOG");
  EXPECT_NE(log.find(" ? K-Rov Warning: Filing of file NEWS.ZIP in area FILES resumed after a "
                     "run that was cut off\r\n"),
            std::string::npos)
      << log;
  // Sent once: a further run finds nothing left to do.
  const std::string flow = node.read("BINK/139C0007.DLO");
  EXPECT_EQ(node.scan_and_toss(real_disk()), 0);
  EXPECT_EQ(node.read("BINK/139C0007.DLO"), flow);
}

}  // namespace
}  // namespace krov::test
