/*
 * Tests the zone:net/node.point address functions. parse_address reads text relative to a context
 * address, stores '*' as -1, and refuses malformed or out-of-range text. format_address prints the
 * shortest form relative to the context, and format_address_4d prints all four fields. The tests
 * also cover own-address checks against a main address and an AKA table, list matching where the
 * last matching mask decides (both directly and through LinkListCache), list normalisation, and
 * ordering. Round-trip cases tie formatting to parsing, so a printed address must read back
 * unchanged.
 */
#include "core/address.h"

#include <gtest/gtest.h>

#include <string>

#include "core/link_list_cache.h"

namespace krov {
namespace {

// Shared context for relative forms: "7" parses as 2:5020/7.0, and 2:5020/100.0 prints as "100".
const Address context{2, 5020, 100, 0};

// Turns the optional result into one string, the four-field text or "refused", so each case
// compares a single value.
std::string parsed(std::string_view text, const Address& ctx = context) {
  std::optional<Address> a = parse_address(text, ctx);
  return a ? format_address_4d(*a) : "refused";
}

struct ParseCase {
  std::string text;
  std::string expected;  // all four fields, or "refused"
};

TEST(ParseAddress, FullAndRelativeForms) {
  // Missing leading fields come from the context: ".3" keeps node 100 and sets point 3, while "7"
  // replaces the node and sets point 0. Leading zeros are read as decimal, so "0005020" gives
  // 5020, and a domain after '@' is passed over.
  const ParseCase cases[] = {
      {"2:5020/1.3", "2:5020/1.3"},
      {"2:5020/1", "2:5020/1.0"},
      {"5030/7", "2:5030/7.0"},
      {"7", "2:5020/7.0"},
      {"/7", "2:5020/7.0"},
      {"7.2", "2:5020/7.2"},
      {".3", "2:5020/100.3"},
      {"1:1/1", "1:1/1.0"},
      {"2:5020/1.3@fidonet", "2:5020/1.3"},
      {"2:5020/1.3@fidonet.org with blanks", "2:5020/1.3"},
      {"   7", "2:5020/7.0"},
      {"0005020/007", "2:5020/7.0"},
      {"-32768/32767", "2:-32768/32767.0"},
      // Trailing text after the last number is not looked at.
      {"2:5020/1.3.4", "2:5020/1.3"},
      {"2:5020/1#3", "2:5020/1.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
}

TEST(ParseAddress, Wildcards) {
  // A '*' reads as -1 in its field. When the node is a wildcard and no point follows, the point
  // becomes -1 too, but an explicit point, as in "-1.5", is kept.
  const ParseCase cases[] = {
      {"2:5020/*", "2:5020/-1.-1"},
      {"5020/1.*", "2:5020/1.-1"},
      {"*:*/*.*", "-1:-1/-1.-1"},
      {"/*", "2:5020/-1.-1"},
      {"*", "2:5020/-1.-1"},
      {"2:*/*", "2:-1/-1.-1"},
      {"5020/*1", "2:5020/-11.-1"},  // "-1" after the '/' makes the point a wildcard
      {"-1.5", "2:5020/-1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
}

TEST(ParseAddress, FieldsTheTextLeavesOutAreZero) {
  // Only leading fields come from the context. Once a zone is given, missing net, node and point
  // are 0, and "2:5020.1" gets no point because no node stands before it. A lone "." or "/" keeps
  // the context node 100.
  const ParseCase cases[] = {
      {"2:5020", "2:5020/0.0"},
      {"2:5020.1", "2:5020/0.0"},
      {"2:", "2:0/0.0"},
      {".", "2:5020/100.0"},
      {"/", "2:5020/100.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
}

TEST(ParseAddress, RefusedTexts) {
  // Refused: blank text, text starting with '@', a trailing blank, a letter right after a number,
  // a leading '+', two addresses in one text, and any number outside -32768..32767.
  const ParseCase cases[] = {
      {"", "refused"},
      {"   ", "refused"},
      {"@fidonet", "refused"},
      {"2:5020/1x", "refused"},
      {"7 ", "refused"},  // a trailing blank
      {"2:5020/1 2:5020/2", "refused"},
      {"+7", "refused"},
      {"fido", "refused"},
      // Numbers beyond 16 bits are refused rather than wrapped: 65535
      // would otherwise read as the wildcard -1.
      {"2:5020/65535", "refused"},
      {"2:5020/32768", "refused"},
      {"-32769", "refused"},
      {"99999999999999999999999", "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
}

TEST(ParseAddress, OnlyTheFirst39CharactersAreRead) {
  // The 'x' stands at position 40 and is never seen.
  std::string text = "2:5020/1.3" + std::string(29, '#') + "x";
  // Ten address characters plus 29 '#' fill the 39, so the 'x' is 40th. With 28 '#' the 'x' is
  // 39th, and the text is refused as "2:5020/1x" is.
  EXPECT_EQ(parsed(text), "2:5020/1.3");
  // Leading blanks do not count against the 39.
  EXPECT_EQ(parsed(std::string(50, ' ') + text), "2:5020/1.3");
  // One character fewer of padding and the 'x' is read.
  EXPECT_EQ(parsed("2:5020/1.3" + std::string(28, '#') + "x"), "refused");
}

TEST(ParseAddress, LongTextsGiveAClearAnswer) {
  // All 1000 digits are refused as out of range, while the long domain after '@' is ignored.
  // Trailing blanks within the 39 characters refuse the text as in "7 ", and trailing '#' is
  // passed over as in "2:5020/1#3".
  EXPECT_EQ(parsed(std::string(1000, '7')), "refused");
  EXPECT_EQ(parsed("2:5020/1.3@" + std::string(989, 'd')), "2:5020/1.3");
  EXPECT_EQ(parsed("2:5020/1.3" + std::string(990, ' ')), "refused");
  EXPECT_EQ(parsed("5020/7" + std::string(994, '#')), "2:5020/7.0");
}

TEST(ParseAddress, UsesOnlyZoneNetAndNodeOfTheContext) {
  // The context's point 9 never reaches the result: "7" gets point 0, and ".3" sets its own point.
  EXPECT_EQ(parsed("7", Address{2, 5020, 100, 9}), "2:5020/7.0");
  EXPECT_EQ(parsed(".3", Address{1, 10, 20, 9}), "1:10/20.3");
}

struct FormatCase {
  Address address;
  std::string expected;
};

TEST(FormatAddress, ShortestFormRelativeToContext) {
  // Leading parts equal to the context are left out. The same zone and net give just the node, the
  // same zone gives net/node, and another zone prints everything. Point 0 is not printed, so the
  // context's own node prints as "100".
  const FormatCase cases[] = {
      {{2, 5020, 1, 0}, "1"},
      {{2, 5020, 1, 3}, "1.3"},
      {{2, 5030, 7, 0}, "5030/7"},
      {{2, 5030, 7, 2}, "5030/7.2"},
      {{1, 1, 1, 0}, "1:1/1"},
      {{1, 1, 1, 5}, "1:1/1.5"},
      {{2, 5020, 100, 0}, "100"},
      {{2, 5020, 1, -1}, "1.-1"},
      {{-1, -1, -1, -1}, "-1:-1/-1.-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_address(c.address, context), c.expected) << c.expected;
  }
}

TEST(FormatAddress, ReadsBackAsTheSameAddress) {
  // Each printed form must parse back under the same context to the very same address, including
  // the largest 16-bit values.
  const Address addresses[] = {{2, 5020, 1, 0},  {2, 5020, 1, 3}, {2, 5030, 7, 0},
                               {1, 1, 1, 0},     {3, 1, 1, 9},    {2, 5020, 100, 0},
                               {2, 5020, 100, 4}, {2, 32767, 32767, 32767}};
  for (const Address& a : addresses) {
    std::optional<Address> back = parse_address(format_address(a, context), context);
    ASSERT_TRUE(back.has_value()) << format_address_4d(a);
    EXPECT_EQ(*back, a) << format_address_4d(a);
  }
}

// A wildcard node keeps its point 0 in print: without it the text reads
// back as every point, and each rewrite of a link list would widen it.
TEST(FormatAddress, WildcardNodeWithPointZeroReadsBackTheSame) {
  const FormatCase cases[] = {
      {{2, 5020, -1, 0}, "-1.0"},
      {{2, 5030, -1, 0}, "5030/-1.0"},
      {{1, 1, -1, 0}, "1:1/-1.0"},
      {{2, 5020, -1, -1}, "-1.-1"},
      {{2, 5020, -1, 3}, "-1.3"},
      {{333, 7, -121, 0}, "333:7/-121.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_address(c.address, context), c.expected);
    EXPECT_EQ(parse_address(c.expected, context), c.address) << c.expected;
  }
  // Normalising twice must change nothing, also for masks typed with '*' that normalise to -1
  // forms.
  for (const char* list : {"2:5020/*.0", "5030/*.0 1:1/*.0", "**.*", "333:7/*21/3"}) {
    const std::string once = normalise_address_list(list, context);
    EXPECT_EQ(normalise_address_list(once, context), once) << list;
  }
  EXPECT_FALSE(match_address_list(normalise_address_list("2:5020/*.0", context),
                                  {2, 5020, 7, 1}, context));
}

TEST(FormatAddress4d, WritesAllFourFields) {
  EXPECT_EQ(format_address_4d({2, 5020, 100, 0}), "2:5020/100.0");
  EXPECT_EQ(format_address_4d({-1, 5020, -1, -1}), "-1:5020/-1.-1");
}

TEST(IsOwnAddress, MainAndAkas) {
  OwnAddresses own;
  own.main = {2, 5020, 100, 0};
  own.akas = {{2, 5020, 100, 5}, {39, 1, 2, 0}, {0, 0, 0, 0}, {21, 1, 1, 0}};

  EXPECT_TRUE(is_own_address({2, 5020, 100, 0}, own));
  EXPECT_TRUE(is_own_address({2, 5020, 100, 5}, own));
  EXPECT_TRUE(is_own_address({39, 1, 2, 0}, own));
  EXPECT_FALSE(is_own_address({2, 5020, 101, 0}, own));
  EXPECT_FALSE(is_own_address({2, 5020, 100, 6}, own));
  EXPECT_FALSE(is_own_address({3, 5020, 100, 0}, own));
  // The table ends at the first entry with zone 0.
  EXPECT_FALSE(is_own_address({21, 1, 1, 0}, own));
  // Zone and point -1 match any; net and node must be equal.
  EXPECT_TRUE(is_own_address({-1, 5020, 100, 0}, own));
  // The queried zone -1 also matches the AKA 39:1/2, because net 1 and node 2 agree.
  EXPECT_TRUE(is_own_address({-1, 1, 2, 0}, own));
  EXPECT_TRUE(is_own_address({2, 5020, 100, -1}, own));
  EXPECT_TRUE(is_own_address({39, 1, 2, -1}, own));
  EXPECT_FALSE(is_own_address({2, -1, 100, 0}, own));
  EXPECT_FALSE(is_own_address({2, 5020, -1, 0}, own));
}

TEST(IsOwnAddress, LooksAtNoMoreThanTheAkaTableHolds) {
  OwnAddresses own;
  own.main = {2, 5020, 100, 0};
  // max_akas + 1 AKAs with nodes 1 upward are added. The entry at node max_akas is found and the
  // next one is not, so only the first max_akas entries are searched.
  for (int i = 1; i <= OwnAddresses::max_akas + 1; ++i) {
    own.akas.push_back({2, 5021, static_cast<std::int16_t>(i), 0});
  }
  EXPECT_TRUE(is_own_address({2, 5021, OwnAddresses::max_akas, 0}, own));
  EXPECT_FALSE(is_own_address({2, 5021, OwnAddresses::max_akas + 1, 0}, own));
}

struct MatchCase {
  std::string list;
  Address address;
  bool expected;
};

// match_address_list, and a run's cache of parsed lists, which must give
// the same answers.
void expect_match(const MatchCase& c) {
  // Static, so one cache serves every case in every test that calls this, and answers are also
  // checked for lists already cached.
  static LinkListCache cache;
  EXPECT_EQ(match_address_list(c.list, c.address, context), c.expected)
      << "list '" << c.list << "' address " << format_address_4d(c.address);
  EXPECT_EQ(cache.matches(c.list, c.address, context), c.expected)
      << "cached list '" << c.list << "' address " << format_address_4d(c.address);
}

TEST(MatchAddressList, LastMatchingMaskDecides) {
  const std::string list = "2:5020/* !2:5020/13 2:5020/20";
  const MatchCase cases[] = {
      {list, {2, 5020, 7, 0}, true},
      {list, {2, 5020, 20, 0}, true},
      {list, {2, 5020, 13, 0}, false},
      {list, {2, 5030, 1, 0}, false},
      {"!2:5020/13 2:5020/*", {2, 5020, 13, 0}, true},
      {"", {2, 5020, 7, 0}, false},
      {"   ", {2, 5020, 7, 0}, false},
      {"  7    13  ", {2, 5020, 13, 0}, true},
      {"x 7 ! !x", {2, 5020, 7, 0}, true},  // refused masks are skipped
      {"!7", {2, 5020, 7, 0}, false},
  };
  for (const auto& c : cases) expect_match(c);
}

TEST(MatchAddressList, WildcardsOnEitherSide) {
  const MatchCase cases[] = {
      // The mask's zone or point -1, or the queried one, matches any.
      {"*:5020/7", {3, 5020, 7, 0}, true},
      {"2:5020/7", {-1, 5020, 7, 0}, true},
      {"2:5020/7.*", {2, 5020, 7, 4}, true},
      {"2:5020/7.4", {2, 5020, 7, -1}, true},
      {"2:5020/7", {2, 5020, 7, 4}, false},
      // Only the mask's net and node -1 are wildcards.
      {"2:*/7", {2, 1234, 7, 0}, true},
      {"2:5020/7", {2, -1, 7, 0}, false},
      {"2:5020/7", {2, 5020, -1, 0}, false},
  };
  for (const auto& c : cases) expect_match(c);
}

TEST(MatchAddressList, RelativeMasksUseTheContext) {
  // "7" takes zone and net from the context passed in, so here it means 1:10/7.
  EXPECT_TRUE(match_address_list("7", {1, 10, 7, 0}, Address{1, 10, 20, 0}));
  EXPECT_FALSE(match_address_list("7", {2, 5020, 7, 0}, Address{1, 10, 20, 0}));
  // One list text in two areas of different AKAs is two lists.
  LinkListCache cache;
  EXPECT_TRUE(cache.matches("7", {1, 10, 7, 0}, Address{1, 10, 20, 0}));
  // The same text under another context must not reuse the earlier parse; here "7" means 2:5020/7.
  EXPECT_FALSE(cache.matches("7", {1, 10, 7, 0}, Address{2, 5020, 20, 0}));
  EXPECT_TRUE(cache.matches("7", {2, 5020, 7, 0}, Address{2, 5020, 20, 0}));
}

struct NormaliseCase {
  std::string list;
  std::string expected;
};

TEST(NormaliseAddressList, SortsDropsRepeatsAndShortens) {
  // First case traced: x is dropped as refused, and 2:5020/7 and 7 merge into one entry. The rest
  // sort by zone, net, node and point as 1:1/1, 2:5020/3, 2:5020/7, 2:5030/1, and each is printed
  // short after one blank. Signed order puts -1 forms first.
  const NormaliseCase cases[] = {
      {"2:5020/7 5030/1 7 2:5020/3 1:1/1.0 x", " 1:1/1 3 7 5030/1"},
      {"2:5020/7 7", " 7"},
      {"x y 2:5020/1x", ""},
      {".1", " 100.1"},
      {"   7    3   ", " 3 7"},
      {"0:1/1 7", " 7"},  // zone 0 is no address
      {"2:5020/* 7 *:*/*.*", " -1:-1/-1.-1 -1.-1 7"},
      {"7.1 7 7.-1", " 7.-1 7 7.1"},
      // Unchanged when there is nothing to normalise.
      {"", ""},
      {"   ", "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalise_address_list(c.list, context), c.expected) << "list: " << c.list;
  }
}

TEST(NormaliseAddressList, NormalisedListIsStable) {
  const std::string once = normalise_address_list("5030/1 2:5020/7 1:1/1 .3", context);
  EXPECT_EQ(normalise_address_list(once, context), once);
}

TEST(NormaliseAddressList, LongListsAreKeptWhole) {
  // 700 links, well beyond 499 characters and 512 addresses: none is lost
  // and no address is cut in the middle.
  std::string list;
  std::string expected;
  for (int node = 1000; node < 1700; ++node) {
    list += " 2:5020/" + std::to_string(node);
    expected += " " + std::to_string(node);
  }
  EXPECT_EQ(normalise_address_list(list, context), expected);
}

TEST(LooksLikeAddress, Cases) {
  // A node is required, so "2:5020" fails, as do '*', a leading '-', a trailing blank and a file
  // path. '@' ends the check, even with nothing after it. The 200-digit text passes, though
  // parse_address refuses long digit runs.
  const std::pair<std::string, bool> cases[] = {
      {"2:5020/100", true},
      {"2:5020/100.1", true},
      {"5020/100", true},
      {"100", true},
      {"  2:5020/100@fidonet", true},
      {"2:5020/100@", true},
      {"", false},
      {"   ", false},
      {"@fidonet", false},
      {"2:5020", false},
      {"2:5020/100 ", false},
      {"2:5020/*", false},
      {"-1", false},
      {"nanotify.txt", false},
      {"C:/fido/notify.txt", false},
      {std::string(200, '7'), true},
      // Only the first 99 characters are looked at.
      {std::string(99, '7') + "x", true},
      {std::string(98, '7') + "x", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(looks_like_address(text), expected) << "text: " << text;
  }
}

TEST(CompareAddresses, OrdersByZoneNetNodePointSigned) {
  // Fields compare as signed numbers in the order zone, net, node, point, so -1 sorts before 0.
  // The table is ascending, and every pair is checked in both directions.
  const Address ordered[] = {{-1, 9, 9, 9}, {0, 0, 0, 0},  {1, -1, 0, 0}, {1, 1, 1, 1},
                             {1, 1, 2, -1}, {1, 1, 2, 0},  {1, 1, 2, 3},  {1, 2, 0, 0},
                             {2, 0, 0, 0}};
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    EXPECT_EQ(compare_addresses(ordered[i], ordered[i]), 0);
    for (std::size_t j = i + 1; j < std::size(ordered); ++j) {
      EXPECT_LT(compare_addresses(ordered[i], ordered[j]), 0) << i << " " << j;
      EXPECT_GT(compare_addresses(ordered[j], ordered[i]), 0) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace krov
