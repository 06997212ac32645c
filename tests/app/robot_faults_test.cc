// The robot on a disk that refuses a call: a request is answered whole or
// kept for the next run, and answered once.

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/driver.h"
#include "support/failing_disk.h"
#include "support/robot_node.h"
#include "support/test_disk.h"

namespace krov::test {
namespace {

StoredMessage link_request() {
  StoredMessage m;
  m.subject = "SECRET";
  m.text = "\x01MSGID: 2:5020/1 12345678\rBOOKS\r";
  return m;
}

// One -Mgr run of the node inside the test process, on `disk`, from the
// node directory, which its settings name their directories from.
void run_mgr(const RobotNode& node, platform::Disk& disk) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(node.path(""));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  krov::run_krov({"./k-rov", "-Mgr"}, disk, real_clock());
  static_cast<void>(::testing::internal::GetCapturedStderr());
  static_cast<void>(::testing::internal::GetCapturedStdout());
  std::filesystem::current_path(before);
}

TEST(RobotFaults, ARequestWhoseReportCannotBeWrittenStaysForTheNextRun) {
  RobotNode node;
  node.request("1.MSG", link_request());
  FailingDisk disk(real_disk());
  disk.fail_when(
      DiskCall::open, [](const std::string& path) { return path.ends_with("REPORT.TMP"); }, ENOSPC);
  run_mgr(node, disk);
  EXPECT_GE(disk.failures(), 1);
  EXPECT_NE(node.log().find(" ? K-Rov Error: Cannot write file REPORT.TMP\r\n"), std::string::npos)
      << node.log();
  EXPECT_EQ(node.replies().size(), 0u);
  EXPECT_EQ(node.inbox(), std::vector<std::string>{"1.MSG"});

  run_mgr(node, real_disk());
  ASSERT_EQ(node.replies().size(), 1u);
  EXPECT_EQ(node.replies()[0].subject, "K-Rov report");
  EXPECT_EQ(node.inbox(), std::vector<std::string>{});
}

TEST(RobotFaults, ARequestThatCannotBeDeletedIsMarkedReceivedAndAnsweredOnce) {
  RobotNode node;  // KillMsg Yes
  const StoredMessage request = link_request();
  node.request("1.MSG", request);
  FailingDisk disk(real_disk());
  disk.fail_when(
      DiskCall::remove_file, [](const std::string& path) { return path.ends_with("/1.MSG"); },
      EIO);
  run_mgr(node, disk);
  EXPECT_GE(disk.failures(), 1);
  EXPECT_NE(node.log().find(" ? K-Rov Error: Cannot delete file NETMAIL/IN/1.MSG\r\n"),
            std::string::npos)
      << node.log();
  ASSERT_EQ(node.replies().size(), 1u);
  StoredMessage received = request;
  received.attribute |= 0x0004;
  EXPECT_EQ(node.read("NETMAIL/IN/1.MSG"), message_bytes(received));

  run_mgr(node, real_disk());
  EXPECT_EQ(node.replies().size(), 1u);
}

}  // namespace
}  // namespace krov::test
