/*
 * Tests create_area, notify_new_area and notify_new_file against a real scratch node directory.
 * The fixture builds a RunState with one node that may create areas, and a TIC from that node.
 * Each test calls the functions directly and then checks what they left behind: the area table,
 * the directories made, the k-rov.log file, netmail files and appended notify files. Tests that
 * need templates write them into the program directory first.
 */
#include "tic/area_creation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "areas/area_lookup.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

// A node directory with one node, 2:5020/1, that may create areas.
class AreaCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing '/' matters because the code looks for files in the program directory by
    // joining names onto it. The notify templates the tests write into the scratch root are found
    // that way, and so are relative Notify names.
    run_.files.program_dir = dir_.path() + "/";
    run_.settings = Settings::defaults(run_.files.program_dir);
    // The areas directory does not exist yet, so create_area must make it. The refusal tests rely
    // on it still being absent afterwards.
    run_.settings.CreatPath = dir_.file("areas/");
    run_.settings.MAIL_OUT = dir_.file("netmail/");
    fs::create_directory(dir_.file("netmail"));
    run_.own.main = {2, 5020, 100, 0};
    run_.own.akas = {{2, 463, 68, 0}};
    run_.log.set_file(dir_.file("k-rov.log"), krov::test::real_disk());
    // This is the only known node at the start. It has a password and the +A flag, which together
    // allow it to create areas; the refusal test adds further nodes.
    run_.nodes.add({{2, 5020, 1, 0}, "Secret", "A", "+A"});

    tic_.set_file_name("NEWS.ZIP");
    tic_.set_area("FILES.UTIL.NEW");
    tic_.set_description("Weekly news");
    tic_.set_from("2:5020/1");
    tic_.set_origin("2:5020/7");
    tic_.set_password("Secret");
  }

  // log reads the log back from disk. log_has appends CRLF, so an expected line must match up to
  // the end of a logged line and not just a prefix of it.
  std::string log() const { return test::read_bytes(dir_.file("k-rov.log")); }
  bool log_has(const std::string& line) const {
    return log().find(line + "\r\n") != std::string::npos;
  }
  const AreaEntry* area(const std::string& tag) const { return find_area(run_.areas, tag); }

  test::ScratchDir dir_;
  // Members are built in declaration order, so dir_ exists before run_ and run_.log exists before
  // captured_ takes it. Destruction runs the other way, which leaves the scratch directory to be
  // removed last.
  RunState run_{krov::test::real_disk(), krov::test::real_clock()};
  test::CapturedConsole captured_{run_.log, test::CapturedConsole::Output::with_console};
  TicRecord tic_;
};

TEST_F(AreaCreationTest, DirectoryNamesTakeEightCharactersThenNumberedForms) {
  const std::string base = dir_.file("areas/");
  struct Case {
    const char* tag;
    std::string path;
  };
  // The directory name is the first eight characters of the tag with '.' turned into '_'.
  // FILES.UTIL.NEW gives FILES_UT. FILES.UTILS gives the same name, so it takes the first numbered
  // form, .000. FILES_UTx then takes .001.
  const std::vector<Case> cases = {
      {"FILES.UTIL.NEW", base + "FILES_UT/"},
      {"FILES.UTILS", base + "FILES_UT.000/"},
      {"FILES_UTx", base + "FILES_UT.001/"},
      {"NODEDIFF", base + "NODEDIFF/"},
  };
  for (const Case& c : cases) {
    tic_.set_area(c.tag);
    ASSERT_EQ(create_area(run_, tic_), AreaCreate::created) << c.tag;
    const AreaEntry* entry = area(c.tag);
    ASSERT_NE(entry, nullptr) << c.tag;
    EXPECT_EQ(entry->Path, c.path);
    EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
    EXPECT_TRUE(log_has(" \x10 K-Rov: New area " + std::string(c.tag) +
                        " created by 2:5020/1.0 (" + c.path + ")"));
  }
  // Each of the four tags adds exactly one in-use entry.
  EXPECT_EQ(run_.areas.in_use().size(), cases.size());
}

