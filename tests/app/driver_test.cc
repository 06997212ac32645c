/*
 * Tests two parts of the driver: which run modes a parsed command line selects, and how
 * exit_status_of turns the outcome of a run body into an exit status and console text. Mode names
 * come back in the order of the run_modes table, not the order given on the command line.
 */
#include "app/driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/run_stop.h"
#include "support/captured_console.h"

namespace krov {
namespace {

// A parse with stop text would be an error here. The names come back in run_modes order.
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
  // Options match without regard to case ("-Toss"), and "-Fix" selects no mode.
  EXPECT_EQ(modes_run_for({"-Fix", "-Toss"}), (Names{"toss"}));
  EXPECT_EQ(modes_run_for({"-sort", "-toss", "-scan", "-mgr", "-pass", "-index", "-put",
                           "*.zip", "-man", "2:5020/1", "L"}),
            (Names{"manual", "index", "pass", "put", "mgr", "scan", "toss", "sort"}));
  EXPECT_EQ(modes_run_for({"-debug"}), Names{});
}

// What a Log wrote to its console while `body` ran, and the exit status.
std::pair<int, std::string> status_and_console(const std::function<int()>& body) {
  Log log;
  test::CapturedConsole captured(log, test::CapturedConsole::Output::with_console);
  // The console is captured around the whole call, including whatever exit_status_of prints for a
  // failure.
  const int status = exit_status_of(log, body);
  return {status, captured.console()};
}

TEST(DriverTest, StoppedRunsEndWithTheirStatus) {
  using Result = std::pair<int, std::string>;
  EXPECT_EQ(status_and_console([] { return 0; }), (Result{0, ""}));
  // stop_run ends the body with its status and prints nothing. Running out of memory gives status
  // 2 and an error line.
  EXPECT_EQ(status_and_console([]() -> int { stop_run(5); }), (Result{5, ""}));
  EXPECT_EQ(status_and_console([]() -> int { throw std::bad_alloc(); }),
            (Result{2, " ? K-Rov Error: Not enough memory.\n"}));
}

}  // namespace
}  // namespace krov
