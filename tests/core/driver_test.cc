/*
 * Checks that the modes picked by the command line run in the fixed order of run_modes, whatever
 * order the switches were given in.
 */
#include "core/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krov {
namespace {

// Parses the arguments, which must not stop the run with text, then keeps the name of each mode
// whose selected() accepts the parsed line, so the list follows run_modes' order.
std::vector<std::string> modes_run_for(const std::vector<std::string>& args) {
  CommandLineResult parsed = parse_command_line(args);
  EXPECT_FALSE(parsed.stop_text);
  std::vector<std::string> names;
  for (const RunMode& mode : run_modes)
    if (mode.selected(parsed.line)) names.push_back(mode.name);
  return names;
}

TEST(DriverTest, ModesRunInTheirFixedOrder) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(modes_run_for({"-toss", "-scan"}), (Names{"scan", "toss"}));
  EXPECT_EQ(modes_run_for({"-sort", "-index"}), (Names{"index", "sort"}));
  // "-Toss" still selects toss while "-Fix" adds no mode; "-debug" below likewise selects none.
  EXPECT_EQ(modes_run_for({"-Fix", "-Toss"}), (Names{"toss"}));
  EXPECT_EQ(modes_run_for({"-sort", "-toss", "-scan", "-mgr", "-pass", "-index", "-put",
                           "*.zip", "-man", "2:5020/1", "L"}),
            (Names{"manual", "index", "pass", "put", "mgr", "scan", "toss", "sort"}));
  EXPECT_EQ(modes_run_for({"-debug"}), Names{});
}

}  // namespace
}  // namespace krov
