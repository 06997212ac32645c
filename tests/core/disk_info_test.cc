/*
 * Checks the disk-information helpers: the cap applied to free-space figures, free space measured
 * for a path that does not exist, and the long-name probe that writes and deletes a scratch file
 * in a directory.
 */
#include "core/disk_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/disk.h"
#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

using test::ScratchDir;

TEST(FreeSpace, CapRule) {
  constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
  struct Case {
    std::optional<std::uint64_t> bytes;
    std::uint32_t result;
  };
  // Byte counts below 4 GiB pass through unchanged, even past the cap. An unknown count, or one of
  // 4 GiB or more that no longer fits in 32 bits, gives kFreeSpaceCap.
  const Case cases[] = {
      {std::nullopt, kFreeSpaceCap},
      {0, 0},
      {65500, 65500},
      {GiB, 1073741824u},  // above the cap but countable: given as it is
      {4 * GiB - 1, 4294967295u},
      {4 * GiB, kFreeSpaceCap},
      {1000 * GiB, kFreeSpaceCap},
  };
  for (const Case& c : cases)
    EXPECT_EQ(capped_free_space(c.bytes), c.result)
        << (c.bytes ? std::to_string(*c.bytes) : std::string("unknown"));
}

TEST(FreeSpace, AMissingPathIsMeasuredOnItsNearestExistingParent) {
  // procfs reports no free space at all, unlike the cap for "unknown".
  if (!krov::test::real_disk().free_bytes("/proc") ||
      *krov::test::real_disk().free_bytes("/proc") != 0)
    GTEST_SKIP() << "no file system with zero free space at /proc";
  EXPECT_EQ(free_space(krov::test::real_disk(), "/proc"), 0u);
  // This gives 0 only if free_space climbs from the missing path up to /proc, the nearest part
  // that exists, instead of treating it as unknown and returning the cap.
  EXPECT_EQ(free_space(krov::test::real_disk(), "/proc/krov-missing/AREA/FILE.ZIP"), 0u);
}

TEST(LongNames, ProbeSaysYesAndIsDeleted) {
  ScratchDir dir;
  EXPECT_TRUE(long_names_supported(krov::test::real_disk(), dir.dir()));
  EXPECT_TRUE(krov::test::real_disk().list_dir(dir.dir(), "*.*").empty()) << "probe left behind";
}

TEST(LongNames, NoDirectoryOrNoProbeMeansNo) {
  ScratchDir dir;
  // An empty directory name and a missing directory both answer false.
  EXPECT_FALSE(long_names_supported(krov::test::real_disk(), ""));
  EXPECT_FALSE(long_names_supported(krov::test::real_disk(), dir.dir() + "MISSING/"));
}

TEST(LongNames, AnExistingProbeIsKept) {
  ScratchDir dir;
  dir.write_file("$$$$$$$$X.TMP", "someone else's");
  // A file already bearing the probe's name is neither overwritten nor deleted, and the answer is
  // still yes.
  EXPECT_TRUE(long_names_supported(krov::test::real_disk(), dir.dir()));
  EXPECT_EQ(dir.read_file("$$$$$$$$X.TMP"), "someone else's");
}

}  // namespace
}  // namespace krov
