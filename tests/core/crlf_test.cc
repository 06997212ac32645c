#include "core/crlf.h"

#include <gtest/gtest.h>

namespace krov {
namespace {

TEST(WithCrlf, PutsACrBeforeEveryLf) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {"no line end", "no line end"},
      {"one\n", "one\r\n"},
      {"a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      // A CR already there is text like any other: each LF gets its own.
      {"x\r\n", "x\r\r\n"},
      {std::string_view("nul\0\n", 5), std::string_view("nul\0\r\n", 6)},
  };
  for (const auto& c : cases) EXPECT_EQ(with_crlf(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace krov