TEST_F(AreaCreationTest, ExistingNamesInAnyCaseAndPlainFilesArePassedOver) {
  // A lower-case directory of the same name still counts as taken, and so does a plain file named
  // FILES_UT.000, so the new area lands on .001.
  fs::create_directories(dir_.file("areas/files_ut"));
  test::write_bytes(dir_.file("areas/FILES_UT.000"), "a file, not a directory");
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  EXPECT_EQ(area("FILES.UTIL.NEW")->Path, dir_.file("areas/FILES_UT.001/"));
}

TEST_F(AreaCreationTest, NoFreeNumberedFormLogsTheLastPathTried) {
  fs::create_directories(dir_.file("areas/FILES_UT"));
  // The base name and every form from .000 through .998 are taken. The expected error names .998
  // as the last path tried, and no entry is added.
  for (int n = 0; n <= 998; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "areas/FILES_UT.%03d", n);
    fs::create_directory(dir_.file(name));
  }
  EXPECT_EQ(create_area(run_, tic_), AreaCreate::not_created);
  EXPECT_TRUE(log_has(" ? K-Rov Error: Unable to create " + dir_.file("areas/FILES_UT.998/")));
  EXPECT_TRUE(run_.areas.in_use().empty());
}

TEST_F(AreaCreationTest, NewEntryFieldsAndLinksWithAndWithoutAutomaticSubscription) {
  struct Case {
    const char* default_flags;
    const char* default_downlink;
    AreaText uplinks;
    AreaText downlinks;
  };
  // With +Y the sender joins the default downlinks, and the same text is used for both Uplinks and
  // Downlinks. Without +Y, Uplinks holds only the sender, written relative to our net as its node
  // number "1", and Downlinks holds only the defaults; with neither, Downlinks stays unset.
  const std::vector<Case> cases = {
      {"+T +D +C +S +Y", "2:5020/10", "2:5020/10 1", "2:5020/10 1"},
      {"+T +D +C +S", "2:5020/10", "1", "2:5020/10"},
      {"+T +D +C +S", "", "1", std::nullopt},
      {"+T +D +C +S +Y", "", " 1", " 1"},
      // The sender among the default downlinks is not added twice.
      {"+T +D +C +S +Y", "2:5020/10 2:5020/1", "2:5020/10 2:5020/1", "2:5020/10 2:5020/1"},
      // "+Y" limited to other systems does not subscribe this sender.
      {"+T +D +C +S +Y[2:463/*]", "2:5020/10", "1", "2:5020/10"},
  };
  int n = 0;
  for (const Case& c : cases) {
    run_.settings.DefaultFlags = c.default_flags;
    run_.settings.DefaultDownlink = c.default_downlink;
    std::string tag = "AREA" + std::to_string(n++);
    // Removing the log before each case means log_has only sees this case's subscription line.
    fs::remove(dir_.file("k-rov.log"));
    tic_.set_area(tag);
    ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
    const AreaEntry* e = area(tag);
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE(std::string(c.default_flags) + " / " + c.default_downlink);
    EXPECT_EQ(e->Uplinks, c.uplinks);
    EXPECT_EQ(e->Downlinks, c.downlinks);
    EXPECT_EQ(e->Flags, c.default_flags);
    EXPECT_EQ(e->AKA, (Address{2, 5020, 100, 0}));
    // value_or("") covers the case with no downlinks: the search is then for the bare prefix,
    // which must be absent.
    bool subscribed = log_has(" \x10 K-Rov: Automatically subscribed: " + c.downlinks.value_or(""));
    EXPECT_EQ(subscribed, c.downlinks.has_value());
  }
}

