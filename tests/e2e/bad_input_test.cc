// Malformed input from other systems and from the sysop, one row each: the
// node as it is set up, the run, and what K-Rov must answer: its exit
// status, the line it logs, and what it leaves on the disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/robot_node.h"
#include "support/run_krov.h"
#include "support/scan_node.h"

namespace krov {
namespace {

namespace fs = std::filesystem;
using test::ScanTestNode;

// Bytes of every value, NUL, CR, LF and 0x1A among them, from a fixed seed.
std::string noise(std::size_t size, unsigned seed) {
  // A fixed seed makes each run produce the same bytes, so a failing row can be repeated. Masking
  // to the low byte lets every value from 0 to 255 occur.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Each row is applied to a node already holding a received TIC and its data file. Setup then
// changes that node, the run uses args, and check looks at the files left behind.
struct BadInput {
  const char* what;
  std::function<void(const ScanTestNode&)> setup;
  std::vector<std::string> args;
  int exit_status;
  // The text is searched for in standard error with "\n" appended, so it has to be a whole line
  // end, not just a prefix of one.
  std::string line;  // logged (standard error), without its line end; empty: none checked
  std::function<void(const ScanTestNode&)> check;  // the files it leaves
};

// A rejected TIC is moved into BADTICS under its own name, and nothing reaches the area.
void expect_tic_in_badtics(const ScanTestNode& node) {
  EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{"NEWS.TIC"});
  EXPECT_EQ(node.names("AREAS/FILES"), std::vector<std::string>{});
}

// Filing empties both the inbound and BADTICS, so the TIC was used up along with the file.
void expect_filed(const ScanTestNode& node) {
  EXPECT_TRUE(node.exists("AREAS/FILES/NEWS.ZIP"));
  EXPECT_EQ(node.names("INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(node.names("BADTICS"), std::vector<std::string>{});
}

// Each area gets a Path line and an Area line ending in CRLF, and all of them share the name A.
// The row that uses 2049 of them expects status 2 and an unchanged table.
std::string table_of(int areas) {
  std::string table;
  for (int i = 0; i < areas; ++i) table += "Path AREAS/A" + std::to_string(i) + "/\r\nArea A\r\n";
  return table;
}

// Common head of the hand-written TICs, with the area, the file and the password SECRET. Each row
// appends its own From line and anything else it needs.
const std::string tic_start = "Area FILES\r\nFile NEWS.ZIP\r\nPw SECRET\r\n";

TEST(BadInputE2eTest, EachBadInputGetsItsAnswer) {
  // These are built once, before the rows, and the lambdas capture them by reference. The garbage
  // is 20000 bytes from seed 7.
  const std::string table_2049 = table_of(2049);
  const std::string garbage = noise(20000, 7);
  const BadInput rows[] = {
      {"K-ROV.CTL missing",
       [](const ScanTestNode& n) { fs::remove(n.file("K-ROV.CTL")); }, {"-Scan"}, 1,
       " ? K-Rov Error: Cannot read file ./K-ROV.CTL",
       [](const ScanTestNode& n) {
         // The run stops before K-ROV.BIN exists, and the TIC stays in the inbound for a later
         // run.
         EXPECT_FALSE(n.exists("K-ROV.BIN"));
         EXPECT_TRUE(n.exists("INBOUND/NEWS.TIC"));
       }},
      {"K-ROV.TBL empty", [](const ScanTestNode& n) { n.write("K-ROV.TBL", ""); }, {"-Scan"}, 1,
       " ? K-Rov Error: File K-rov.tbl not found or empty.",
       [](const ScanTestNode& n) {
         // The empty table is left as it was, and no TIC is touched.
         EXPECT_EQ(n.read("K-ROV.TBL"), "");
         EXPECT_TRUE(n.exists("INBOUND/NEWS.TIC"));
       }},
      {"K-ROV.TBL with one area too many",
       [&](const ScanTestNode& n) { n.write("K-ROV.TBL", table_2049); }, {"-Scan", "-Sort"}, 2,
       " ? K-Rov Error: Too many entries in K-Rov.tbl",
       [&](const ScanTestNode& n) {
         // Even with -Sort in the arguments, the oversized table is left byte for byte as it was.
         EXPECT_EQ(n.read("K-ROV.TBL"), table_2049);
         EXPECT_TRUE(n.exists("INBOUND/NEWS.TIC"));
       }},
      {"K-ROV.CTL of noise: defaults, the areas kept",
       [&](const ScanTestNode& n) { n.write("K-ROV.CTL", garbage); }, {"-Sort"}, 0, "",
       [](const ScanTestNode& n) {
         EXPECT_NE(n.read("K-ROV.TBL").find("AREAS/CLOSED/*.*"), std::string::npos);
       }},
      {"TIC of noise",
       [&](const ScanTestNode& n) { n.write("INBOUND/NEWS.TIC", garbage); }, {"-Scan"}, 0,
       " ? K-Rov Warning: Tic file NEWS.TIC moved to BADTICS",
       [](const ScanTestNode& n) {
         // The noise TIC goes to BADTICS, while its data file stays untouched in the inbound.
         EXPECT_EQ(n.names("BADTICS"), std::vector<std::string>{"NEWS.TIC"});
         EXPECT_EQ(n.read("INBOUND/NEWS.ZIP"), "news");
       }},
      {"TIC naming a file outside the inbound",
       [](const ScanTestNode& n) {
         // A name that climbs out of the inbound must be refused, and the file it points at must
         // still exist afterwards.
         n.write("INBOUND/NEWS.TIC", "File ../K-ROV.CTL\r\nArea FILES\r\nFrom 2:5020/1\r\n");
       },
       {"-Scan"}, 0, " ? K-Rov Error: Bad filename ../K-ROV.CTL",
       [](const ScanTestNode& n) {
         EXPECT_TRUE(n.exists("K-ROV.CTL"));
         expect_tic_in_badtics(n);
       }},
      {"TIC naming a directory",
       [](const ScanTestNode& n) {
         // A directory in the inbound whose name matches the File line is refused like any other
         // bad name.
         fs::create_directories(n.file("INBOUND/SUB"));
         n.write("INBOUND/NEWS.TIC", "File SUB\r\nArea FILES\r\nFrom 2:5020/1\r\n");
       },
       {"-Scan"}, 0, " ? K-Rov Error: Bad filename SUB", expect_tic_in_badtics},
      {"TIC with a control character in its file name",
       [](const ScanTestNode& n) {
         // The name holds a BEL byte, and the logged line repeats that byte raw.
         n.write("INBOUND/NEWS.TIC", "File NE\x07WS.ZIP\r\nArea FILES\r\nFrom 2:5020/1\r\n");
       },
       {"-Scan"}, 0, " ? K-Rov Error: Bad filename NE\x07WS.ZIP", expect_tic_in_badtics},
      {"TIC from an address beyond 16 bits",
       [](const ScanTestNode& n) { n.write("INBOUND/NEWS.TIC", tic_start + "From 2:70000/1\r\n"); },
       {"-Scan"}, 0, " ? K-Rov Error: Illegal address 2:70000/1", expect_tic_in_badtics},
      {"TIC for another system",
       [](const ScanTestNode& n) {
         // The To line names 3:3/3; the log shows it in four-field form as 3:3/3.0, with a
         // trailing space.
         n.write("INBOUND/NEWS.TIC", tic_start + "From 2:5020/1\r\nTo Sysop, 3:3/3\r\n");
       },
       {"-Scan"}, 0, " ? K-Rov Error: Tic file not for this system. It's for 3:3/3.0 ",
       expect_tic_in_badtics},
      {"TIC with endless lines and a NUL: cut, filed",
       [](const ScanTestNode& n) {
         // 3000 SeenBy lines follow 100000-byte Desc and Path lines. The explicit length 13 keeps
         // the NUL and the "Area OTHER" line after it, and the file must still go to FILES.
         std::string seen_by;
         for (int i = 0; i < 3000; ++i) seen_by += "SeenBy 2:5020/" + std::to_string(i) + "\r\n";
         n.write("INBOUND/NEWS.TIC", tic_start + "From 2:5020/1\r\nDesc " +
                                         std::string(100000, 'd') + "\r\nPath " +
                                         std::string(100000, 'p') + "\r\n" + seen_by +
                                         std::string("\0Area OTHER\r\n", 13));
       },
       {"-Scan"}, 0, " \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area FILES.",
       [](const ScanTestNode& n) {
         expect_filed(n);
         const std::string list = n.read("AREAS/FILES/FILES.BBS");
         EXPECT_EQ(list.substr(0, 13), "NEWS.ZIP     ");
         // The list entry pads the name to 13 columns. Staying under 600 bytes shows that the
         // 100000-byte description was cut.
         EXPECT_LT(list.size(), 600u);
       }},
      {"TIC replacing every file of the area",
       [](const ScanTestNode& n) {
         n.write("AREAS/FILES/OLD.ZIP", "old");
         // A Replaces mask of *.* draws a warning and is ignored, but the file is still filed and
         // OLD.ZIP survives.
         n.write("INBOUND/NEWS.TIC", tic_start + "From 2:5020/1\r\nReplaces *.*\r\n");
       },
       {"-Scan"}, 0, " ? K-Rov Warning: Replace mask too dangerous: *.*, ignored.",
       [](const ScanTestNode& n) {
         expect_filed(n);
         EXPECT_EQ(n.read("AREAS/FILES/OLD.ZIP"), "old");
       }},
      {"file list of noise in the area: kept, the new entry added",
       [&](const ScanTestNode& n) {
         // The list of noise is kept, and the new entry is appended as the padded name, the
         // description and CRLF.
         n.write("AREAS/FILES/FILES.BBS", garbage);
         n.write("INBOUND/NEWS.TIC", tic_start + "From 2:5020/1\r\nDesc Fresh news\r\n");
       },
       {"-Scan"}, 0, " \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area FILES.",
       [](const ScanTestNode& n) {
         expect_filed(n);
         EXPECT_NE(n.read("AREAS/FILES/FILES.BBS").find("NEWS.ZIP     Fresh news\r\n"),
                   std::string::npos);
       }},
      {"new-file template of noise with an include of a missing file",
       [&](const ScanTestNode& n) {
         // The template is 2000 bytes of noise, then an include of a file that does not exist,
         // then ~N. The TIC goes to LOCAL, not FILES.
         n.write("nfnotify.tpl", garbage.substr(0, 2000) + "~IMISSING.TXT\r\n~N\r\n");
         n.write("INBOUND/NEWS.TIC",
                 "Area LOCAL\r\nFile NEWS.ZIP\r\nPw SECRET\r\nFrom 2:5020/1\r\n");
       },
       {"-Scan"}, 0, " \x10 K-Rov Scan: New file NEWS.ZIP (from 2:5020/1) moved to area LOCAL.",
       [](const ScanTestNode& n) {
         EXPECT_TRUE(n.exists("AREAS/LOCAL/NEWS.ZIP"));
         // The missing include leaves its line end; the code after it works.
         const std::string notes = n.read("NEWFILES.TXT");
         // This guard keeps substr from throwing when the notes file is shorter than 12 bytes.
         ASSERT_GE(notes.size(), 12u);
         EXPECT_EQ(notes.substr(notes.size() - 12), "\r\nNEWS.ZIP\r\n");
       }},
  };
  // Each row gets a fresh ScanTestNode, so no row sees files left by another. SCOPED_TRACE labels
  // any failure with the row's description.
  for (const BadInput& row : rows) {
    SCOPED_TRACE(row.what);
    ScanTestNode node;
    node.receive_tic("news");
    node.write("INBOUND/NEWS.ZIP", "news");
    row.setup(node);
    const test::RunResult run = node.run(row.args);
    EXPECT_EQ(run.exit_status, row.exit_status) << run.err;
    // An empty line skips the log check, as in the row for a control file of noise, which only
    // checks the table.
    if (!row.line.empty()) {
      EXPECT_NE(run.err.find(row.line + "\n"), std::string::npos) << run.err;
    }
    row.check(node);
  }
}

// Requests in MAIL_IN that no robot could read: cut short, without their
// NUL, with control lines of nonsense. Each is left or answered, never
// lost, and the run ends normally.
TEST(BadInputE2eTest, BrokenRequestsEndTheRunNormally) {
  test::RobotNode node;
  test::StoredMessage endless;
  endless.subject = "SECRET";
  // The INTL line has an out-of-range and non-numeric address. It is followed by a 5000-byte
  // kludge, a 5000-byte line of '+' and a %M command with a 300-digit number.
  endless.text = "\x01INTL 99999:-5/x 2:5020/1\r\x01" + std::string(5000, 'M') + "\r" +
                 std::string(5000, '+') + "\r%M " + std::string(300, '9') + "\r";
  endless.nul = false;
  // Only the first 120 bytes of the stored form are kept, which is too short for a message header.
  const std::string cut = test::message_bytes(endless).substr(0, 120);
  node.request_bytes("1.MSG", cut);
  node.request("2.MSG", endless);
  // The third request is 4000 bytes of noise from seed 11.
  node.request_bytes("3.MSG", noise(4000, 11));

  const test::RunResult run = node.run({"-Mgr"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The run must reach its closing log line, not just return status 0.
  EXPECT_NE(run.err.find(" \x04 K-Rov finished "), std::string::npos) << run.err;
  // The message too short for a header stays as it came.
  EXPECT_EQ(node.read("NETMAIL/IN/1.MSG"), cut);
}

}  // namespace
}  // namespace krov
