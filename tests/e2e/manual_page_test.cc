// The manual page says what K-Rov takes: its examples of K-ROV.CTL and
// K-ROV.TBL lines, its switches and its option flags are given to the
// real program, so that a misspelt keyword or a flag the page forgets
// shows here.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/option_flags.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

const std::string manual_page = std::string(KROV_FIXTURES) + "/../../doc/k-rov.1";

// The troff text between ".SH <title>" and the next ".SH".
std::string section(const std::string& title) {
  const std::string page = test::read_bytes(manual_page);
  const std::size_t start = page.find("\n.SH " + title + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string plain(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

// The example lines of a section: Example:\ \fB<line>\fR.
std::vector<std::string> examples(const std::string& title) {
  std::vector<std::string> lines;
  const std::string text = section(title);
  const std::regex example(R"(Example:\\ \\fB(.*?)\\fR)");
  for (std::sregex_iterator it(text.begin(), text.end(), example), end; it != end; ++it)
    lines.push_back(plain((*it)[1]));
  return lines;
}

// Absolute paths of the examples moved into `root`, so that the run
// creates its directories there and nowhere else.
std::string under(const std::string& root, const std::string& line) {
  return std::regex_replace(line, std::regex(R"((^| )/)"), "$1" + root + "/");
}

std::string keyword_of(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(ManualPageTest, EveryConfigurationExampleIsTakenWithoutWarning) {
  test::ScratchDir node;
  const std::vector<std::string> lines = examples("CONFIGURATION FILE K-ROV.CTL");
  ASSERT_GE(lines.size(), 30u) << "no examples found in " << manual_page;
  std::string ctl;
  for (const std::string& line : lines) ctl += under(node.path(), line) + "\r\n";
  test::write_bytes(node.file("K-ROV.CTL"), ctl);
  test::write_bytes(node.file("K-ROV.TBL"), "Path AREA/\r\nArea DEMO\r\n");

  const test::RunResult run = test::run_krov(node.path(), {"-Debug"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err.find(" ? "), std::string::npos) << ctl << run.err;
}

TEST(ManualPageTest, EveryAreaTableExampleSurvivesTheRewrite) {
  test::ScratchDir node;
  const std::vector<std::string> lines = examples("AREA TABLE K-ROV.TBL");
  ASSERT_GE(lines.size(), 13u) << "no examples found in " << manual_page;
  ASSERT_EQ(keyword_of(lines.front()), "Path");  // the line that begins an entry
  std::string table;
  for (const std::string& line : lines) table += under(node.path(), line) + "\r\n";
  test::write_bytes(node.file("K-ROV.CTL"), "ADDRESS 2:5020/100\r\n");
  test::write_bytes(node.file("K-ROV.TBL"), table);

  const test::RunResult run = test::run_krov(node.path(), {"-Sort"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The rewrite keeps the fields it knows, each on its own line.
  const std::string rewritten = test::read_bytes(node.file("K-ROV.TBL"));
  for (const std::string& line : lines) {
    const std::regex field("\r\n " + keyword_of(line) + " +[^ \r]");
    EXPECT_TRUE(std::regex_search(rewritten, field)) << line << "\n" << rewritten;
  }
}

TEST(ManualPageTest, EverySwitchIsTaken) {
  test::ScratchDir node;
  test::write_bytes(node.file("K-ROV.CTL"), "ADDRESS 2:5020/100\r\n");
  test::write_bytes(node.file("K-ROV.TBL"), "Path AREA/\r\nArea DEMO\r\n");
  std::set<std::string> switches;
  const std::string text = plain(section("SWITCHES"));
  const std::regex word(R"(^\.BR? (-[A-Za-z?]+))", std::regex::multiline);
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
    switches.insert((*it)[1]);
  ASSERT_GE(switches.size(), 9u) << text;

  for (const std::string& name : switches) {
    const test::RunResult run = test::run_krov(node.path(), {name});
    EXPECT_EQ(run.exit_status, 0) << name << "\n" << run.err;
    EXPECT_EQ(run.err.find("Wrong switch"), std::string::npos) << name << "\n" << run.err;
  }
}

TEST(ManualPageTest, FlagListIsTheFlagsKRovKnows) {
  std::set<char> documented;
  const std::string text = section("OPTION FLAGS");
  const std::regex entry(R"(^\.B \+(.)$)", std::regex::multiline);
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
    documented.insert((*it).str(1)[0]);

  std::set<char> known;
  for (char c = '!'; c <= '~'; ++c) {
    if (apply_flag_token(std::string("+") + c, 0) != 0) known.insert(c);
  }
  EXPECT_EQ(documented, known);
}

}  // namespace
}  // namespace krov