TEST_F(AreaCreationTest, NewEntryTakesTheSettingsForNewAreas) {
  run_.settings.CreatGroup = "F";
  run_.settings.DefaultNotifyFile = "NEWFILES.TXT";
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  // The lookup uses lower case, while the stored Area keeps the TIC's spelling. So the test
  // expects find_area to match tags without regard to case.
  const AreaEntry* e = area("files.util.new");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Area, "FILES.UTIL.NEW");
  EXPECT_EQ(e->Group, "F");
  EXPECT_EQ(e->Notify, "NEWFILES.TXT");
  // The expected Comment has the form "Area TAG created DD Mon YY  HH:MM:SS.", with two spaces
  // before the time.
  EXPECT_TRUE(std::regex_match(
      e->Comment.value_or(""),
      std::regex("Area FILES\\.UTIL\\.NEW created \\d\\d [A-Z][a-z][a-z] \\d\\d  "
                 "\\d\\d:\\d\\d:\\d\\d\\.")))
      << *e->Comment;
  for (const AreaText* empty : {&e->Exclude, &e->Template, &e->Semaphore, &e->Exec})
    EXPECT_FALSE(empty->has_value());

  // Without those settings: no Notify, and an empty Group.
  run_.settings.CreatGroup.clear();
  run_.settings.DefaultNotifyFile.clear();
  tic_.set_area("OTHER");
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  EXPECT_FALSE(area("OTHER")->Notify.has_value());
  EXPECT_EQ(area("OTHER")->Group, "");
}

TEST_F(AreaCreationTest, TicToAnAkaGivesTheAreaThatAka) {
  run_.settings.DefaultDownlink = "2:5020/10";
  // A TIC sent to one of our AKAs gives the area that AKA. The uplink is then written against it:
  // the zone is the same, so it becomes net/node, 5020/1.
  tic_.to = {2, 463, 68, 0};
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  const AreaEntry* e = area("FILES.UTIL.NEW");
  EXPECT_EQ(e->AKA, (Address{2, 463, 68, 0}));
  EXPECT_EQ(e->Uplinks, "5020/1");  // written against the new AKA

  // A destination that is not ours leaves the main address.
  tic_.to = {1, 2, 3, 0};
  tic_.set_area("SECOND");
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  EXPECT_EQ(area("SECOND")->AKA, (Address{2, 5020, 100, 0}));
}

TEST_F(AreaCreationTest, RefusalsAreLoggedAndCreateNothing) {
  run_.nodes.add({{2, 5020, 2, 0}, "Secret", "A", "+D"});       // no +A
  run_.nodes.add({{2, 5020, 3, 0}, "", "A", "+A"});             // no password
  run_.nodes.add({{2, 5020, 4, 0}, "Secret", "A", "+A[1:*]"});  // +A only for zone 1
  struct Case {
    const char* from;
    const char* password;
    std::string line;
  };
  // The cases refuse creation in several ways: a malformed address, an unknown node, or a point of
  // a known node; a node without +A, or whose +A is limited to another zone; a node entry with a
  // blank password, even when the TIC carries one; and a wrong password. Each refusal logs its own
  // line.
  const std::vector<Case> cases = {
      {"2:5020/x", "Secret", " ? K-Rov Error: Illegal address 2:5020/x"},
      {"2:5020/9", "Secret", " ? K-Rov Error: Unknown node 2:5020/9"},
      {"2:5020/1.1", "Secret", " ? K-Rov Error: Unknown node 2:5020/1.1"},
      {"2:5020/2", "Secret",
       " ? K-Rov Error: Creating area (FILES.UTIL.NEW) not permited for 2:5020/2"},
      {"2:5020/4", "Secret",
       " ? K-Rov Error: Creating area (FILES.UTIL.NEW) not permited for 2:5020/4"},
      {"2:5020/3", "",
       " ? K-Rov Error: Creating area (FILES.UTIL.NEW) not permited for 2:5020/3 with blank "
       "password "},
      {"2:5020/3", "Secret",
       " ? K-Rov Error: Creating area (FILES.UTIL.NEW) not permited for 2:5020/3 with blank "
       "password "},
      {"2:5020/1", "Wrong",
       " ? K-Rov Error: Creating area (FILES.UTIL.NEW) not permited for 2:5020/1 with password "
       "Wrong"},
  };
  for (const Case& c : cases) {
    tic_.set_from(c.from);
    tic_.set_password(c.password);
    EXPECT_EQ(create_area(run_, tic_), AreaCreate::not_created) << c.from;
    EXPECT_TRUE(log_has(c.line)) << c.line << "\n" << log();
  }
  // No refusal leaves behind an entry or the areas directory.
  EXPECT_TRUE(run_.areas.entries.empty());
  EXPECT_FALSE(fs::exists(dir_.file("areas")));

  // The right password in another letter case is accepted.
  tic_.set_from("2:5020/1");
  // The password comparison ignores letter case.
  tic_.set_password("SECRET");
  EXPECT_EQ(create_area(run_, tic_), AreaCreate::created);
}

