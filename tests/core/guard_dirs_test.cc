/*
 * Checks GuardDirs, which after hold() makes a guard subdirectory in each directory it is asked to
 * stand in, creating that directory first, and removes every guard on release(). GuardHold
 * releases its guards when it goes out of scope, so a run ended by stop_run still clears them.
 */
#include "core/guard_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/dir_utils.h"
#include "core/run_stop.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

TEST(GuardDirs, StandMakesTheDirectoryAndOneGuardReleaseRemovesEvery) {
  ScratchDir dir;
  const std::string zone = dir.file("out/");
  const std::string point = dir.file("out/139C0001.PNT/");
  GuardDirs guards;
  guards.hold();
  EXPECT_TRUE(guards.held());
  // The zone directory is stood in twice; one release still removes its guard, and the point
  // directory made along the way stays.
  for (const std::string& where : {zone, point, zone}) {
    EXPECT_TRUE(guards.stand(test::real_disk(), where)) << where;
    EXPECT_TRUE(fs::is_directory(where + kGuardDirName)) << where;
  }
  guards.release(test::real_disk());
  EXPECT_FALSE(guards.held());
  EXPECT_FALSE(fs::exists(zone + kGuardDirName));
  EXPECT_FALSE(fs::exists(point + kGuardDirName));
  EXPECT_TRUE(fs::is_directory(point));
}

TEST(GuardDirs, AGuardThatCannotBeMadeIsNotHeld) {
  ScratchDir dir;
  // Standing fails when the guard name is taken by a plain file, and release leaves that file
  // alone.
  dir.write_file(kGuardDirName, "");  // a plain file takes the name
  GuardDirs guards;
  guards.hold();
  EXPECT_FALSE(guards.stand(test::real_disk(), dir.dir()));
  guards.release(test::real_disk());
  EXPECT_TRUE(fs::is_regular_file(dir.file(kGuardDirName)));
}

TEST(GuardHold, ReleasesItsGuardsWhenTheRunStops) {
  ScratchDir dir;
  GuardDirs guards;
  try {
    GuardHold hold(guards, test::real_disk());
    ASSERT_TRUE(guards.stand(test::real_disk(), dir.dir()));
    // stop_run throws RunStop, so the guard is released by GuardHold going out of scope during
    // unwinding.
    stop_run(2);
  } catch (const RunStop&) {
  }
  EXPECT_FALSE(guards.held());
  EXPECT_FALSE(fs::exists(dir.file(kGuardDirName)));
}

}  // namespace
}  // namespace krov
