/*
 * Checks Log. message goes to the console as written and to the log file with each LF turned into
 * CR LF, appended after what the file already holds. console output never touches the file. The
 * debug calls print only after set_debug(true), each to its own sinks. A CapturedConsole attached
 * to the fixture's Log collects console and standard-output text.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/file.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// A Log whose console and standard output go to temporary files.
class LogTest : public ::testing::Test {
 protected:
  std::string console() { return captured_.console(); }
  std::string out() { return captured_.standard_output(); }

  test::ScratchDir dir_;
  Log log_;
  // Declared after log_ so that it is built from an already constructed Log.
  test::CapturedConsole captured_{log_};
};

TEST_F(LogTest, MessageReachesConsoleAndFileWithCrLf) {
  const std::string path = dir_.file("K-ROV.LOG");
  test::write_bytes(path, "earlier line\r\n");
  // The earlier line must survive: the file is appended to, and the first message's leading LF
  // becomes CR LF after it.
  log_.set_file(path, krov::test::real_disk());

  log_.message("\n \x04 K-Rov ver %s.%s started\n", "3.07", "NT");
  // Complete after every message: the file is closed in between.
  EXPECT_EQ(test::read_bytes(path), "earlier line\r\n\r\n \x04 K-Rov ver 3.07.NT started\r\n");
  log_.message(" \x10 K-Rov Scan: %d file(s)\n", 2);

  EXPECT_EQ(console(), "\n \x04 K-Rov ver 3.07.NT started\n \x10 K-Rov Scan: 2 file(s)\n");
  EXPECT_EQ(test::read_bytes(path),
            "earlier line\r\n\r\n \x04 K-Rov ver 3.07.NT started\r\n"
            " \x10 K-Rov Scan: 2 file(s)\r\n");
}

TEST_F(LogTest, LongMessageIsWrittenWhole) {
  const std::string path = dir_.file("K-ROV.LOG");
  log_.set_file(path, krov::test::real_disk());
  // A message far longer than a usual line must come out whole in both places.
  const std::string name(1000, 'N');
  log_.message(" ? K-Rov Error: Cannot read file %s\n", name.c_str());
  const std::string expected = " ? K-Rov Error: Cannot read file " + name;
  EXPECT_EQ(console(), expected + "\n");
  EXPECT_EQ(test::read_bytes(path), expected + "\r\n");
}

TEST_F(LogTest, UnopenableLogFileLosesOnlyTheFileCopy) {
  // The directory is missing, so the file cannot be opened; the console copy still appears and
  // nothing is created in the scratch directory.
  log_.set_file(dir_.file("missing-dir/K-ROV.LOG"), krov::test::real_disk());
  log_.message(" ? K-Rov Error: %s\n", "lost");
  EXPECT_EQ(console(), " ? K-Rov Error: lost\n");
  EXPECT_EQ(test::list_names(dir_.path()), std::vector<std::string>{});
}

TEST_F(LogTest, LogFileHeldByAnotherWriterDoesNotStopLogging) {
  const std::string path = dir_.file("K-ROV.LOG");
  log_.set_file(path, krov::test::real_disk());
  log_.message("first\n");
  {
    platform::File holder;
    ASSERT_TRUE(holder.open(krov::test::real_disk(), path, platform::OpenMode::append,
                            platform::Share::deny_write));
    // Another handle denies writing, so this message reaches only the console; after the holder
    // closes, the next message goes to the file again.
    log_.message("while held\n");
  }
  log_.message("after\n");
  EXPECT_EQ(console(), "first\nwhile held\nafter\n");
  EXPECT_EQ(test::read_bytes(path), "first\r\nafter\r\n");
}

TEST_F(LogTest, ConsoleOutputNeverReachesTheFile) {
  const std::string path = dir_.file("K-ROV.LOG");
  log_.set_file(path, krov::test::real_disk());
  // %-10.10s pads or cuts the area name to exactly ten characters.
  log_.console("\r   Indexing area %-10.10s\r", "BOOKS");
  EXPECT_EQ(console(), "\r   Indexing area BOOKS     \r");
  // The log file still does not exist after console output.
  EXPECT_FALSE(platform::File().open(krov::test::real_disk(), path, platform::OpenMode::read,
                                     platform::Share::deny_none));
}

// Before set_debug(true) the three calls print nothing. After it, debug writes to console and
// file, debug_stdout only to standard output, and debug_console only to the console.
TEST_F(LogTest, DebugLinesOnlyWithDebugAndInTheirOwnSinks) {
  const std::string path = dir_.file("K-ROV.LOG");
  log_.set_file(path, krov::test::real_disk());
  log_.debug("Opening tic %s\n", "A.TIC");
  log_.debug_stdout("Making seenbys.. ");
  log_.debug_console("\r  Processing filelist %s..  \r", "FILES.BBS");
  EXPECT_EQ(console(), "");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(test::read_bytes(path), "");

  log_.set_debug(true);
  log_.debug("Opening tic %s\n", "A.TIC");
  log_.debug_stdout("Making seenbys.. ");
  log_.debug_console("\r  Processing filelist %s..  \r", "FILES.BBS");
  EXPECT_EQ(console(), "Opening tic A.TIC\n\r  Processing filelist FILES.BBS..  \r");
  EXPECT_EQ(out(), "Making seenbys.. ");
  EXPECT_EQ(test::read_bytes(path), "Opening tic A.TIC\r\n");
}

}  // namespace
}  // namespace krov