TEST_F(AreaCreationTest, FullTableOrEmptyTagIsRefusedSilently) {
  AreaEntry used;
  used.Path = "/files/x/*.*";
  used.Area = "X";
  // A table filled to capacity with used entries leaves no room, so creation is refused.
  run_.areas.entries.assign(AreaTable::capacity, used);
  EXPECT_EQ(create_area(run_, tic_), AreaCreate::not_created);

  // Entry 5 is freed, but an empty tag is refused anyway. Both refusals write nothing to the log
  // and create no directory.
  run_.areas.entries[5] = AreaEntry{};
  tic_.set_area("");
  EXPECT_EQ(create_area(run_, tic_), AreaCreate::not_created);
  EXPECT_EQ(log(), "");
  EXPECT_FALSE(fs::exists(dir_.file("areas")));

  // A free entry in the middle of the table is taken.
  tic_.set_area("FILES.UTIL.NEW");
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  // The freed slot is reused, not appended after it, so the table size stays at capacity.
  EXPECT_EQ(run_.areas.entries.size(), AreaTable::capacity);
  EXPECT_EQ(run_.areas.entries[5].Area, "FILES.UTIL.NEW");
}

TEST_F(AreaCreationTest, TagsWithPathCharactersStayOneLevelInsideCreatePath) {
  // Each of '.', '/', '\\', ':' and space becomes '_' before the name is cut to eight characters.
  // For example, "../../etc/passwd" is cut to "../../et" and becomes "______et".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../../etc/passwd", "______et"},
      {"..", "__"},
      {"/TMP", "_TMP"},
      {"C:\\FILES", "C__FILES"},
      {"MY AREA", "MY_AREA"},
  };
  for (const auto& [tag, name] : cases) {
    tic_.set_area(tag);
    ASSERT_EQ(create_area(run_, tic_), AreaCreate::created) << tag;
    EXPECT_EQ(area(tag)->Path, dir_.file("areas/" + name + "/")) << tag;
  }
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(dir_.file("areas")))
    made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"C__FILES", "MY_AREA", "_TMP", "__", "______et"}));
  // Nothing beside the node directory's own files.
  EXPECT_EQ(test::list_names(dir_.path()),
            (std::vector<std::string>{"areas", "k-rov.log", "netmail"}));
}

TEST_F(AreaCreationTest, NewAreaIsInTheTableTheDriverWrites) {
  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  // The table text that write_area_table produces holds the new entry's Path, Area and Uplinks
  // lines, each ending in CRLF.
  std::string table = write_area_table(run_.areas);
  EXPECT_NE(table.find(" Path         " + dir_.file("areas/FILES_UT/")), std::string::npos);
  EXPECT_NE(table.find(" Area         FILES.UTIL.NEW"), std::string::npos);
  EXPECT_NE(table.find(" Uplinks      1\r\n"), std::string::npos) << table;
}

// Notifications.

const char* const nanotify = "New area ~E (~C) from ~U, first file ~N: ~O. ~A\r\n";

