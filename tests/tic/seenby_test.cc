#include "tic/seenby.h"
#include "support/captured_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace krov {
namespace {

const Address main_address{2, 5020, 100, 0};

// The filled entries, zone-0 slots left out, as "z:n/f.p" words.
std::string words(const std::vector<Address>& table) {
  std::string text;
  for (const Address& a : table) {
    if (a.zone == 0) continue;
    if (!text.empty()) text += ' ';
    text += format_address_4d(a);
  }
  return text;
}

class SeenByTest : public ::testing::Test {
 protected:
  // build_seenby with a SEEN-BY text; the text is checked to be emptied.
  void build(std::string seen_by, std::optional<std::string_view> downlinks,
             std::optional<std::string_view> origin, bool four_d, const Address& area) {
    build_seenby(tables_, &seen_by, downlinks, origin, four_d, area, main_address, log_);
    EXPECT_EQ(seen_by, "");
  }

  SeenByTables tables_;
  Log log_;
  test::CapturedConsole captured_{log_};
};

// How SEEN-BY words are read: parts a word leaves out come from the words
// before it, the zone and net at first from the main address.
TEST_F(SeenByTest, ReadsWordsByTheirShape) {
  struct Case {
    const char* seen_by;
    bool four_d;
    const char* expected;  // sorted, this node (2:5020/1) included
  };
  const Case cases[] = {
      // A ".5" reads no node: the previous word's 2:3/4, already there.
      {"2:5020/1 2 3/4 4.5 .5", true, "2:3/4.0 2:3/4.5 2:5020/1.0 2:5020/2.0"},
      {"7", true, "2:5020/1.0 2:5020/7.0"},
      {"100/2 3", true, "2:100/2.0 2:100/3.0 2:5020/1.0"},
      {"1:2/3.4 5", true, "1:2/3.4 1:2/5.0 2:5020/1.0"},
      {"3:4/5 6/7.8 9.1", true, "2:5020/1.0 3:4/5.0 3:6/7.8 3:6/9.1"},
      // A colon without a slash is skipped.
      {"2:5020 2:5020/7", true, "2:5020/1.0 2:5020/7.0"},
      {"2:5020.3", true, "2:5020/1.0"},
      // A number that cannot be read keeps the previous word's value.
      {"2:5020/9 3:100/x", true, "2:5020/1.0 2:5020/9.0 3:100/9.0"},
      // A sign is '-' only, as in addresses: "+7" is no number.
      {"2:5020/9 2:5020/+7", true, "2:5020/1.0 2:5020/9.0"},
      // A number beyond 16 bits would wrap into another system: skipped.
      {"2:5020/70000 2:5020/8", true, "2:5020/1.0 2:5020/8.0"},
      // Without the 4D switch points are dropped, and a repeat goes.
      {"2:5020/7.5 2:5020/7 3:1/1.1", false, "2:5020/1.0 2:5020/7.0 3:1/1.0"},
      {"2:5020/7.5 2:5020/7", true, "2:5020/1.0 2:5020/7.0 2:5020/7.5"},
      {"  2:5020/7   8  ", true, "2:5020/1.0 2:5020/7.0 2:5020/8.0"},
      {"", true, "2:5020/1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen_by);
    build(c.seen_by, "", std::nullopt, c.four_d, Address{2, 5020, 1, 0});
    EXPECT_EQ(words(tables_.seen_by), c.expected);
    EXPECT_TRUE(tables_.downlinks.empty());
  }
}

TEST_F(SeenByTest, DownlinksThatHaveSeenTheFileOrSentItGetNoSlot) {
  const Address area{2, 5020, 1, 0};
  build("2:5020/1 2:5020/5 2:463/9", "2:5020/5 2:5020/6 2:463/9 2:5020/7 3:1/1", "2:5020/7",
        true, area);
  EXPECT_EQ(words(tables_.downlinks), "2:5020/6.0 3:1/1.0");
  // Slots keep their places: the toss delivers in list order.
  ASSERT_EQ(tables_.downlinks.size(), 5u);
  EXPECT_EQ(tables_.downlinks[1], (Address{2, 5020, 6, 0}));
  EXPECT_EQ(tables_.downlinks[4], (Address{3, 1, 1, 0}));
  EXPECT_EQ(words(tables_.seen_by),
            "2:463/9.0 2:5020/1.0 2:5020/5.0 2:5020/6.0 3:1/1.0");
}

TEST_F(SeenByTest, RelativeDownlinksAreCompletedFromTheAreaAddress) {
  build("", ".5 7 100/3 2:5020/9.1 bogus", std::nullopt, true, Address{2, 5020, 1, 0});
  EXPECT_EQ(words(tables_.downlinks), "2:5020/1.5 2:5020/7.0 2:100/3.0 2:5020/9.1");
}

TEST_F(SeenByTest, PointsFollowTheFourDSwitch) {
  // On: a point downlink gets the file, but is not listed.
  build("2:5020/1.5", "2:5020/1.5 2:5020/2.3", std::nullopt, true, Address{2, 5020, 1, 0});
  EXPECT_EQ(words(tables_.downlinks), "2:5020/2.3");
  EXPECT_EQ(words(tables_.seen_by), "2:5020/1.0 2:5020/1.5");

  // Off: the old 2:5020/1.5 is stored as 2:5020/1, so it does not stop the
  // downlink 2:5020/1.5; that one is listed with its point.
  build("2:5020/1.5", "2:5020/1.5 2:5020/2.3", std::nullopt, false, Address{2, 5020, 1, 0});
  EXPECT_EQ(words(tables_.downlinks), "2:5020/1.5 2:5020/2.3");
  EXPECT_EQ(words(tables_.seen_by), "2:5020/1.0 2:5020/1.5 2:5020/2.3");
}

TEST_F(SeenByTest, ThisNodeIsListedOnce) {
  struct Case {
    const char* seen_by;
    Address area;
    bool four_d;
    const char* expected;
  };
  const Case cases[] = {
      {"2:5020/1", {2, 5020, 1, 0}, true, "2:5020/1.0"},
      {"2:5020/1", {2, 5020, 1, 3}, true, "2:5020/1.0 2:5020/1.3"},
      {"2:5020/1", {2, 5020, 1, 3}, false, "2:5020/1.0"},
      {"2:5020/2", {2, 5020, 1, 3}, false, "2:5020/1.0 2:5020/2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen_by);
    build(c.seen_by, "", std::nullopt, c.four_d, c.area);
    EXPECT_EQ(words(tables_.seen_by), c.expected);
  }
}

TEST_F(SeenByTest, ADownlinkListedTwiceTakesTwoSlotsAndIsListedOnce) {
  build("2:463/1", "2:5020/5 2:5020/5", std::nullopt, true, Address{2, 5020, 1, 0});
  EXPECT_EQ(words(tables_.downlinks), "2:5020/5.0 2:5020/5.0");
  EXPECT_EQ(words(tables_.seen_by), "2:463/1.0 2:5020/1.0 2:5020/5.0");
}

TEST_F(SeenByTest, WithoutTicEveryDownlinkGetsTheFileAndNoSeenBy) {
  build_seenby(tables_, nullptr, "2:5020/5 2:5020/6", "2:5020/5", true, Address{2, 5020, 1, 0},
               main_address, log_);
  EXPECT_EQ(words(tables_.downlinks), "2:5020/5.0 2:5020/6.0");
  EXPECT_TRUE(tables_.seen_by.empty());
}

TEST_F(SeenByTest, WithoutDownlinksBothTablesStayEmpty) {
  tables_.downlinks.push_back(Address{1, 1, 1, 0});  // left from an earlier file
  tables_.seen_by.push_back(Address{1, 1, 1, 0});
  build("2:5020/5", std::nullopt, std::nullopt, true, Address{2, 5020, 1, 0});
  EXPECT_TRUE(tables_.downlinks.empty());
  EXPECT_TRUE(tables_.seen_by.empty());
}

// A zone-0 word names no system; the systems listed after it still count.
TEST_F(SeenByTest, AZoneZeroWordDoesNotEndTheAlreadySeenTest) {
  build("0:0/0 2:5020/7", "2:5020/7 2:5020/8", std::nullopt, true, Address{2, 5020, 1, 0});
  EXPECT_EQ(words(tables_.downlinks), "2:5020/8.0");
}

TEST_F(SeenByTest, DebugLinesNameTheOldSeenByAndEveryExclusion) {
  log_.set_debug(true);
  build("2:5020/5 ", "2:5020/5 2:5020/6 2:5020/5", "2:5020/6", true, Address{2, 5020, 1, 0});
  EXPECT_EQ(captured_.standard_output(), "--- Old seenby:\n2:5020/5 \n");
  EXPECT_EQ(captured_.console(),
            "excluding 2:5020/5.0 from addrlist\n"
            "excluding 2:5020/5.0 from addrlist\n"
            "excluding origin 2:5020/6.0 from addrlist\n");
}

TEST_F(SeenByTest, NoDebugLinesWithoutDebug) {
  build("2:5020/5", "2:5020/5", "2:5020/6", true, Address{2, 5020, 1, 0});
  EXPECT_EQ(captured_.standard_output(), "");
  EXPECT_EQ(captured_.console(), "");
}

std::string numbered(int zone, int net, int first, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::to_string(zone) + ":" + std::to_string(net) + "/" +
            std::to_string(first + i) + " ";
  }
  return text;
}

TEST_F(SeenByTest, AFullTableIsReadAgainInTheAreasZoneOnly) {
  // 600 addresses in three zones: the reread keeps zone 2's 200.
  build(numbered(1, 1, 1, 200) + numbered(2, 1, 1, 200) + numbered(3, 1, 1, 200), "",
        std::nullopt, true, Address{2, 5020, 1, 0});
  EXPECT_EQ(words(tables_.seen_by), words([] {
              std::vector<Address> expected;
              for (int i = 1; i <= 200; ++i)
                expected.push_back(Address{2, 1, static_cast<std::int16_t>(i), 0});
              expected.push_back(Address{2, 5020, 1, 0});
              return expected;
            }()));
}

TEST_F(SeenByTest, TheRereadBeginsWhenTheTableReachesItsSize) {
  const Address area{2, 5020, 1, 0};
  // 511 entries fit: the zone-3 one stays.
  build(numbered(2, 1, 1, 510) + "3:1/1", "", std::nullopt, true, area);
  EXPECT_NE(words(tables_.seen_by).find("3:1/1.0"), std::string::npos);
  // The 512th entry fills the table: read again, zone 2 only.
  build(numbered(2, 1, 1, 511) + "3:1/1", "", std::nullopt, true, area);
  EXPECT_EQ(words(tables_.seen_by).find("3:"), std::string::npos);
  EXPECT_EQ(tables_.seen_by.size(), 512u);  // 511 and this node
}

TEST_F(SeenByTest, ReadingStopsWhenTheAreasZoneAloneFillsTheTable) {
  const Address area{2, 5020, 1, 0};
  build(numbered(2, 1, 1, 600), "2:1/100 2:1/513 2:1/700", std::nullopt, true, area);
  ASSERT_EQ(tables_.seen_by.size(), SeenByTables::slots);
  const std::string listed = words(tables_.seen_by);
  EXPECT_NE(listed.find("2:1/511.0"), std::string::npos);
  EXPECT_EQ(listed.find("2:1/513.0"), std::string::npos);
  // This node stays listed; it takes the place of the last entry read.
  EXPECT_NE(listed.find("2:5020/1.0"), std::string::npos);
  EXPECT_EQ(listed.find("2:1/512.0"), std::string::npos);
  // Words after the stop do not count as seen: those systems get the file.
  EXPECT_EQ(words(tables_.downlinks), "2:1/513.0 2:1/700.0");
}

// 2,000 SEEN-BY words, 600 downlinks of which the first 512 get a slot.
class LongSeenBy : public SeenByTest {
 protected:
  void build_long() {
    build(seen_by_, downlinks_, std::nullopt, true, Address{2, 5020, 1, 0});
  }

  const std::string seen_by_ =
      numbered(2, 3, 1, 300) + numbered(1, 1, 1, 900) + numbered(3, 1, 1, 800);
  const std::string downlinks_ = numbered(2, 3, 1, 600);
};

TEST_F(LongSeenBy, NoDownlinkIsTakenTwice) {
  build_long();

  ASSERT_EQ(tables_.downlinks.size(), SeenByTables::slots);
  std::set<std::string> slots;
  for (const Address& a : tables_.downlinks) {
    if (a.zone == 0) continue;
    EXPECT_TRUE(slots.insert(format_address_4d(a)).second) << format_address_4d(a);
    EXPECT_GT(a.node, 300);  // the first 300 have seen the file
  }
  EXPECT_EQ(slots.size(), 212u);

  // Sorted and without repeats.
  std::vector<Address> listed;
  for (const Address& a : tables_.seen_by)
    if (a.zone != 0) listed.push_back(a);
  for (std::size_t i = 1; i < listed.size(); ++i) {
    EXPECT_LT(compare_addresses(listed[i - 1], listed[i]), 0);
  }
  EXPECT_EQ(tables_.seen_by.size(), SeenByTables::slots);
}

// Twenty such builds in a wall-clock bound (make bench).
class LongSeenByPerf : public LongSeenBy {};

TEST_F(LongSeenByPerf, LongListsStayFast) {
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < 20; ++run) build_long();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(tables_.downlinks.size(), SeenByTables::slots);
}

TEST_F(SeenByTest, RepeatsLeftBySortingAreEmptiedInPlace) {
  // Without the 4D switch 2:5020/7.5 is no repeat of 2:5020/7 as read, but
  // is stored as one.
  build("2:5020/7 2:5020/7.5", "", std::nullopt, false, Address{2, 5020, 1, 0});
  ASSERT_EQ(tables_.seen_by.size(), 3u);
  EXPECT_EQ(tables_.seen_by[0], (Address{2, 5020, 1, 0}));
  EXPECT_EQ(tables_.seen_by[1], (Address{2, 5020, 7, 0}));
  EXPECT_EQ(tables_.seen_by[2].zone, 0);
}

}  // namespace
}  // namespace krov
