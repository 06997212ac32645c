#include "platform/fs.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace krov {
namespace {

using testing::TempDir;

TEST(ResolvePath, FindsAnEntryWrittenInAnotherCase) {
  TempDir dir;
  dir.write_file("foo.zip", "x");
  EXPECT_EQ(platform::resolve_path(dir.path() + "FOO.ZIP"), dir.path() + "foo.zip");
  EXPECT_TRUE(platform::exists(dir.path() + "FOO.ZIP"));
}

}  // namespace
}  // namespace krov
