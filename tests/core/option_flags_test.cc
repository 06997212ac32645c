#include "core/option_flags.h"

#include <gtest/gtest.h>

#include <string>

namespace krov {
namespace {

const Address context{2, 5020, 100, 0};
const Address no_address{};

struct TokenCase {
  std::string token;
  std::uint32_t start;
  std::uint32_t expected;
};

TEST(ApplyFlagToken, EachTokenOwnsItsBits) {
  const TokenCase cases[] = {
      {"+H", 0, 0x1},        {"+T", 0, 0x2},       {"+D", 0, 0x8},
      {"+A", 0, 0x10},       {"+B", 0, 0x40},      {"+C", 0, 0x80},
      {"+S", 0, 0x100},      {"+W", 0, 0x200},     {"+U", 0, 0x400},
      {"+I", 0, 0x800},      {"+X", 0, 0x1000},    {"+P", 0, 0x4000},
      {"+E", 0, 0x8000},     {"+K", 0, 0x10000},   {"+G", 0, 0x20000},
      {"+@", 0, 0x40000},    {"+Y", 0, 0x80000},   {"+Z", 0, 0x100000},
      {"+9", 0, 0x200040},
      {"-H", 0xFFFFFFFF, 0xFFFFFFFE},
      {"-9", 0xFFFFFFFF, 0xFFDFFFBF},
      {"-@", 0xFFFFFFFF, 0xFFFBFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_flag_token(c.token, c.start), c.expected) << "token " << c.token;
  }
}

TEST(ApplyFlagToken, FormsWithinOneToken) {
  const TokenCase cases[] = {
      {"-T", flag::default_set, 0x188},
      {"+T+D", 0, 0x0A},
      {"-T+T", 0, 0x2},      // '+' wins over '-' of the same letter
      {"+T-T", 0, 0x2},
      {"+B-9", 0x200040, 0}, // -9 comes after +B and clears its bit
      {"-B+9", 0, 0x200040},
      {"+h", 0, 0},          // case-sensitive
      {"-t", 0x2, 0x2},
      {"+Q", 0, 0},
      {"", 0x18A, 0x18A},
      {"T", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_flag_token(c.token, c.start), c.expected) << "token " << c.token;
  }
}

struct EvalCase {
  std::string flags;
  std::uint32_t start;
  Address address;
  std::uint32_t expected;
};

TEST(EvaluateFlags, TokensLeftToRight) {
  const EvalCase cases[] = {
      {"+T +D +C +S", 0, no_address, 0x18A},
      {"-D +H", flag::default_set, no_address, 0x183},
      {"+9 -B", 0, no_address, 0x200000},
      {"+B -9", 0, no_address, 0},
      {"+H -H", 0, no_address, 0},
      {"   +H    +T   ", 0, no_address, 0x3},
      {"+H\t+T", 0, no_address, 0x3},
      {"", 0x18A, no_address, 0x18A},
      {"+h", 0, no_address, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(evaluate_flags(c.flags, c.start, c.address, context), c.expected)
        << "flags '" << c.flags << "'";
  }
}

TEST(EvaluateFlags, BracketedTokensCountForTheirAddresses) {
  const std::string boxes = "+B[2:5020/*] +I[!2:5020/* 2:*/*]";
  const std::string rest_of_zone = "+B[2:5020/*] +I[2:*/* !2:5020/*]";
  const EvalCase cases[] = {
      {"+H[2:5020/1]", 0, {2, 5020, 1, 0}, flag::hold},
      {"+H[2:5020/1]", 0, {2, 5020, 2, 0}, 0},
      {"+H[2:5020/1]", 0, no_address, flag::hold},  // zone 0: every token counts
      {"+H[1]", 0, {2, 5020, 1, 0}, flag::hold},     // relative mask from the context
      // The last matching mask decides, so 2:*/* after the '!' mask takes
      // net 5020 back in; the '!' mask has to come last to keep it out.
      {boxes, 0, {2, 5020, 7, 0}, flag::file_box | flag::flow_files},
      {boxes, 0, {2, 5030, 7, 0}, flag::flow_files},
      {boxes, 0, {1, 1, 1, 0}, 0},
      {boxes, 0, no_address, flag::file_box | flag::flow_files},
      {rest_of_zone, 0, {2, 5020, 7, 0}, flag::file_box},
      {rest_of_zone, 0, {2, 5030, 7, 0}, flag::flow_files},
      {"+H[2:5020/1]+T", 0, {2, 5020, 2, 0}, flag::tic},
      // An unclosed bracket ends the evaluation: neither its token nor any later one.
      {"+T +H[2:5020/* +D", 0, {2, 5020, 1, 0}, flag::tic},
      {"+T +H[2:5020/* +D", 0, no_address, flag::tic},
      // The bracket must follow its token directly; alone it is a token of no letter.
      {"+H [2:5020/1]", 0, {2, 5020, 2, 0}, flag::hold},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(evaluate_flags(c.flags, c.start, c.address, context), c.expected)
        << "flags '" << c.flags << "' address " << format_address_4d(c.address);
  }
}

TEST(EvaluateFlags, LaterStringOverridesOnlyWhatItNames) {
  const Address downlink{2, 5020, 7, 0};
  std::uint32_t flags = evaluate_flags("+P +H", flag::default_set, downlink, context);
  flags = evaluate_flags("-P", flags, downlink, Address{2, 5020, 200, 0});
  EXPECT_EQ(flags, flag::default_set | flag::hold);
}

}  // namespace
}  // namespace krov
