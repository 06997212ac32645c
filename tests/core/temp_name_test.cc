#include "core/temp_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include "support/test_disk.h"

namespace krov {
namespace {

TEST(TempName, FormatFollowsTheSeededGenerator) {
  // Expected values worked out by hand from the generator:
  // seed = (time + clock) * 16 (mod 2^32), state = seed * 1103515245 + 12345,
  // r = (state >> 16) & 0x7FFF; the name shows clock & 0xFF and r + counter.
  struct Case {
    std::int64_t time;
    long clock;
    std::uint16_t counter;
    const char* extension;
    const char* name;
  };
  const Case cases[] = {
      {1000, 5, 1, ".TMP", "KR05781F.TMP"},             // r = 30750
      {1718000000, 300, 2, ".TIC", "KR2C1D86.TIC"},     // seed wraps; r = 7556
      {1718000000, 300, 65535, ".TMP", "KR2C11D83.TMP"},  // r + counter needs five digits
      {0, 0, 1, "", "KR000001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_temp_name(c.time, c.clock, c.counter, c.extension), c.name);
}

TEST(TempName, SuccessiveDrawsDifferAndRaiseTheCounter) {
  TempNames names;
  const std::string first = temp_name(names, krov::test::real_clock(), ".TMP");
  const std::string second = temp_name(names, krov::test::real_clock(), ".TMP");
  EXPECT_NE(first, second);
  EXPECT_EQ(names.counter, 2);
  EXPECT_EQ(first.substr(0, 2), "KR");
  EXPECT_EQ(first.substr(first.size() - 4), ".TMP");
  EXPECT_EQ(first.size(), 12u);
}

// A clock stopped at one reading: two runs started in the same second and
// hundredth.
class StoppedClock : public platform::Clock {
 public:
  std::int64_t now_seconds() override { return 1718000000; }
  long process_clock() override { return 3; }
  void sleep_ms(int) override {}
};

TEST(TempName, RunsOfOneMomentDrawDifferentNamesOfTheSameForm) {
  StoppedClock clock;
  std::set<std::string> first_run;
  TempNames first{0, 4711};
  for (int i = 0; i < 40; ++i) first_run.insert(temp_name(first, clock, ".TIC"));
  for (long next_process : {4712L, 4713L, 4750L}) {
    TempNames next{0, next_process};
    for (int i = 0; i < 40; ++i) {
      const std::string name = temp_name(next, clock, ".TIC");
      EXPECT_EQ(first_run.count(name), 0u) << name << " of process " << next_process;
      EXPECT_EQ(name.size(), 12u) << name;
    }
  }
}

TEST(TempName, CounterWrapsAt16Bits) {
  TempNames names{65535};
  temp_name(names, krov::test::real_clock(), ".TMP");
  EXPECT_EQ(names.counter, 0);
}

}  // namespace
}  // namespace krov
