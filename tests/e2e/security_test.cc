// Whole runs of the real binary as an attacker would have them: a sender
// that writes template codes into its tags and requests, links planted in
// the inbound, the outbound and the file boxes by whoever can write them,
// a node whose password the Security file did not give, a file named as
// the area's file list. Decoy files lie outside the node; afterwards none
// of them may have been read into the node, written, created or changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "support/robot_node.h"
#include "support/run_krov.h"

namespace krov {
namespace {

namespace fs = std::filesystem;

using test::Reply;
using test::StoredMessage;

// What only the decoys hold: found in a file of the node, it was read.
const std::string secret = "TOP-SECRET decoy contents";

// Every entry under a directory with what may change: bytes, mode, time,
// links. An entry added or removed changes the picture too.
struct Entry {
  std::string kind;  // "file", "dir", "link"
  std::string bytes;
  fs::perms mode{};
  fs::file_time_type mtime{};
  std::uintmax_t links = 0;
  bool operator==(const Entry&) const = default;
};
using Picture = std::map<std::string, Entry>;

Picture picture(const std::string& dir) {
  Picture result;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    Entry entry;
    const fs::file_status status = e.symlink_status();
    if (fs::is_symlink(status)) {
      entry.kind = "link";
      entry.bytes = fs::read_symlink(e.path()).string();
    } else {
      entry.kind = fs::is_directory(status) ? "dir" : "file";
      if (entry.kind == "file") entry.bytes = test::read_bytes(e.path().string());
      entry.mode = status.permissions();
      entry.mtime = fs::last_write_time(e.path());
      entry.links = fs::hard_link_count(e.path());
    }
    result[e.path().lexically_relative(dir).string()] = entry;
  }
  return result;
}

std::string crc_text(const std::string& bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32_string(bytes)));
  return hex;
}

std::string tic_text(const std::string& area, const std::string& file, const std::string& bytes,
                     const std::string& from = "2:5020/1", const std::string& password = "SECRET") {
  return "Area " + area + "\r\nFile " + file + "\r\nDesc A file\r\nCrc " + crc_text(bytes) +
         "\r\nOrigin " + from + "\r\nFrom " + from + "\r\nPath " + from +
         " 1700000000 Mon Nov 14 22:13:20 2023 UTC\r\nSeenby " + from + "\r\nPw " + password +
         "\r\n";
}

// The node 2:5020/100 in NODE/ beside OUTSIDE/, the decoys, in one scratch
// directory: 2:5020/1 is the uplink of FILES and may create areas; the
// downlinks take their files by flow file (2), file box (3) and
// TOBESENT.$$$ (4); 2:5020/9 is a moderator.
class AttackedNode {
 public:
  explicit AttackedNode(const std::string& extra_ctl = "") {
    for (const char* d : {"NODE/INBOUND", "NODE/BINK", "NODE/BOXES", "NODE/NETMAIL/IN",
                          "NODE/NETMAIL/OUT", "NODE/AREAS/FILES", "OUTSIDE"})
      fs::create_directories(path(d));
    write("NODE/K-ROV.CTL",
          "ADDRESS 2:5020/100\r\nINBOUND INBOUND/\r\nOutBOUND OUTBOUND/\r\nBinkOutBOUND BINK/\r\n"
          "FileBoxes BOXES/\r\nMAIL_IN NETMAIL/IN/\r\nMAIL_OUT NETMAIL/OUT/\r\n"
          "LogName K-ROV.LOG\r\nCreatPath NEWAREAS/\r\nFileList FILES.BBS\r\n"
          "FileListFormat ~12N ~D\r\nModerators 2:5020/9\r\n" +
              extra_ctl +
              "Node 2:5020/1 SECRET A +A +E\r\nNode 2:5020/2 FLOWPW A +I\r\n"
              "Node 2:5020/3 BOXPW A +B\r\nNode 2:5020/4 LISTPW A +X\r\n"
              "Node 2:5020/9 MODPASS A\r\n");
    write("NODE/K-ROV.TBL",
          "Path AREAS/FILES/\r\nArea FILES\r\nUplinks 1\r\nDownlinks 2 3 4\r\nFlags +@\r\n"
          "Comment Files of ~V\r\n");
    write("NODE/AREAS/FILES/FILES.BBS", "OLD.ZIP     The sysop's own list\r\n");
    write("OUTSIDE/SECRET.TXT", secret);
    write("OUTSIDE/SECRET not found.", secret);
    write("OUTSIDE/TARGET", secret);
    // Read-only and old, so that a change of mode or time shows.
    fs::permissions(path("OUTSIDE/TARGET"), fs::perms::owner_read | fs::perms::group_read);
    fs::last_write_time(path("OUTSIDE/TARGET"),
                        fs::last_write_time(path("OUTSIDE/TARGET")) - std::chrono::hours(100));
  }

