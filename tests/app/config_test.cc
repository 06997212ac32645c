/*
 * Tests for reading the control file: each ReadConfig case writes K-ROV.CTL into a scratch program
 * directory, reads it with read_config into a freshly built RunState whose log console is
 * captured, and then checks settings, own addresses, node entries, group-names mode, created
 * directories and the exact console text. Every call to read() starts from a clean state, so cases
 * in one test do not leak into each other. The last test drives expand_env_references directly
 * through a map-backed lookup and a length cap.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/disk.h"
#include "platform/process.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// One K-ROV.CTL in a fresh program directory, read into a fresh RunState
// whose console is captured.
class ReadConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing '/' lets every path below be built by plain appending, as in prog_ +
    // "K-ROV.CTL".
    prog_ = dir_.path() + "/";
  }

  // Rebuilds the state, points its program directory at the scratch directory, rewrites the file
  // and reads it. Relative names such as LogName and Security resolve against that directory, as
  // the expected values prog_ + "K-ROV.LOG" show.
  ConfigRead read(const std::string& ctl) {
    // In place: the captured console holds on to the log inside.
    fresh_.emplace(krov::test::real_disk(), krov::test::real_clock());
    run().files.program_dir = prog_;
    // Drop what earlier reads of the same test wrote; the new log is
    // pointed at the files again.
    captured_.clear();
    test::write_bytes(prog_ + "K-ROV.CTL", ctl);
    return read_config(run(), prog_ + "K-ROV.CTL");
  }
  std::string console() { return captured_.console(); }

  test::ScratchDir dir_;
  std::string prog_;
  // Constructed at its declaration, before captured_, because members initialise in declaration
  // order and captured_ binds to this object's log.
  std::optional<RunState> fresh_{std::in_place, krov::test::real_disk(), krov::test::real_clock()};
  RunState& run() { return *fresh_; }
  // Must stay declared after fresh_ so the log it attaches to already exists.
  test::CapturedConsole captured_{fresh_->log};
};

// The 4D form always shows the point, so "2:5020/100" reads back as "2:5020/100.0".
std::string main_address(const RunState& s) { return format_address_4d(s.own.main); }

// Joins with '|' between items, for example {"Robot", "File Robot"} gives "Robot|File Robot"; an
// empty list gives "".
std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "" : "|") + item;
  return text;
}

// One node as address|password|groups|flags; empty flags leave a trailing '|', as in
// "2:5020/1.0|pw|A|".
std::string node_text(const NodeEntry& n) {
  return format_address_4d(n.address) + "|" + n.password + "|" + n.groups + "|" + n.flags;
}

// In the node table's iteration order, which the cases expect to be file order.
std::vector<std::string> nodes_of(const RunState& s) {
  std::vector<std::string> nodes;
  for (const NodeEntry& n : s.nodes) nodes.push_back(node_text(n));
  return nodes;
}

TEST_F(ReadConfig, EveryKeywordStoresItsValue) {
  using Get = std::function<std::string(const RunState&)>;
  // Wraps a pointer to a string member so one table can check any text setting.
  auto text = [](std::string Settings::*member) -> Get {
    return [member](const RunState& s) { return s.settings.*member; };
  };
  // Maps a flag to "yes" or "no" so every expected value in the table is a string.
  auto yes_no = [](bool Settings::*member) -> Get {
    return [member](const RunState& s) { return std::string(s.settings.*member ? "yes" : "no"); };
  };
  const Get wait = [](const RunState& s) { return std::to_string(s.settings.WaitPrompt); };
  struct Case {
    std::string ctl;
    Get get;
    std::string expected;
  };
  // The table is built in the test body, after SetUp, so prog_ is already filled in. It pins down
  // parsing details: the keyword ends at a blank, '=' or tab; "INBOUND = /fido/in" keeps "=
  // /fido/in/" because the blank ends the keyword first. ';' cuts the value, and directories gain
  // a trailing '/'. Only a case-insensitive "yes" sets a flag, so "Yess", "1" and "on" give no.
  // TossArc is cut to 79 characters, and FilelistComments gets ';' appended.
  const std::vector<Case> cases = {
      {"", main_address, "9999:9999/9999.9999"},
      {"address 2:5020/100\n", main_address, "2:5020/100.0"},
      {"ADDRESS=2:5020/100\n", main_address, "2:5020/100.0"},
      {"Address\t2:5020/100.1\n", main_address, "2:5020/100.1"},
      // A later ADDRESS completes from the one before it; a refused one keeps it.
      {"ADDRESS 2:5020/100\nADDRESS 7\n", main_address, "2:5020/7.0"},
      {"ADDRESS 2:5020/100\nADDRESS 2:5020/1x\n", main_address, "2:5020/100.0"},
      {"", text(&Settings::INBOUND), ""},
      {"INBOUND /fido/in\n", text(&Settings::INBOUND), "/fido/in/"},
      {"INBOUND=/fido/in/\n", text(&Settings::INBOUND), "/fido/in/"},
      {"INBOUND= /fido/in\n", text(&Settings::INBOUND), "/fido/in/"},
      {"INBOUND = /fido/in\n", text(&Settings::INBOUND), "= /fido/in/"},
      {"INBOUND /fido/in;box\n", text(&Settings::INBOUND), "/fido/in/"},
      {"INBOUND /a\ninbound /b\n", text(&Settings::INBOUND), "/b/"},
      {"INBOUND\nINBOUND=\nINBOUND= \t\n", text(&Settings::INBOUND), ""},
      {"", text(&Settings::OutBOUND), prog_ + "OUTBOUND/"},
      {"OutBOUND " + prog_ + "out\n", text(&Settings::OutBOUND), prog_ + "out/"},
      {"BinkOutBOUND " + prog_ + "bink\n", text(&Settings::BinkOutBOUND), prog_ + "bink/"},
      {"FlagsDir /fido/flags\n", text(&Settings::FlagsDir), "/fido/flags/"},
      {"", yes_no(&Settings::KillDupFiles), "no"},
      {"KillDupFiles yes\n", yes_no(&Settings::KillDupFiles), "yes"},
      {"KillDupFiles Yess\n", yes_no(&Settings::KillDupFiles), "no"},
      {"", yes_no(&Settings::KillMsg), "yes"},
      {"KillMsg No\n", yes_no(&Settings::KillMsg), "no"},
      {"KillMsg 1\n", yes_no(&Settings::KillMsg), "no"},
      {"KillMsg YES\n", yes_no(&Settings::KillMsg), "yes"},
      {"KillDupTics Yes\n", yes_no(&Settings::KillDupTics), "yes"},
      {"", yes_no(&Settings::TakeSentMsg), "no"},
      {"TakeSentMsg yes\n", yes_no(&Settings::TakeSentMsg), "yes"},
      {"TakeSentMsg Yes\nTakeSentMsg No\n", yes_no(&Settings::TakeSentMsg), "no"},
      {"", yes_no(&Settings::CheckCrc), "no"},
      {"CheckCrc YES\n", yes_no(&Settings::CheckCrc), "yes"},
      {"CheckCrc on\n", yes_no(&Settings::CheckCrc), "no"},
      {"", wait, "7"},
      {"WaitPrompt 30\n", wait, "30"},
      {"WaitPrompt 12s\n", wait, "12"},
      {"WaitPrompt soon\n", wait, "0"},
      {"", text(&Settings::CreatPath), prog_},
      {"CreatPath /areas\n", text(&Settings::CreatPath), "/areas/"},
      {"CreatePath /areas/\n", text(&Settings::CreatPath), "/areas/"},
      {"CreatPath /a\nCreatePath /b\n", text(&Settings::CreatPath), "/b/"},
      {"CreatGroup F\n", text(&Settings::CreatGroup), "F"},
      {"CreateGroup FILES\n", text(&Settings::CreatGroup), "FILES"},
      {"LogName K-ROV.LOG\n", text(&Settings::LogName), prog_ + "K-ROV.LOG"},
      {"LogName /var/log/k-rov.log\n", text(&Settings::LogName), "/var/log/k-rov.log"},
      {"Security PASSWD.CTL\n", text(&Settings::Security), prog_ + "PASSWD.CTL"},
      {"Security /etc/fido/passwd\n", text(&Settings::Security), "/etc/fido/passwd"},
      {"TossArc " + std::string(100, 'a') + "\n", text(&Settings::TossArc), std::string(79, 'a')},
      {"ScanArc pkzip -a\n", text(&Settings::ScanArc), "pkzip -a"},
      {"", text(&Settings::FileBoxes), prog_},
      {"FileBoxes " + prog_ + "boxes\n", text(&Settings::FileBoxes), prog_ + "boxes/"},
      {"MAIL_IN /fido/netmail\n", text(&Settings::MAIL_IN), "/fido/netmail/"},
      {"MAIL_OUT /fido/out-mail/\n", text(&Settings::MAIL_OUT), "/fido/out-mail/"},
      {"", text(&Settings::SwapPath), prog_},
      {"SwapPath /swap\n", text(&Settings::SwapPath), "/swap/"},
      {"NewAreaNotify 2:5020/1 notify.txt\n", text(&Settings::NewAreaNotify),
       "2:5020/1 notify.txt"},
      {"DefaultDownlink 2:5020/1 2:5020/2\n", text(&Settings::DefaultDownlink),
       "2:5020/1 2:5020/2"},
      {"DefaultDownlinks 1 2\n", text(&Settings::DefaultDownlink), "1 2"},
      {"defaultdownlinkXYZ 3\n", text(&Settings::DefaultDownlink), "3"},
      {"", text(&Settings::FilelistComments), ";*"},
      {"FilelistComments -!\n", text(&Settings::FilelistComments), "-!;"},
      {"", text(&Settings::TICExtension), ".TIC"},
      {"TICExtension .tic\n", text(&Settings::TICExtension), ".tic"},
      {"FileListFormat ~N ~S ~D\n", text(&Settings::FileListFormat), "~N ~S ~D"},
      // Taken as written: the driver creates it where it says.
      {"FlagRescanNetmail RESCAN.FLG\n", text(&Settings::FlagRescanNetmail), "RESCAN.FLG"},
      {"FileList FILES.BBS\n", text(&Settings::FileList), "FILES.BBS"},
      {"", text(&Settings::DefaultFlags), "+T +D +C +S"},
      {"DefaultFlags +T +A\n", text(&Settings::DefaultFlags), "+T +A"},
      {"DefaultGroups ABC\n", text(&Settings::DefaultGroups), "ABC"},
      {"DefaultExclude *.BAK *.TMP\n", text(&Settings::DefaultExclude), "*.BAK *.TMP"},
      {"DefaultNotifyFile /fido/new.txt\n", text(&Settings::DefaultNotifyFile), "/fido/new.txt"},
      {"Moderator 2:5020/*\n", text(&Settings::Moderator), "2:5020/*"},
      {"Moderators 2:5020/1 !2:5020/2\n", text(&Settings::Moderator), "2:5020/1 !2:5020/2"},
      {"Alias Robot\nALIAS File Robot\n",
       [](const RunState& s) { return joined(s.settings.Alias); }, "Robot|File Robot"},
      {"IgnoreMsgFrom Ping\nIgnoreMsgFrom Echo Mail\n",
       [](const RunState& s) { return joined(s.settings.IgnoreMsgFrom); }, "Ping|Echo Mail"},
  };
  // Each case reads into a fresh state. The empty console check means none of these lines may
  // warn.
  for (const Case& c : cases) {
    ASSERT_EQ(read(c.ctl), ConfigRead::read) << c.ctl;
    EXPECT_EQ(c.get(run()), c.expected) << c.ctl;
    EXPECT_EQ(console(), "") << c.ctl;
  }
}

TEST_F(ReadConfig, LogNameStartsTheLogFileAtOnce) {
  // The log file is named as soon as the LogName line is read. The second read, into a fresh state
  // without LogName, leaves it empty.
  ASSERT_EQ(read("LogName K-ROV.LOG\n"), ConfigRead::read);
  EXPECT_EQ(run().log.file(), prog_ + "K-ROV.LOG");
  ASSERT_EQ(read("ADDRESS 1:2/3\n"), ConfigRead::read);
  EXPECT_EQ(run().log.file(), "");
}

TEST_F(ReadConfig, UnknownKeywordsWarnOnTheConsoleOnly) {
  // INBOUNDS, KillDup and DefaultDownlin are unknown even though defaultdownlinkXYZ was accepted
  // above. "=value" yields an empty name.
  const std::string ctl =
      "LogName K-ROV.LOG\n"
      "Frobnicate 1\n"
      "INBOUNDS /in\n"
      "KillDup Yes\n"
      "DefaultDownlin 2:5020/1\n"
      "=value\n"
      "INBOUND /in\n";
  ASSERT_EQ(read(ctl), ConfigRead::read);
  EXPECT_EQ(console(),
            " ? K-Rov warning: Unknown variable Frobnicate\n"
            " ? K-Rov warning: Unknown variable INBOUNDS\n"
            " ? K-Rov warning: Unknown variable KillDup\n"
            " ? K-Rov warning: Unknown variable DefaultDownlin\n"
            " ? K-Rov warning: Unknown variable \n");
  // The lines after the unknown ones are still read.
  EXPECT_EQ(run().settings.INBOUND, "/in/");
  // The warnings reach the console only: the log named on the first line is never created.
  EXPECT_FALSE(krov::test::real_disk().exists(prog_ + "K-ROV.LOG"));
}

TEST_F(ReadConfig, SeventeenthNameOfAKindIsAnUnknownVariable) {
  // Copies each literal into a std::string so keyword + " Name" concatenates.
  for (const std::string keyword : {"Alias", "IgnoreMsgFrom"}) {
    std::string ctl;
    for (int i = 1; i <= 17; ++i) ctl += keyword + " Name" + std::to_string(i) + "\n";
    ASSERT_EQ(read(ctl), ConfigRead::read);
    const auto& list = keyword == "Alias" ? run().settings.Alias : run().settings.IgnoreMsgFrom;
    // The list keeps 16 names. The seventeenth is reported as an unknown variable instead of being
    // stored.
    ASSERT_EQ(list.size(), 16u) << keyword;
    EXPECT_EQ(list.back(), "Name16");
    EXPECT_EQ(console(), " ? K-Rov warning: Unknown variable " + keyword + "\n");
  }
}

TEST_F(ReadConfig, AkaLines) {
  struct Case {
    std::string ctl;
    std::vector<std::string> akas;
  };
  // Relative words complete from the main address: ".1" gives 2:5020/100.1 and "5030/7" gives
  // 2:5030/7.0. Before any ADDRESS the default 9999:9999/9999.9999 is used, so "7" becomes
  // 9999:9999/7.0. A refused word drops the rest of its line, silently, and the next AKA line is
  // read normally.
  const std::vector<Case> cases = {
      {"ADDRESS 2:5020/100\nAKA 2:5020/101 .1  5030/7\n",
       {"2:5020/101.0", "2:5020/100.1", "2:5030/7.0"}},
      // Relative forms before ADDRESS complete from the default main address.
      {"AKA 5020/1 7\nADDRESS 2:5020/100\n", {"9999:5020/1.0", "9999:9999/7.0"}},
      // A refused word ends the line.
      {"AKA 1:1/1 1:1/2x 1:1/3\nAKA 1:1/4\n", {"1:1/1.0", "1:1/4.0"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read(c.ctl), ConfigRead::read);
    std::vector<std::string> akas;
    for (const Address& a : run().own.akas) akas.push_back(format_address_4d(a));
    EXPECT_EQ(akas, c.akas) << c.ctl;
    EXPECT_EQ(console(), "");
  }
}

TEST_F(ReadConfig, AtMostOneHundredAkasWithoutAWord) {
  // Node numbers relative to the main address keep each line within 198.
  std::string ctl = "ADDRESS 2:5020/1000\n";
  for (int line = 0; line < 3; ++line) {
    ctl += "AKA";
    for (int i = 1; i <= 40; ++i) ctl += " " + std::to_string(line * 40 + i);
    ctl += "\n";
  }
  ASSERT_EQ(read(ctl), ConfigRead::read);
  ASSERT_EQ(run().own.akas.size(), 100u);
  EXPECT_EQ(format_address_4d(run().own.akas.back()), "2:5020/100.0");
  EXPECT_EQ(console(), "");
}

TEST_F(ReadConfig, NodeLines) {
  struct Case {
    std::string lines;
    std::vector<std::string> nodes;
    std::string console;
  };
  // A node line needs address, password and groups; with fewer words it is skipped silently.
  // Everything after the groups is the flags, and Passive appends "+P". Wildcard or malformed
  // addresses warn and add nothing.
  const std::vector<Case> cases = {
      {"Node 2:5020/1 pw\n", {}, ""},
      {"Node 2:5020/1\n", {}, ""},
      {"Node 2:5020/1 pw A\n", {"2:5020/1.0|pw|A|"}, ""},
      {"node 7 Secret AB +H +D\n", {"2:5020/7.0|Secret|AB|+H +D"}, ""},
      {"Node 2:5020/1   pw   A +H[2:5020/*]\n", {"2:5020/1.0|pw|A|+H[2:5020/*]"}, ""},
      {"Passive 2:5020/1 pw A +H\n", {"2:5020/1.0|pw|A|+H +P"}, ""},
      {"Passive 2:5020/1 pw A\n", {"2:5020/1.0|pw|A|+P"}, ""},
      {"Node 2:5020/1 * A\n", {"2:5020/1.0|*|A|"}, ""},
      {"Node 2:5020/* pw A\n", {},
       " ? K-Rov warning: Invalid address definition: 2:5020/* in k-rov.ctl\n"},
      {"Node 2:5020/1.* pw A\n", {},
       " ? K-Rov warning: Invalid address definition: 2:5020/1.* in k-rov.ctl\n"},
      {"Node 2:5020/1x pw A\n", {},
       " ? K-Rov warning: Invalid address definition: 2:5020/1x in k-rov.ctl\n"},
      // The first definition stays, whatever the form of the repeat.
      {"Node 2:5020/7 first A\nPassive 7 second B\nNode 2:5020/7.0 third\n",
       {"2:5020/7.0|first|A|"},
       " ? K-Rov warning: Node 2:5020/7.0 defined more than once in k-rov.ctl\n"
       " ? K-Rov warning: Node 2:5020/7.0 defined more than once in k-rov.ctl\n"},
      // A line skipped for its missing groups leaves the address free.
      {"Node 2:5020/7 first\nNode 2:5020/7 second A\n", {"2:5020/7.0|second|A|"}, ""},
      {"Node 1:1/1 a A\nNode 2:5020/1.3 b B\nNode 3:3/3 c C\n",
       {"1:1/1.0|a|A|", "2:5020/1.3|b|B|", "3:3/3.0|c|C|"}, ""},
  };
  for (const Case& c : cases) {
    // The ADDRESS line lets relative forms like "node 7" resolve to 2:5020/7.
    ASSERT_EQ(read("ADDRESS 2:5020/100\n" + c.lines), ConfigRead::read);
    EXPECT_EQ(nodes_of(run()), c.nodes) << c.lines;
    EXPECT_EQ(console(), c.console) << c.lines;
  }
  ASSERT_EQ(read("ADDRESS 2:5020/100\nNode 2:5020/1.3 b B\n"), ConfigRead::read);
  // Lookup compares all four parts: the point-3 entry is not found under point 0.
  ASSERT_NE(run().nodes.find_node({2, 5020, 1, 3}), nullptr);
  EXPECT_EQ(run().nodes.find_node({2, 5020, 1, 0}), nullptr);
}

TEST_F(ReadConfig, NodeGroupsAndGroupNamesMode) {
  struct Case {
    std::string ctl;
    std::vector<std::string> groups;  // of the nodes, in file order
    bool names_mode;
  };
  // In letter mode '*' in a node's groups stands for DefaultGroups, so "A*" with "BC" gives "ABC".
  // A comma in DefaultGroups or in a node's groups turns names mode on for the rest of the read.
  // After that, "A*" becomes "A,BC" and plain "X,Y" stays as written.
  const std::vector<Case> cases = {
      {"DefaultGroups BC\nNode 1:1/1 p A*\n", {"ABC"}, false},
      {"DefaultGroups BC\nNode 1:1/1 p *A\n", {"ABC"}, false},
      {"DefaultGroups BC\nNode 1:1/1 p *\n", {"BC"}, false},
      {"Node 1:1/1 p A*\n", {"A"}, false},
      {"DefaultGroups FILES,BOOKS\nNode 1:1/1 p *\n", {"FILES,BOOKS"}, true},
      {"DefaultGroups FILES,BOOKS\nNode 1:1/1 p BBS*\n", {"BBS,FILES,BOOKS"}, true},
      {"DefaultGroups FILES,BOOKS\n", {}, true},
      {"Node 1:1/1 p FILES,BBS\n", {"FILES,BBS"}, true},
      // Once a node switched names mode on, '*' adds the defaults as a name.
      {"DefaultGroups BC\nNode 1:1/1 p A*\nNode 1:1/2 p X,Y\nNode 1:1/3 p A*\nNode 1:1/4 p *\n",
       {"ABC", "X,Y", "A,BC", "BC"}, true},
      // The value in force at the node line counts.
      {"Node 1:1/1 p A*\nDefaultGroups BC\nNode 1:1/2 p A*\n", {"A", "ABC"}, false},
      {"Node 1:1/1 p ,A\n", {"A"}, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read(c.ctl), ConfigRead::read);
    std::vector<std::string> groups;
    for (const NodeEntry& n : run().nodes) groups.push_back(n.groups);
    EXPECT_EQ(groups, c.groups) << c.ctl;
    EXPECT_EQ(run().group_names_mode, c.names_mode) << c.ctl;
  }
}

TEST_F(ReadConfig, SecurityFileSuppliesStarPasswords) {
  // The security file is CRLF text with ';' comment lines. A comma ends the password, and the
  // first line for an address wins ("secret" over "later"). Relative addresses such as "5" resolve
  // against the main address.
  test::write_bytes(prog_ + "PASSWD",
                    "; address password\r\n"
                    "2:5020/1 secret, a comment\r\n"
                    "  2:5020/1 later\r\n"
                    "2:5020/3 not-used\r\n"
                    "2:5020/9 unknown\r\n"
                    "bad-address pw\r\n"
                    "2:5020/2,pw\r\n"
                    "2:5020/4\r\n"
                    "5 five ; relative to the main address\r\n");
  const std::string nodes =
      "ADDRESS 2:5020/100\n"
      "Node 2:5020/1 * A\n"
      "Node 2:5020/2 * A\n"
      "Node 2:5020/3 own A\n"
      "Node 2:5020/4 * A\n"
      "Passive 2:5020/5 * A\n";
  // Only '*' passwords are replaced: 2:5020/3 keeps "own", and entries for nodes that are not
  // defined, or with unreadable addresses, are ignored without a word. A '*' node whose file line
  // yields no password stays '*' and is warned about.
  ASSERT_EQ(read(nodes + "Security PASSWD\n"), ConfigRead::read);
  EXPECT_EQ(nodes_of(run()), (std::vector<std::string>{"2:5020/1.0|secret|A|", "2:5020/2.0|*|A|",
                                                       "2:5020/3.0|own|A|", "2:5020/4.0|*|A|",
                                                       "2:5020/5.0|five|A|+P"}));
  EXPECT_EQ(console(),
            " ? K-Rov warning: Password is not defined for 2:5020/2.0\n"
            " ? K-Rov warning: Password is not defined for 2:5020/4.0\n");

  // Read after the last line, so a Security line before the nodes works too.
  ASSERT_EQ(read("Security " + prog_ + "PASSWD\n" + nodes), ConfigRead::read);
  EXPECT_EQ(run().nodes.find_node({2, 5020, 1, 0})->password, "secret");
}

TEST_F(ReadConfig, MissingSecurityFileLeavesStarsWithoutWarnings) {
  // A named but missing security file and no Security line at all both leave '*' in place without
  // any warning.
  ASSERT_EQ(read("Node 2:5020/1 * A\nSecurity NOFILE\n"), ConfigRead::read);
  EXPECT_EQ(run().nodes.find_node({2, 5020, 1, 0})->password, "*");
  EXPECT_EQ(console(), "");
  ASSERT_EQ(read("Node 2:5020/1 * A\n"), ConfigRead::read);
  EXPECT_EQ(console(), "");
}

TEST_F(ReadConfig, EnvironmentReferencesInValues) {
  // "%platform%" expands to "NT" whatever the environment says.
  ASSERT_EQ(read("INBOUND /fido/%platform%/in\n"), ConfigRead::read);
  EXPECT_EQ(run().settings.INBOUND, "/fido/NT/in/");
  ASSERT_EQ(read("MAIL_IN %K_ROV_SURELY_UNSET_VARIABLE%/mail\n"), ConfigRead::read);
  // An unset name is kept as written.
  EXPECT_EQ(run().settings.MAIL_IN, "%K_ROV_SURELY_UNSET_VARIABLE%/mail/");

  const auto home = platform::get_env("HOME");
  // Skipped where HOME cannot serve as a short path prefix.
  if (!home || home->empty() || home->size() > 100) GTEST_SKIP() << "HOME unusable here";
  ASSERT_EQ(read("INBOUND %home%/in\n"), ConfigRead::read);
  EXPECT_EQ(run().settings.INBOUND, *home + "/in/");
}

TEST_F(ReadConfig, MakesTheWorkingDirectories) {
  // The read creates DELAYED, TICS, BADTICS and the default OUTBOUND under the program directory,
  // plus the BinkOutBOUND path with all its missing parents.
  ASSERT_EQ(read("BinkOutBOUND " + prog_ + "bink/out/zone2\n"), ConfigRead::read);
  for (const char* dir : {"DELAYED", "TICS", "BADTICS", "OUTBOUND", "bink/out/zone2"})
    EXPECT_TRUE(krov::test::real_disk().is_dir(prog_ + dir)) << dir;
  // Set when the file boxes directory could be made.
  EXPECT_TRUE(run().settings.file_boxes_long_names);

  ASSERT_EQ(read("OutBOUND " + prog_ + "own/out\nFileBoxes " + prog_ + "boxes/a/b\n"),
            ConfigRead::read);
  EXPECT_TRUE(krov::test::real_disk().is_dir(prog_ + "own/out"));
  EXPECT_TRUE(krov::test::real_disk().is_dir(prog_ + "boxes/a/b"));
  EXPECT_TRUE(run().settings.file_boxes_long_names);
  EXPECT_EQ(console(), "");
}

TEST_F(ReadConfig, FileBoxesThatCannotBeMadeAreNotAnError) {
  // A plain file in the way of the boxes path makes it impossible to create.
  test::write_bytes(prog_ + "plain", "x");
  ASSERT_EQ(read("FileBoxes " + prog_ + "plain/boxes\n"), ConfigRead::read);
  // That failure only clears the long-names flag; the read still succeeds.
  EXPECT_FALSE(run().settings.file_boxes_long_names);
  EXPECT_EQ(console(), "");
}

TEST_F(ReadConfig, WorkingDirectoryThatCannotBeMadeStopsTheRead) {
  // A plain file under which the outbound paths cannot be created.
  test::write_bytes(prog_ + "plain", "x");
  // Would warn of the '*' password if it were read: it must not be.
  test::write_bytes(prog_ + "PASSWD", "");
  struct Case {
    std::string ctl;
    std::string dir;
  };
  const std::vector<Case> cases = {
      {"OutBOUND " + prog_ + "plain/out\n", prog_ + "plain/out/"},
      {"BinkOutBOUND " + prog_ + "plain/bink/\n", prog_ + "plain/bink/"},
  };
  for (const Case& c : cases) {
    // The log may still hold the previous case's line, so it is deleted first; the cast discards
    // the nodiscard result.
    static_cast<void>(krov::test::real_disk().remove_file(prog_ + "K-ROV.LOG"));  // may be missing
    // dir_failed, with only the error on the console, shows the read stops before the '*' password
    // of 1:1/1 would be checked against the empty PASSWD.
    ASSERT_EQ(read("LogName K-ROV.LOG\nSecurity PASSWD\nNode 1:1/1 * A\n" + c.ctl),
              ConfigRead::dir_failed);
    const std::string error = " ? K-Rov Error: Unable to create " + c.dir + "\n";
    EXPECT_EQ(console(), error);
    // The log file was named before, so the error is in it too.
    EXPECT_EQ(test::read_bytes(prog_ + "K-ROV.LOG"),
              error.substr(0, error.size() - 1) + "\r\n");
  }
}

TEST_F(ReadConfig, WorkingDirectoryBlockedByAFile) {
  // Each name gets its own scratch directory, and read() picks up the new prog_. An empty control
  // file is enough, since these directories are always made.
  for (const char* name : {"DELAYED", "TICS", "BADTICS"}) {
    test::ScratchDir other;
    prog_ = other.path() + "/";
    test::write_bytes(prog_ + name, "not a directory");
    ASSERT_EQ(read(""), ConfigRead::dir_failed) << name;
    EXPECT_EQ(console(), " ? K-Rov Error: Unable to create " + prog_ + name + "/\n");
  }
}

TEST_F(ReadConfig, FileThatCannotBeOpened) {
  run().files.program_dir = prog_;
  // Set before the read to show that a failed open still leaves the default main address.
  run().own.main = Address{1, 1, 1, 1};
  EXPECT_EQ(read_config(run(), prog_ + "NO-SUCH.CTL"), ConfigRead::cannot_open);
  EXPECT_EQ(main_address(run()), "9999:9999/9999.9999");

  // Held exclusively while read: a holder that keeps it for longer than a
  // reading takes makes it unreadable.
  test::write_bytes(prog_ + "K-ROV.CTL", "ADDRESS 2:5020/100\n");
  // Opened with deny_write and held across the read, longer than any wait the reader allows.
  platform::File holder;
  ASSERT_TRUE(holder.open(krov::test::real_disk(), prog_ + "K-ROV.CTL", platform::OpenMode::read,
                          platform::Share::deny_write));
  EXPECT_EQ(read_config(run(), prog_ + "K-ROV.CTL"), ConfigRead::cannot_open);
  holder.close();
  EXPECT_EQ(read_config(run(), prog_ + "K-ROV.CTL"), ConfigRead::read);
  EXPECT_EQ(main_address(run()), "2:5020/100.0");
}

// Another run reading the file at the same moment holds it only briefly:
// the reading waits for it instead of failing.
TEST_F(ReadConfig, FileHeldBrieflyIsReadOnceFree) {
  // Here read_config is called directly, so program_dir has to be set by hand.
  run().files.program_dir = prog_;
  test::write_bytes(prog_ + "K-ROV.CTL", "ADDRESS 2:5020/100\n");
  platform::File holder;
  ASSERT_TRUE(holder.open(krov::test::real_disk(), prog_ + "K-ROV.CTL", platform::OpenMode::read,
                          platform::Share::deny_all));
  // Releases the file after 200 ms on another thread while read_config waits for it.
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.close();
  });
  const ConfigRead result = read_config(run(), prog_ + "K-ROV.CTL");
  // Joined before checking, so the holder is closed whatever the outcome.
  release.join();
  EXPECT_EQ(result, ConfigRead::read);
  EXPECT_EQ(main_address(run()), "2:5020/100.0");
}

TEST_F(ReadConfig, LongLinesArePiecesOfTheirOwn) {
  // One line of 10009 characters, read in pieces of at most 198. The first piece is "INBOUND " (8)
  // plus "/" plus 189 'd's, which is 198 - 9. The next lines check that the rest of the line is
  // skipped and ADDRESS is still read.
  const std::string long_dir = "/" + std::string(10000, 'd');
  ASSERT_EQ(read("INBOUND " + long_dir + "\nADDRESS 2:5020/100\n"), ConfigRead::read);
  // The first piece is the line; the rest hold no blank and are skipped.
  EXPECT_EQ(run().settings.INBOUND, "/" + std::string(198 - 9, 'd') + "/");
  EXPECT_EQ(main_address(run()), "2:5020/100.0");
  EXPECT_EQ(console(), "");

  std::string words;
  while (words.size() < 10000) words += "word ";
  ASSERT_EQ(read(words + "\nADDRESS 2:5020/100\n"), ConfigRead::read);
  EXPECT_NE(console().find(" ? K-Rov warning: Unknown variable word\n"), std::string::npos);
  EXPECT_EQ(main_address(run()), "2:5020/100.0");
}

TEST_F(ReadConfig, BinaryGarbageAndNulBytes) {
  std::string garbage;
  // A fixed seed gives the same 65536 bytes on every run.
  unsigned state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    garbage += static_cast<char>(state >> 16);
  }
  ASSERT_EQ(read(garbage + "\nADDRESS 2:5020/100\n"), ConfigRead::read);
  EXPECT_EQ(main_address(run()), "2:5020/100.0");
  EXPECT_NE(console().find(" ? K-Rov warning: Unknown variable "), std::string::npos);

  // A NUL ends what a line holds: INBOUND keeps "/in". The node line is cut before its groups, so
  // no node is defined.
  const char with_nuls[] =
      "INBOUND /in\0/junk\n\0ADDRESS 1:1/1\nNode 2:5020/1 p\0w A\nADDRESS 2:5020/100\n";
  // sizeof - 1 keeps the embedded NULs and drops only the terminator.
  ASSERT_EQ(read(std::string(with_nuls, sizeof with_nuls - 1)), ConfigRead::read);
  EXPECT_EQ(run().settings.INBOUND, "/in/");
  EXPECT_EQ(main_address(run()), "2:5020/100.0");
  EXPECT_TRUE(run().nodes.empty());
  EXPECT_EQ(console(), "");
}

TEST(ExpandEnvReferences, Cases) {
  const std::map<std::string, std::string> env = {
      {"TEMP", "/tmp"}, {"PLATFORM", "linux"}, {"PCT", "%TEMP%"}, {"EMPTY", ""}};
  // nullopt marks an unset name; EMPTY maps to "" and expands to nothing.
  const EnvLookup lookup = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    std::string value;
    std::string expanded;
  };
  // Names are matched without regard to case, and unset ones are kept upper-cased. The closing '%'
  // of an unset name opens the next reference. In "%unset%x%TEMP%", "%unset" is kept as "%UNSET",
  // then "%x%" becomes "%X", and its last '%' opens "%TEMP%", giving "%UNSET%X/tmp". A span
  // holding a blank, as in "50% of %", is not a name.
  const Case cases[] = {
      {"%TEMP%/IN", "/tmp/IN"},
      {"%temp%/IN", "/tmp/IN"},
      {"%TEMP%%TEMP%", "/tmp/tmp"},
      {"/x/%Platform%", "/x/NT"},
      {"%UNSET%/x", "%UNSET%/x"},
      {"%unset%/x", "%UNSET%/x"},
      // The closing '%' of an unset name opens the next reference.
      {"%unset%x%TEMP%", "%UNSET%X/tmp"},
      {"%a b%TEMP%", "%a b/tmp"},
      {"50% of %TEMP%", "50% of /tmp"},
      {"a%b", "a%b"},
      {"%%", "%%"},
      {"%EMPTY%/x", "/x"},
      // Replaced text is not scanned again.
      {"%PCT%x", "%TEMP%x"},
      {"no references", "no references"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand_env_references(c.value, lookup, 198), c.expanded) << c.value;
  // The last argument caps the output length: "/tmp/INBOUND" cut to 5 characters is "/tmp/".
  EXPECT_EQ(expand_env_references("%TEMP%/INBOUND", lookup, 5), "/tmp/");
  EXPECT_EQ(expand_env_references("/INBOUND", lookup, 4), "/INB");
}

}  // namespace
}  // namespace krov
