// Whole -Put runs of the real binary on the toss test node: files placed in
// an area are hatched with presets from the command line or a description
// file, or with the operator's answers, and left waiting for the toss.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "areas/file_index.h"
#include "areas/index_record.h"
#include "support/node_tree.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// Copies the toss fixture into a "node" subdirectory of a scratch directory. root_ is declared
// before dir_, so it exists when the constructor builds dir_ from it.
class PutNode {
 public:
  PutNode() : dir_(root_.file("node")) {
    test::copy_tree(std::string(KROV_FIXTURES) + "/toss/node", dir_);
    fs::create_directories(file("NETMAIL"));
  }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const { return test::read_bytes(file(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(file(name)).parent_path());
    test::write_bytes(file(name), bytes);
  }
  std::vector<std::string> names(const std::string& subdir) const {
    return fs::exists(file(subdir)) ? test::list_names(file(subdir)) : std::vector<std::string>{};
  }
  // This relies on the fixture holding the exact 17-character text "WaitPrompt      0" (10
  // letters, 6 spaces, the digit). If that text is missing, find returns npos and replace throws
  // std::out_of_range.
  void set_wait_prompt(int seconds) const {
    std::string config = read("K-ROV.CTL");
    config.replace(config.find("WaitPrompt      0"), 17, "WaitPrompt " + std::to_string(seconds));
    write("K-ROV.CTL", config);
  }

  // The input string is what the program reads on standard input, so it answers the prompts.
  test::RunResult run(const std::vector<std::string>& args, const std::string& input = "") const {
    return test::run_krov(dir_, args, test::RunOptions{input, {}});
  }
  std::string log() const { return read("K-ROV.LOG"); }

  // The kept TICs, by the File line they name.
  std::map<std::string, std::string> kept_tics() const {
    std::map<std::string, std::string> tics;
    for (const std::string& name : names("TICS")) {
      const std::string text = read("TICS/" + name);
      std::smatch m;
      if (std::regex_search(text, m, std::regex("\r\nFile ([^\r]*)\r\n"))) tics[m[1]] = name;
    }
    return tics;
  }

  // Searches K-ROV.BIN record by record for the path's name key and returns nullopt when the file
  // was never indexed.
  std::optional<IndexRecord> index_record(const std::string& path) const {
    for (const IndexRecord& r : test::index_records(read("K-ROV.BIN")))
      if (r.name_key == index_name_key(path)) return r;
    return std::nullopt;
  }

 private:
  test::ScratchDir root_;
  std::string dir_;
};

// The TIC after its comment line.
std::vector<std::string> tic_body(const std::string& text) {
  std::vector<std::string> lines = test::crlf_lines(text);
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// FOO.ZIP lies in three areas, but LOCAL has no downlinks, so only FILES and NOTIC get TICs, and
// BAR.ZIP does not match the mask. The underscores of -D become spaces in the description.
TEST(PutE2eTest, DescriptionFromCommandLineTimeOutsForTheRest) {
  PutNode node;
  node.write("AREAS/FILES/FOO.ZIP", "foo");
  node.write("AREAS/NOTIC/FOO.ZIP", "foo too");
  node.write("AREAS/LOCAL/FOO.ZIP", "no downlinks here");
  node.write("AREAS/FILES/BAR.ZIP", "not asked for");
  const test::RunResult run = node.run({"-Put", "FOO.ZIP", "-DNew_version_of_foo"});
  ASSERT_EQ(run.exit_status, 0) << run.err;

  // One TIC for each area with downlinks that holds the file.
  ASSERT_EQ(node.names("TICS").size(), 2u);
  for (const std::string area : {"FILES", "NOTIC"}) {
    std::string tic;
    for (const std::string& name : node.names("TICS"))
      if (node.read("TICS/" + name).find("Area " + area + "\r\n") != std::string::npos) tic = name;
    // The name is eight hex digits; the index stores their value, so for example "0000001A.TIC"
    // would give tic_number 26.
    ASSERT_TRUE(std::regex_match(tic, std::regex("[0-9A-F]{8}\\.TIC"))) << area;
    EXPECT_EQ(tic_body(node.read("TICS/" + tic)),
              (std::vector<std::string>{"File FOO.ZIP", "Desc New version of foo",
                                        "Area " + area, "Replaces FOO.ZIP",
                                        "Origin 2:5020/100", "From 2:5020/100", "To 0:0/0"}));
    const std::optional<IndexRecord> record = node.index_record("AREAS/" + area + "/FOO.ZIP");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->tic_number, std::stoul(tic.substr(0, 8), nullptr, 16));
    // A TIC number with a zero date and time is what a waiting file looks like in the index, as
    // the reindex test builds one.
    EXPECT_EQ(record->file_date, 0);
    EXPECT_EQ(record->file_time, 0);
    EXPECT_NE(node.read("AREAS/" + area + "/FILES.BBS").find("FOO.ZIP      New version of foo"),
              std::string::npos);
    EXPECT_NE(node.log().find(" \x04 K-Rov is putting new file FOO.ZIP in area " + area + "\r\n"),
              std::string::npos);
  }
  EXPECT_FALSE(node.index_record("AREAS/LOCAL/FOO.ZIP"));
  EXPECT_FALSE(node.index_record("AREAS/FILES/BAR.ZIP"));

  // Replaces and magic were asked for on the console, never in the log.
  EXPECT_NE(run.err.find(" ! File FOO.ZIP replaces [Waiting 0 seconds]\n --> "
                         " FOO.ZIP\n"
                         " ! Magic word (Alias) for file FOO.ZIP [Waiting 0 seconds]\n --> \n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Enter the description"), std::string::npos);
  EXPECT_EQ(node.log().find("[Waiting"), std::string::npos);
  // The statistics learned of both files.
  EXPECT_EQ(node.read("K-ROV.STA").size(), 2u * 82u);
}

TEST(PutE2eTest, PresetAreaReplacesAndMagicForEveryMatchingFile) {
  PutNode node;
  node.write("AREAS/FILES/ONE.ZIP", "1");
  node.write("AREAS/FILES/TWO.ZIP", "2");
  node.write("AREAS/FILES/THREE.TXT", "3");
  node.write("AREAS/NOTIC/FOUR.ZIP", "4");
  node.write("AREAS/FILES/FILES.BBS", "ONE.ZIP      The first one\r\n");
  // The lower-case -efiles still selects FILES, so FOUR.ZIP in NOTIC is skipped and THREE.TXT
  // misses the mask. -R and -A preset the answers, so those two questions are never asked.
  const test::RunResult run =
      node.run({"-Put", "*.ZIP", "-efiles", "-RFOO.ZIP", "-AFOO"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, std::string> tics = node.kept_tics();
  ASSERT_EQ(tics.size(), 2u);
  // The file list's description is taken and the list left as it was.
  EXPECT_EQ(tic_body(node.read("TICS/" + tics.at("ONE.ZIP"))),
            (std::vector<std::string>{"File ONE.ZIP", "Desc The first one", "Area FILES",
                                      "Magic FOO", "Replaces FOO.ZIP", "Origin 2:5020/100",
                                      "From 2:5020/100", "To 0:0/0"}));
  // TWO.ZIP has no entry in the file list, so its description is asked for and times out to the
  // default text.
  EXPECT_EQ(tic_body(node.read("TICS/" + tics.at("TWO.ZIP")))[1],
            "Desc (Description not available)");
  EXPECT_NE(run.err.find(" ! Enter the description [Waiting 0 seconds]\n -->  "
                         "(Description not available)\n"),
            std::string::npos);
  EXPECT_EQ(run.err.find("replaces ["), std::string::npos);
  EXPECT_EQ(run.err.find("Magic word"), std::string::npos);
}

TEST(PutE2eTest, DescriptionFileSetsPresetsAndLaterOptionsOverrideIt) {
  PutNode node;
  node.write("AREAS/FILES/ARC.ZIP", "archiver");
  node.write("AREAS/NOTIC/ARC.ZIP", "archiver");
  // The Desc value loses its extra leading spaces and everything from the ';' on. "area notic"
  // limits the put to NOTIC, and the last line is ignored.
  node.write("PUT.DSC",
             "Desc  Fast archiver, new version ; a comment\r\n"
             "Replace OLDARC.ZIP\r\n"
             "area notic\r\n"
             "Alias\r\n"
             "Other line\r\n");
  // -aARC comes after -T, so ARC becomes the magic word over whatever the file's bare Alias line
  // set.
  const test::RunResult run = node.run({"-Put", "ARC.ZIP", "-TPUT.DSC", "-aARC"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, std::string> tics = node.kept_tics();
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(tic_body(node.read("TICS/" + tics.at("ARC.ZIP"))),
            (std::vector<std::string>{"File ARC.ZIP", "Desc Fast archiver, new version",
                                      "Area NOTIC", "Magic ARC", "Replaces OLDARC.ZIP",
                                      "Origin 2:5020/100", "From 2:5020/100", "To 0:0/0"}));
  // With every value preset, no prompt is shown at all.
  EXPECT_TRUE(run.err.find("[Waiting") == std::string::npos) << run.err;
}

TEST(PutE2eTest, DescriptionKeywordIsAPrefix) {
  PutNode node;
  node.write("AREAS/FILES/ARC.ZIP", "archiver");
  node.write("PUT.DSC", "Description: text\r\n");
  ASSERT_EQ(node.run({"-Put", "ARC.ZIP", "-TPUT.DSC", "-R-", "-A-"}).exit_status, 0);
  // Only "Desc" is matched, as a prefix. "Description: text" therefore leaves "iption: text" as
  // the value, written after "Desc ".
  EXPECT_EQ(tic_body(node.read("TICS/" + node.kept_tics().at("ARC.ZIP")))[1], "Desc iption: text");
}

TEST(PutE2eTest, AnswersAreReadFromTheKeyboard) {
  PutNode node;
  // A 30-second wait means the answers must come from the input, not from time-outs.
  node.set_wait_prompt(30);
  node.write("AREAS/FILES/NEW.ZIP", "new");
  // The Escape test before the file reads the first key and keeps it for
  // the answer.
  const test::RunResult run =
      node.run({"-Put", "NEW.ZIP"}, "A new file\n" "OLD*.ZIP\n" "MAGIC\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(tic_body(node.read("TICS/" + node.kept_tics().at("NEW.ZIP"))),
            (std::vector<std::string>{"File NEW.ZIP", "Desc A new file", "Area FILES",
                                      "Magic MAGIC", "Replaces OLD*.ZIP", "Origin 2:5020/100",
                                      "From 2:5020/100", "To 0:0/0"}));
}

// As `printf 'Typed description\n\n\n' | k-rov -Put FOO.ZIP` gives it: the
// whole first line is the description, the empty ones empty values.
TEST(PutE2eTest, PipedAnswersReachThePromptsWhole) {
  PutNode node;
  node.set_wait_prompt(30);
  node.write("AREAS/FILES/FOO.ZIP", "foo");
  const auto start = std::chrono::steady_clock::now();
  const test::RunResult run =
      node.run({"-Put", "FOO.ZIP", "-EFILES"}, "Typed description\n\n\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Staying under 10 seconds shows that no prompt sat out its 30 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The two empty lines give empty values for Replaces and Magic, so neither line is written. A
  // time-out, by contrast, writes "Replaces FOO.ZIP".
  EXPECT_EQ(tic_body(node.read("TICS/" + node.kept_tics().at("FOO.ZIP"))),
            (std::vector<std::string>{"File FOO.ZIP", "Desc Typed description", "Area FILES",
                                      "Origin 2:5020/100", "From 2:5020/100", "To 0:0/0"}));
  EXPECT_NE(node.read("AREAS/FILES/FILES.BBS").find("FOO.ZIP      Typed description"),
            std::string::npos);
}

// With standard input at its end nobody can answer: every prompt takes its
// default at once instead of waiting WaitPrompt seconds, also after answers
// that run out half way.
TEST(PutE2eTest, AtTheEndOfInputPromptsTakeTheirDefaultsAtOnce) {
  // With no input, every prompt takes its default. With one line, the description is typed and the
  // rest default, Replaces included.
  struct Case {
    std::string input;
    std::vector<std::string> tic;
  } cases[] = {
      {"", {"File FOO.ZIP", "Desc (Description not available)", "Area FILES",
            "Replaces FOO.ZIP", "Origin 2:5020/100", "From 2:5020/100", "To 0:0/0"}},
      {"Only a description\n", {"File FOO.ZIP", "Desc Only a description", "Area FILES",
                                "Replaces FOO.ZIP", "Origin 2:5020/100", "From 2:5020/100",
                                "To 0:0/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    PutNode node;
    node.set_wait_prompt(30);
    node.write("AREAS/FILES/FOO.ZIP", "foo");
    const auto start = std::chrono::steady_clock::now();
    const test::RunResult run = node.run({"-Put", "FOO.ZIP", "-EFILES"}, c.input);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(tic_body(node.read("TICS/" + node.kept_tics().at("FOO.ZIP"))), c.tic);
  }
}

TEST(PutE2eTest, PromptTimesOutAfterWaitPrompt) {
  PutNode node;
  // Each of the replaces and magic prompts waits one second, so the run stays well under five.
  node.set_wait_prompt(1);
  node.write("AREAS/FILES/NEW.ZIP", "new");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(node.run({"-Put", "NEW.ZIP", "-Dnew"}).exit_status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5));
  // Index 3 holds Replaces because the empty magic word adds no Magic line before it.
  EXPECT_EQ(tic_body(node.read("TICS/" + node.kept_tics().at("NEW.ZIP")))[3],
            "Replaces NEW.ZIP");
}

TEST(PutE2eTest, WaitingFileIsNotPutAgain) {
  PutNode node;
  node.write("AREAS/FILES/FOO.ZIP", "foo");
  ASSERT_EQ(node.run({"-Put", "FOO.ZIP", "-Dfoo"}).exit_status, 0);
  const auto tics = node.kept_tics();
  ASSERT_EQ(tics.size(), 1u);
  ASSERT_EQ(node.run({"-Put", "FOO.ZIP", "-Dfoo"}).exit_status, 0);
  // The second run finds FOO.ZIP still waiting from the first, so the kept TICs are unchanged.
  EXPECT_EQ(node.kept_tics(), tics);
}

TEST(PutE2eTest, NothingToPutDoesNothing) {
  struct Case {
    std::vector<std::string> args;
  };
  // The cases cover: the only file in an area without downlinks, LOCAL named explicitly, an
  // unknown area, and a mask that matches nothing.
  for (const Case& c : {Case{{"-Put", "LOCAL.ZIP"}}, Case{{"-Put", "FOO.ZIP", "-ELOCAL"}},
                        Case{{"-Put", "FOO.ZIP", "-ENOSUCH"}}, Case{{"-Put", "NONE.*"}}}) {
    PutNode node;
    node.write("AREAS/LOCAL/LOCAL.ZIP", "local");
    node.write("AREAS/LOCAL/FOO.ZIP", "local");
    ASSERT_EQ(node.run(c.args).exit_status, 0);
    EXPECT_TRUE(node.names("TICS").empty()) << c.args[1];
    EXPECT_EQ(node.log().find("putting"), std::string::npos);
  }
}

TEST(PutE2eTest, PutAndTossInOneRunSendTheFile) {
  PutNode node;
  node.write("AREAS/NOTIC/FOO.ZIP", "foo");
  const test::RunResult run = node.run({"-Toss", "-Put", "FOO.ZIP", "-DFoo"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Tossing in the same run sends the new TIC at once, so none is left waiting and the file's path
  // appears in the BINK flow file.
  EXPECT_TRUE(node.names("TICS").empty());
  EXPECT_EQ(node.read("BINK/139C000B.DLO"), "AREAS/NOTIC/FOO.ZIP\r\n");
  EXPECT_NE(node.log().find(" \x04 K-Rov Toss: 1 F/A message(s) created.\r\n"), std::string::npos);
}

TEST(PutE2eTest, EscapeStopsThePut) {
  PutNode node;
  node.write("AREAS/FILES/FOO.ZIP", "foo");
  // An Escape byte as the first input stops the put before any TIC is made, yet the run still
  // exits with 0.
  const test::RunResult run = node.run({"-Put", "FOO.ZIP", "-Dfoo"}, "\x1b");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(node.names("TICS").empty());
  EXPECT_NE(node.log().find(" \x10 K-Rov: Operation has been terminated by user.\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace krov