TEST_F(AreaCreationTest, NewAreaNotifiesAddressesByNetmailAndFilesByAppending) {
  test::write_bytes(dir_.file("nanotify.tpl"), nanotify);
  const std::string list_file = dir_.file("NEWAREAS.TXT");
  test::write_bytes(list_file, "earlier\r\n");
  // Three targets: an address, which gets a netmail; a file path, which is appended to; and a zero
  // address, which is passed over.
  run_.settings.NewAreaNotify = "2:5020/100 " + list_file + " 0:0/0";
  // The TIC is sent to an AKA, so the file line ends with that AKA. The netmail body, further
  // down, ends with the main address.
  tic_.to = {2, 463, 68, 0};

  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  const std::string comment = *area("FILES.UTIL.NEW")->Comment;
  EXPECT_EQ(test::read_bytes(list_file), "earlier\r\nNew area FILES.UTIL.NEW (" + comment +
                                             ") from 2:5020/1, first file NEWS.ZIP: Weekly "
                                             "news. 2:463/68.0\r\n");
  EXPECT_TRUE(log_has(" \x10 K-Rov: Creating New Area (FILES.UTIL.NEW) notify message to "
                      "2:5020/100.0"));
  EXPECT_TRUE(log_has(" ? K-Rov: Creating New Area (FILES.UTIL.NEW) notify message to file " +
                      list_file));
  EXPECT_EQ(log().find("notify message to 0:"), std::string::npos);

  // One message, and nothing for 0:0/0.
  EXPECT_EQ(test::list_names(dir_.file("netmail")), (std::vector<std::string>{"1.msg"}));
  EXPECT_EQ(run_.message_count, 1);
  std::string msg = test::read_bytes(dir_.file("netmail/1.msg"));
  ASSERT_GT(msg.size(), 190u);
  // In the stored message header, the to-name field starts at byte 36, the subject at byte 72, and
  // a little-endian two-byte attribute word at byte 186.
  EXPECT_EQ(msg.substr(36, 6), std::string("SysOp\0", 6));
  EXPECT_EQ(msg.substr(72, 28), std::string("K-Rov New Area Notification\0", 28));
  EXPECT_EQ(static_cast<unsigned char>(msg[186]) | static_cast<unsigned char>(msg[187]) << 8,
            0x0181);
  EXPECT_NE(msg.find("\x01" "FLAGS DIR\r"), std::string::npos);
  // The netmail body is expanded with the message's origin, the main address.
  EXPECT_NE(msg.find("first file NEWS.ZIP: Weekly news. 2:5020/100.0\r\n\r--- K-Rov"),
            std::string::npos);
}

TEST_F(AreaCreationTest, NotifyTargetsThatAreNotWholeAddressesArePassedOver) {
  test::write_bytes(dir_.file("nanotify.tpl"), nanotify);
  AreaEntry entry;
  entry.Area = "NEWAREA";
  EXPECT_EQ(notify_new_area(run_, "", entry), NotifyResult::no_target);
  EXPECT_EQ(notify_new_area(run_, "   ", entry), NotifyResult::no_target);
  // Blank or space-only lists give no_target. In this list, the zero-zone, zero-net and
  // oversized-zone entries are passed over. The form with a domain suffix still yields the one
  // message, logged as 2:5020/1.0.
  EXPECT_EQ(notify_new_area(run_, "  0:0/0 0:5020/1 2:0/5 99999:1/1 2:5020/1@fidonet  ", entry),
            NotifyResult::notified);
  EXPECT_EQ(test::list_names(dir_.file("netmail")), (std::vector<std::string>{"1.msg"}));
  EXPECT_TRUE(log_has(" \x10 K-Rov: Creating New Area (NEWAREA) notify message to 2:5020/1.0"));
}

TEST_F(AreaCreationTest, UnwritableNetmailDirectoryIsLoggedAndTheRunGoesOn) {
  test::write_bytes(dir_.file("nanotify.tpl"), nanotify);
  // A missing netmail directory is logged as an error and leaves message_count at 0. The area is
  // still created.
  run_.settings.MAIL_OUT = dir_.file("no-such-dir/");
  const std::string list_file = dir_.file("NEWAREAS.TXT");
  run_.settings.NewAreaNotify = "2:5020/100 " + list_file;

  ASSERT_EQ(create_area(run_, tic_), AreaCreate::created);
  EXPECT_TRUE(log_has(" ? K-Rov Error: unable to create new message"));
  EXPECT_EQ(run_.message_count, 0);
  EXPECT_NE(area("FILES.UTIL.NEW"), nullptr);
  // The file target after the failed address is still told.
  EXPECT_NE(test::read_bytes(list_file).find("New area FILES.UTIL.NEW"), std::string::npos);
}

TEST_F(AreaCreationTest, NotifyFileThatCannotBeOpenedOrMissingTemplateAddsNothing) {
  AreaEntry entry;
  entry.Area = "NEWAREA";
  const std::string list_file = dir_.file("NEWAREAS.TXT");
  test::write_bytes(list_file, "kept\r\n");
  // No nanotify.tpl yet.
  EXPECT_EQ(notify_new_area(run_, list_file + " " + dir_.file("missing/X.TXT"), entry),
            NotifyResult::notified);
  EXPECT_EQ(test::read_bytes(list_file), "kept\r\n");
  EXPECT_FALSE(fs::exists(dir_.file("missing")));
}

