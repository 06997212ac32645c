/*
 * Runs shell command lines through run_command and reads variables with get_env. The exit status
 * comes back unchanged, and a shell killed by a signal gives 255. The call returns only after the
 * command has written its file, which this one does only after a sleep.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace krov {
namespace {

TEST(RunCommand, GivesTheExitStatusOfAShellCommandLine) {
  EXPECT_EQ(platform::run_command("true"), 0);
  EXPECT_EQ(platform::run_command("exit 3"), 3);
  EXPECT_EQ(platform::run_command("false || exit 7"), 7);  // shell syntax works
  EXPECT_EQ(platform::run_command("kill -KILL $$"), 255);  // did not exit normally
}

TEST(RunCommand, RunsInTheCurrentEnvironmentAndWaits) {
  test::ScratchDir dir;
  ASSERT_EQ(platform::run_command("sleep 0.1; echo \"$HOME\" > '" + dir.dir() + "out'"), 0);
  EXPECT_EQ(dir.read_file("out"), platform::get_env("HOME").value_or("") + "\n");
}

TEST(GetEnv, TellsSetFromUnset) {
  EXPECT_TRUE(platform::get_env("PATH").has_value());
  EXPECT_EQ(platform::get_env("KROV_SURELY_UNSET_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace krov
