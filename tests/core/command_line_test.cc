/*
 * Tests parse_command_line. Switches may start with '-' or '/' in any case. -man takes all later
 * arguments as one request joined with blanks, and -put takes a file mask followed by lettered
 * options. Runs that go on are compared field by field with a CommandLine built from a lambda.
 * Runs that stop are checked for their exact console text and exit status 0.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krov {
namespace {

using Args = std::vector<std::string>;
using PutOptions = std::vector<std::pair<char, std::string>>;

// Runs that go on past the parser: which switches end up set.
struct SwitchCase {
  const char* what;
  Args args;
  CommandLine expected;
};

// Starts from a default CommandLine and applies one lambda, so each case names only the fields it
// sets. Captureless lambdas convert to this function pointer.
CommandLine with(void (*set)(CommandLine&)) {
  CommandLine line;
  set(line);
  return line;
}

// Compares field by field, so a failure names the field that differs.
void expect_same(const CommandLine& got, const CommandLine& want) {
  EXPECT_EQ(got.manual_request, want.manual_request);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.pass, want.pass);
  EXPECT_EQ(got.put, want.put);
  EXPECT_EQ(got.mgr, want.mgr);
  EXPECT_EQ(got.scan, want.scan);
  EXPECT_EQ(got.toss, want.toss);
  EXPECT_EQ(got.sort, want.sort);
  EXPECT_EQ(got.debug, want.debug);
  EXPECT_EQ(got.put_mask, want.put_mask);
  EXPECT_EQ(got.put_options, want.put_options);
}

TEST(CommandLineTest, SwitchesOptionsAndRequests) {
  const SwitchCase cases[] = {
      {"names in any case and with either prefix", {"-mgr", "/Sort", "-INDEX", "/pass"},
       with([](CommandLine& l) { l.mgr = l.sort = l.index = l.pass = true; })},
      {"-Fix and -Toss are one switch", {"-Fix", "-Toss"},
       with([](CommandLine& l) { l.toss = true; })},
      {"-toss -scan sets both", {"-toss", "-scan"},
       with([](CommandLine& l) { l.toss = l.scan = true; })},
      {"-Debug", {"-Debug", "-mgr"}, with([](CommandLine& l) { l.debug = l.mgr = true; })},
      {"-Manual is the manual switch", {"-Manual", "2:5020/1", "L"},
       with([](CommandLine& l) { l.manual_request = "2:5020/1 L"; })},
      {"manual request joined with blanks", {"-man", "2:5020/100", "Q", "L", "BOOKS"},
       with([](CommandLine& l) { l.manual_request = "2:5020/100 Q L BOOKS"; })},
      {"-man ends parsing: later switches are request words",
       {"-scan", "-MAN", "2:5020/1", "-FILES", "-xyz"},
       with([](CommandLine& l) {
         l.scan = true;
         l.manual_request = "2:5020/1 -FILES -xyz";
       })},
      {"trailing blanks of the request removed", {"-man", "2:5020/1", "L  ", ""},
       with([](CommandLine& l) { l.manual_request = "2:5020/1 L"; })},
      {"put with description and area", {"-put", "*.zip", "-dNew_release", "-eBOOKS"},
       with([](CommandLine& l) {
         l.put = true;
         l.put_mask = "*.zip";
         l.put_options = PutOptions{{'D', "New_release"}, {'E', "BOOKS"}};
       })},
      {"empty -d, -a, -r give one blank, empty -e and -t stay empty",
       {"-put", "*.zip", "-d", "/A", "-r", "-e", "-t"},
       with([](CommandLine& l) {
         l.put = true;
         l.put_mask = "*.zip";
         l.put_options = PutOptions{{'D', " "}, {'A', " "}, {'R', " "}, {'E', ""}, {'T', ""}};
       })},
      {"put options kept in order, unknown letters and plain words skipped",
       {"-put", "*.zip", "-tDESC.TXT", "-xyz", "word", "/rOLD.ZIP", "-dNew", "-"},
       with([](CommandLine& l) {
         l.put = true;
         l.put_mask = "*.zip";
         // Options keep argument order (T, R, D), not letter order. "-xyz", "word" and the bare
         // "-" are skipped without stopping the run.
         l.put_options = PutOptions{{'T', "DESC.TXT"}, {'R', "OLD.ZIP"}, {'D', "New"}};
       })},
      {"-debug after -put is also a description", {"-put", "*.zip", "-debug"},
       with([](CommandLine& l) {
         l.put = l.debug = true;
         l.put_mask = "*.zip";
         l.put_options = PutOptions{{'D', "ebug"}};
       })},
      {"put mask cut at 39 characters", {"-put", std::string(45, 'A')},
       with([](CommandLine& l) {
         l.put = true;
         l.put_mask = std::string(39, 'A');
       })},
      {"put before man: options read, request still collected",
       {"-put", "*.zip", "-dX", "-man", "2:5020/1", "L"},
       with([](CommandLine& l) {
         l.put = true;
         l.put_mask = "*.zip";
         l.put_options = PutOptions{{'D', "X"}};
         // -man still ends option reading after -put: the request collects "2:5020/1 L", and D
         // keeps the value given before it.
         l.manual_request = "2:5020/1 L";
       })},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandLineResult result = parse_command_line(c.args);
    // A stop text here means the arguments were taken as help or a wrong switch; it is printed to
    // show which.
    ASSERT_FALSE(result.stop_text) << *result.stop_text;
    expect_same(result.line, c.expected);
  }
}

// Runs that stop after parsing: exact console text, status 0.
TEST(CommandLineTest, UsageAndWrongSwitches) {
  // /hurry gives usage like -H and -help, so a help switch need not be spelt exactly. -put or -man
  // with nothing after them also gives usage. An unknown switch with a prefix is shown as "Wrong
  // switch:", while a word without '-' or '/' gets " ? " and an extra blank line.
  const std::string usage = usage_text;
  const struct {
    Args args;
    std::string text;
  } cases[] = {
      {{"-?"}, usage},
      {{"/?"}, usage},
      {{"-H"}, usage},
      {{"-help"}, usage},
      {{"-scan", "/hurry"}, usage},
      {{"-put", "*.zip", "-help"}, usage},
      {{"-put"}, usage},
      {{"-scan", "-put"}, usage},
      {{"-man"}, usage},
      {{"-Manual"}, usage},
      {{"-xyz"}, "\nWrong switch: -xyz\n" + usage},
      {{"-scan", "/Sortx"}, "\nWrong switch: /Sortx\n" + usage},
      {{"-dummy", "-put", "*.zip"}, "\nWrong switch: -dummy\n" + usage},
      {{"-"}, "\nWrong switch: -\n" + usage},
      {{"Scan"}, "\n ? Wrong switch: Scan\n\n" + usage},
      {{"-scan", "2:5020/1"}, "\n ? Wrong switch: 2:5020/1\n\n" + usage},
      {{""}, "\n ? Wrong switch: \n\n" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    CommandLineResult result = parse_command_line(c.args);
    ASSERT_TRUE(result.stop_text);
    EXPECT_EQ(*result.stop_text, c.text);
    EXPECT_EQ(result.exit_status, 0);
  }
}

TEST(CommandLineTest, WrongSwitchShowsArgumentAsTyped) {
  // The comparison uses a cut, upper-cased copy; the message the original.
  const std::string arg = "-mgr" + std::string(100, 'x');
  CommandLineResult result = parse_command_line({arg});
  ASSERT_TRUE(result.stop_text);
  // 15 is the length of "\nWrong switch: ", so the slice covers that prefix and all 104 characters
  // of the argument.
  EXPECT_EQ(result.stop_text->substr(0, arg.size() + 15), "\nWrong switch: " + arg);
}

}  // namespace
}  // namespace krov