TEST_F(AreaCreationTest, NewFileNotificationAppendsToTheAreasNotifyFile) {
  // For the first call the line expands to the TIC's area, not the entry's: "FILES.UTIL.NEW:
  // NEWS.ZIP 1234 bytes from 2:5020/1 via 2:5020/7 (News of the day) 2:463/68.0". Here ~G is the
  // size passed in, ~S the TIC origin, ~C the entry Comment and ~A the entry AKA.
  test::write_bytes(dir_.file("nfnotify.tpl"), "~E: ~N ~G bytes from ~U via ~S (~C) ~A\r\n");
  AreaEntry entry;
  entry.Path = dir_.file("areas/NEWS/");
  entry.Area = "NEWS";
  entry.Comment = "News of the day";
  entry.AKA = {2, 463, 68, 0};

  // No Notify: nothing written.
  EXPECT_EQ(notify_new_file(run_, tic_, entry, 1234), NotifyResult::no_target);

  // A bare name is resolved in the program directory.
  entry.Notify = "NEWFILES.TXT";  // in the program directory
  test::write_bytes(dir_.file("NEWFILES.TXT"), "older\r\n");
  ASSERT_EQ(notify_new_file(run_, tic_, entry, 1234), NotifyResult::notified);
  // With the From field empty, ~U takes the origin, so the second line reads "from 2:5020/7".
  tic_.set_from("");  // then the origin stands for the sender
  tic_.set_file_name("SECOND.ZIP");
  ASSERT_EQ(notify_new_file(run_, tic_, entry, 99), NotifyResult::notified);
  EXPECT_EQ(test::read_bytes(dir_.file("NEWFILES.TXT")),
            "older\r\n"
            "FILES.UTIL.NEW: NEWS.ZIP 1234 bytes from 2:5020/1 via 2:5020/7 (News of the day) "
            "2:463/68.0\r\n"
            "FILES.UTIL.NEW: SECOND.ZIP 99 bytes from 2:5020/7 via 2:5020/7 (News of the day) "
            "2:463/68.0\r\n");

  // A name with a directory is used as written.
  fs::create_directory(dir_.file("lists"));
  entry.Notify = dir_.file("lists/NEW.TXT");
  ASSERT_EQ(notify_new_file(run_, tic_, entry, 5), NotifyResult::notified);
  EXPECT_NE(test::read_bytes(dir_.file("lists/NEW.TXT")).find("SECOND.ZIP 5 bytes"),
            std::string::npos);

  // A notify file that cannot be opened, or no template: a failure.
  entry.Notify = dir_.file("missing/NEW.TXT");
  EXPECT_EQ(notify_new_file(run_, tic_, entry, 5), NotifyResult::failed);
  fs::remove(dir_.file("nfnotify.tpl"));
  entry.Notify = "NEWFILES.TXT";
  EXPECT_EQ(notify_new_file(run_, tic_, entry, 5), NotifyResult::failed);
  EXPECT_EQ(log(), "");  // these failures are silent
}

TEST_F(AreaCreationTest, ANotificationThatCannotBeWrittenIsLogged) {
  // /dev/full opens but every write to it fails. The write error is logged, yet notify_new_area
  // still reports notified while notify_new_file reports failed.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  test::write_bytes(dir_.file("nanotify.tpl"), nanotify);
  test::write_bytes(dir_.file("nfnotify.tpl"), "~N\r\n");
  AreaEntry entry;
  entry.Area = "NEWAREA";
  entry.Notify = "/dev/full";

  EXPECT_EQ(notify_new_area(run_, "/dev/full", entry), NotifyResult::notified);
  EXPECT_TRUE(log_has(" ? K-Rov Error: Cannot write file /dev/full"));
  fs::remove(dir_.file("k-rov.log"));
  EXPECT_EQ(notify_new_file(run_, tic_, entry, 1), NotifyResult::failed);
  EXPECT_TRUE(log_has(" ? K-Rov Error: Cannot write file /dev/full"));
}

}  // namespace
}  // namespace krov
