#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include "support/test_disk.h"

namespace krov {
namespace {

// Sets TZ for one test and puts the old value back afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    platform::init_timezone();
  }
  ~TimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    platform::init_timezone();
  }

 private:
  std::optional<std::string> old_;
};

// POSIX zone rules, so that the tests need no zone database.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(DosTime, ReadsThePackedFieldsAsLocalTime) {
  {
    TimeZone utc("UTC0");
    EXPECT_EQ(platform::from_dos_time({0x2821, 0}), 946684800);  // 1 Jan 2000 00:00
  }
  TimeZone cet(kCentralEurope);
  EXPECT_EQ(platform::from_dos_time({0x2821, 0}), 946684800 - 3600);
  // 1 July 2000 12:00:00 local is summer time, 10:00 UTC.
  const std::uint16_t july_first = (20 << 9) | (7 << 5) | 1;
  EXPECT_EQ(platform::from_dos_time({july_first, 12 << 11}), 962445600);
}

TEST(DosTime, PacksTheLocalClockInTwoSecondSteps) {
  TimeZone cet(kCentralEurope);
  // 2026-03-14 13:45:31 UTC is 14:45:31 in Central Europe (winter time).
  platform::DosDateTime dos = platform::to_dos_time(1773495931);
  EXPECT_EQ(dos.date, (46 << 9) | (3 << 5) | 14);
  EXPECT_EQ(dos.time, (14 << 11) | (45 << 5) | 15);
  // Before 1980 there is no packed form: the earliest one stands in.
  dos = platform::to_dos_time(0);
  EXPECT_EQ(dos.date, (1 << 5) | 1);
  EXPECT_EQ(dos.time, 0);
}

TEST(DosTime, RoundTripKeepsEvenSecondsAndDropsOddOnes) {
  for (const char* tz : {"UTC0", kCentralEurope}) {
    TimeZone zone(tz);
    for (std::int64_t t : {315532800LL, 946684800LL, 962445600LL, 1773495930LL, 4102444798LL}) {
      EXPECT_EQ(platform::from_dos_time(platform::to_dos_time(t)), t) << tz << " " << t;
      EXPECT_EQ(platform::from_dos_time(platform::to_dos_time(t + 1)), t) << tz << " " << t;
    }
  }
}

TEST(LocalClock, FollowsTheZone) {
  TimeZone cet(kCentralEurope);
  platform::LocalTime lt = platform::local_time(962445600);  // 2000-07-01 10:00 UTC
  EXPECT_EQ(lt.year, 2000);
  EXPECT_EQ(lt.month, 7);
  EXPECT_EQ(lt.day, 1);
  EXPECT_EQ(lt.hour, 12);
  EXPECT_EQ(lt.minute, 0);
  EXPECT_EQ(lt.weekday, 6);  // a Saturday
  EXPECT_EQ(lt.yearday, 182);
  EXPECT_EQ(platform::utc_offset(962445600), 7200);
  EXPECT_EQ(platform::utc_offset(946684800), 3600);
}

TEST(ProcessClock, CountsHundredthsForward) {
  long before = krov::test::real_clock().process_clock();
  EXPECT_GE(before, 0);
  krov::test::real_clock().sleep_ms(60);
  EXPECT_GE(krov::test::real_clock().process_clock() - before, 5);
  std::int64_t now = krov::test::real_clock().now_seconds();
  EXPECT_GT(now, 1'600'000'000);
}

}  // namespace
}  // namespace krov