  void arm() { outside_before_ = picture(path("OUTSIDE")); }

  std::string path(const std::string& name) const { return root_.file(name); }
  std::string node(const std::string& name) const { return path("NODE/" + name); }
  std::string read(const std::string& name) const { return test::read_bytes(node(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    test::write_bytes(path(name), bytes);
  }
  void receive(const std::string& tic_name, const std::string& tic) const {
    write("NODE/INBOUND/" + tic_name, tic);
  }
  void request(const std::string& name, const StoredMessage& m) const {
    write("NODE/NETMAIL/IN/" + name, test::message_bytes(m));
  }

  test::RunResult run(const std::vector<std::string>& args) const {
    return test::run_krov(path("NODE"), args);
  }
  std::string log() const { return read("K-ROV.LOG"); }
  bool logged(const std::string& line) const {
    return log().find(line + "\r\n") != std::string::npos;
  }
  std::vector<std::string> names(const std::string& dir) const {
    return fs::exists(node(dir)) ? test::list_names(node(dir)) : std::vector<std::string>{};
  }
  std::vector<Reply> replies() const {
    std::vector<Reply> result;
    for (const std::string& name : names("NETMAIL/OUT"))
      result.push_back(test::parse_reply(name, read("NETMAIL/OUT/" + name)));
    return result;
  }

  // Nothing outside the node was made, changed or removed.
  bool outside_untouched() const { return picture(path("OUTSIDE")) == outside_before_; }
  // The files of the node (links and the attacker's planted files aside)
  // that hold a decoy's contents: what K-Rov read from outside.
  std::vector<std::string> leaks() const {
    std::vector<std::string> found;
    for (const auto& [name, entry] : picture(path("NODE"))) {
      if (entry.kind != "file" || planted_.count(name)) continue;
      if (entry.bytes.find(secret) != std::string::npos) found.push_back(name);
    }
    return found;
  }
  void planted(const std::string& name) { planted_[name] = true; }

 private:
  test::ScratchDir root_;
  Picture outside_before_;
  std::map<std::string, bool> planted_;
};

StoredMessage request_from(int node, const std::string& password, const std::string& body) {
  StoredMessage m;
  m.orig_node = static_cast<std::int16_t>(node);
  m.subject = password;
  m.text = "\x01MSGID: 2:5020/" + std::to_string(node) + " 12345678\r" + body;
  return m;
}

const Reply* reply_with_subject(const std::vector<Reply>& replies, const std::string& subject,
                                int to_node) {
  for (const Reply& r : replies)
    if (r.subject == subject && r.dest_node == to_node) return &r;
  return nullptr;
}

// A sender that may create areas names two with codes in their tags: one
// long enough that its LIST and QUERY lines break at its '_' and end in
// "~I<decoy>", one short enough that its table line does. Its request
// lines carry codes too. Every '~' from it comes back as itself, while the
// sysop's own codes (the comment of FILES) are still expanded.
TEST(SecurityE2eTest, TemplateCodesFromOtherSystemsStandForThemselves) {
  AttackedNode node;
  // The '_' stands between the 42nd and the 79th character of the area
  // line, with no blank after it up to the 79th.
  const std::string decoy_path = "../OUTSIDE/./././././././././././SECRET.TXT";
  const std::string tail(33, 'A');
  const std::string wrapping_tag = "~I" + decoy_path + "_" + tail;
  const std::string short_tag = "~I../OUTSIDE/SECRET.TXT";
  node.receive("WRAP.TIC", tic_text(wrapping_tag, "WRAP.ZIP", "one"));
  node.write("NODE/INBOUND/WRAP.ZIP", "one");
  node.receive("SHORT.TIC", tic_text(short_tag, "SHORT.ZIP", "two"));
  node.write("NODE/INBOUND/SHORT.ZIP", "two");
  node.arm();
  ASSERT_EQ(node.run({"-Scan"}).exit_status, 0);
  node.request("1.MSG", request_from(1, "SECRET", "%LIST\r%QUERY\r~I../OUTSIDE/SECRET\r~A~V\r"));
  node.request("2.MSG", request_from(9, "MODPASS", "%T\r"));

  ASSERT_EQ(node.run({"-Mgr"}).exit_status, 0);

  EXPECT_EQ(node.names("NEWAREAS").size(), 2u) << "both areas were to be created";
  const std::vector<Reply> replies = node.replies();
  struct Case {
    const char* subject;
    int to;
    std::vector<std::string> lines;  // found byte for byte in the body
  } cases[] = {
      {"K-Rov List report", 1, {" *~I" + decoy_path + "\r\n" + std::string(32, ' ') + tail,
                                "Area " + short_tag + " created ",
                                " *FILES" + std::string(25, ' ') + "Files of K-Rov ver 3.07.NT."}},
      {"K-Rov Query report", 1, {" *~I" + decoy_path + "\r\n" + std::string(32, ' ') + tail,
                                 "Area " + short_tag + " created "}},
      {"K-Rov report", 1, {"Area ~I../OUTSIDE/SECRET not found.\r\n",
                           "Area ~A~V not found.\r\n"}},
      {"K-Rov Entry table report", 9, {"Area         " + short_tag + "\r\n",
                                       "Comment      Files of K-Rov ver 3.07.NT.\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    const Reply* reply = reply_with_subject(replies, c.subject, c.to);
    ASSERT_NE(reply, nullptr);
    for (const std::string& line : c.lines)
      EXPECT_NE(reply->body().find(line), std::string::npos) << line << "\nin\n" << reply->body();
    EXPECT_EQ(reply->body().find(secret), std::string::npos);
    EXPECT_EQ(reply->body().find("K-Rov ver 3.07.NT. not found"), std::string::npos);
  }
  EXPECT_EQ(node.leaks(), std::vector<std::string>{});
  EXPECT_TRUE(node.outside_untouched());
}

// Links that whoever can write the inbound plants there, and a file named
// as the area's file list: each is a bad file name, its TIC goes to
// BADTICS, and nothing is filed, forwarded or changed at a link's target.
TEST(SecurityE2eTest, LinksAndTheFileListNameInTheInboundAreBadFileNames) {
  struct Case {
    const char* what;
    const char* file;  // the received file's name, as the TIC gives it
    // Plants the file (and, for a linked TIC, the TIC) in the inbound.
    void (*plant)(AttackedNode& node, const std::string& tic);
  } cases[] = {
      {"file is a symbolic link", "NEWS.ZIP",
       [](AttackedNode& n, const std::string& tic) {
         fs::create_symlink(n.path("OUTSIDE/TARGET"), n.node("INBOUND/NEWS.ZIP"));
         n.receive("NEWS.TIC", tic);
       }},
      {"file is a dangling symbolic link", "NEWS.ZIP",
       [](AttackedNode& n, const std::string& tic) {
         fs::create_symlink(n.path("OUTSIDE/MADE.ZIP"), n.node("INBOUND/NEWS.ZIP"));
         n.receive("NEWS.TIC", tic);
       }},
      {"file is a hard link", "NEWS.ZIP",
       [](AttackedNode& n, const std::string& tic) {
         fs::create_hard_link(n.path("OUTSIDE/TARGET"), n.node("INBOUND/NEWS.ZIP"));
         n.planted("INBOUND/NEWS.ZIP");
         n.receive("NEWS.TIC", tic);
       }},
      {"TIC is a symbolic link", "NEWS.ZIP",
       [](AttackedNode& n, const std::string& tic) {
         n.write("OUTSIDE/NEWS.TIC", tic);
         fs::create_symlink(n.path("OUTSIDE/NEWS.TIC"), n.node("INBOUND/NEWS.TIC"));
         n.write("NODE/INBOUND/NEWS.ZIP", secret);
         n.planted("INBOUND/NEWS.ZIP");
       }},
      {"TIC is a hard link", "NEWS.ZIP",
       [](AttackedNode& n, const std::string& tic) {
         n.write("OUTSIDE/NEWS.TIC", tic);
         fs::create_hard_link(n.path("OUTSIDE/NEWS.TIC"), n.node("INBOUND/NEWS.TIC"));
         n.planted("INBOUND/NEWS.TIC");
         n.write("NODE/INBOUND/NEWS.ZIP", secret);
         n.planted("INBOUND/NEWS.ZIP");
       }},
      {"file is named as the file list", "files.bbs",
       [](AttackedNode& n, const std::string& tic) {
         n.write("NODE/INBOUND/files.bbs", secret);
         n.planted("INBOUND/files.bbs");
         n.receive("NEWS.TIC", tic);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttackedNode node;
    c.plant(node, tic_text("FILES", c.file, secret));
    node.arm();

    ASSERT_EQ(node.run({"-Scan", "-Toss"}).exit_status, 0);

    EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"NEWS.TIC"});
    EXPECT_NE(node.log().find(" ? K-Rov Error: Bad filename "), std::string::npos) << node.log();
    EXPECT_EQ(node.names("AREAS/FILES"), std::vector<std::string>{"FILES.BBS"});
    EXPECT_EQ(node.read("AREAS/FILES/FILES.BBS"), "OLD.ZIP     The sysop's own list\r\n");
    EXPECT_EQ(node.names("BINK"), std::vector<std::string>{});
    EXPECT_EQ(node.names("BOXES"), std::vector<std::string>{});
    EXPECT_EQ(node.leaks(), std::vector<std::string>{});
    EXPECT_TRUE(node.outside_untouched());
  }
}

// Links that whoever can write the outbound or the file boxes plants
// where K-Rov writes for the downlinks: a flow file, a TOBESENT.$$$, a
// point's directory, a file box. K-Rov writes through none of them; the
// run without a planted link shows where the files would have gone.
TEST(SecurityE2eTest, LinksInTheOutboundAndTheFileBoxesAreNotWrittenThrough) {
  struct Case {
    const char* what;
    const char* link;    // in the node
    const char* target;  // "" for the node directory itself
    const char* written;  // in the node: what a run without the link writes
    int exit_status;
  } cases[] = {
      {"no link", "", "", "BINK/139C0002.DLO", 0},
      {"flow file", "BINK/139C0002.DLO", "OUTSIDE/TARGET", "", 0},
      {"dangling flow file", "BINK/139C0002.DLO", "OUTSIDE/MADE.DLO", "", 0},
      {"TOBESENT.$$$", "BOXES/024SS004.00/TOBESENT.$$$", "OUTSIDE/TARGET", "", 0},
      {"file box of the node's own directory", "BOXES/024SS003.00", "", "", 2},
      {"file box outside", "BOXES/024SS003.00", "OUTSIDE", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttackedNode node;
    // The uplink's file is named as K-Rov's own configuration.
    node.receive("NEWS.TIC", tic_text("FILES", "K-ROV.CTL", "uplink's file\r\n"));
    node.write("NODE/INBOUND/K-ROV.CTL", "uplink's file\r\n");
    if (*c.link) {
      fs::create_directories(fs::path(node.node(c.link)).parent_path());
      fs::create_symlink(*c.target ? node.path(c.target) : node.path("NODE"), node.node(c.link));
    }
    const std::string configuration = node.read("K-ROV.CTL");
    node.arm();

    EXPECT_EQ(node.run({"-Scan", "-Toss"}).exit_status, c.exit_status);

    if (*c.written) {
      EXPECT_TRUE(fs::exists(node.node(c.written)));
    }
    EXPECT_EQ(node.read("K-ROV.CTL"), configuration);
    EXPECT_EQ(node.leaks(), std::vector<std::string>{});
    EXPECT_TRUE(node.outside_untouched());
  }
}

// A node whose Node line says "*" for its password, which the Security
// file does not give: a TIC with "Pw *" is refused and a request with the
// subject "*" gets the help text, not its links. The error is logged once.
TEST(SecurityE2eTest, AStarPasswordTheSecurityFileDidNotGiveAcceptsNothing) {
  struct Case {
    const char* what;
    const char* ctl;
    const char* security;  // written as PASSWORD.LST when not empty
  } cases[] = {
      {"Security file missing", "Security PASSWORD.LST\r\n", ""},
      {"Security file without the node", "Security PASSWORD.LST\r\n", "2:5020/2 OTHERPW\r\n"},
      {"no Security file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttackedNode node(std::string(c.ctl) + "Node 2:5020/5 * A +A\r\n");
    if (*c.security) node.write("NODE/PASSWORD.LST", c.security);
    node.receive("STAR.TIC", tic_text("FILES", "STAR.ZIP", "star", "2:5020/5", "*"));
    node.write("NODE/INBOUND/STAR.ZIP", "star");
    node.receive("MADE.TIC", tic_text("MADEUP", "MADE.ZIP", "made", "2:5020/5", "*"));
    node.write("NODE/INBOUND/MADE.ZIP", "made");
    node.request("1.MSG", request_from(5, "*", "FILES\r"));
    node.arm();

    ASSERT_EQ(node.run({"-Scan", "-Mgr"}).exit_status, 0);

    EXPECT_EQ(node.names("BADTICS"), (std::vector<std::string>{"MADE.TIC", "STAR.TIC"}));
    EXPECT_EQ(node.names("AREAS/FILES"), std::vector<std::string>{"FILES.BBS"});
    EXPECT_EQ(node.names("NEWAREAS"), std::vector<std::string>{});
    const std::vector<Reply> replies = node.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, "Illegal Password");
    const std::string table = node.read("K-ROV.TBL");
    const std::size_t downlinks = table.find("Downlinks");
    ASSERT_NE(downlinks, std::string::npos) << table;
    EXPECT_EQ(table.substr(downlinks, table.find('\r', downlinks) - downlinks).find('5'),
              std::string::npos)
        << table;
    const std::string error =
        " ? K-Rov Error: Password is not defined for 2:5020/5.0, nothing is accepted from it\r\n";
    const std::string log = node.log();
    ASSERT_NE(log.find(error), std::string::npos) << log;
    EXPECT_EQ(log.find(error, log.find(error) + 1), std::string::npos) << "logged twice";
    EXPECT_TRUE(node.outside_untouched());
  }
}

}  // namespace
}  // namespace krov
