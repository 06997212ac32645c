// A toss cut off by a power failure right after it handed a TIC to a file
// box or named one in a file-attach message: the box and the message never
// show a TIC that is not whole, and the next runs hand everything over.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netmail/stored_message.h"
#include "support/fault_node.h"
#include "support/power_cut_disk.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kToss{"-Toss"};
const std::vector<std::string> kSettle{"-Scan", "-Toss", "-Mgr"};

bool whole_tic(const std::string& path) {
  const std::string bytes = read_bytes(path);
  return bytes.find("File ") != std::string::npos && bytes.ends_with("\r\n");
}

// The TICs under their real names in the boxes that are not whole.
std::vector<std::string> partial_box_tics(const std::string& boxes) {
  std::vector<std::string> partial;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(boxes)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".TIC") && !whole_tic(e.path().string())) partial.push_back(name);
  }
  return partial;
}

// The TICs that file-attach messages name and that are missing or not whole.
std::vector<std::string> partial_attached_tics(const std::string& netmail) {
  std::vector<std::string> partial;
  for (const fs::directory_entry& e : fs::directory_iterator(netmail)) {
    const auto header = parse_message_header(read_bytes(e.path().string()));
    if (!header || !header->subject.ends_with(".TIC")) continue;
    if (!fs::is_regular_file(header->subject) || !whole_tic(header->subject))
      partial.push_back(header->subject);
  }
  return partial;
}

// The ordinal (from 1) of the first change of a clean run that `chosen`
// picks; 0 when there is none.
using Choice = bool (*)(const FaultNode& node, const std::string& change);
long first_change(const FaultNode& node, const std::vector<std::string>& changes, Choice chosen) {
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (chosen(node, changes[i])) return static_cast<long>(i) + 1;
  return 0;
}

// The TIC's move into the box of 2:5020/12.
bool box_tic_move(const FaultNode& node, const std::string& change) {
  return change.starts_with("rename " + node.file("OUTBOUND/")) &&
         change.find(node.file("BOXES/024SS00C.00/")) != std::string::npos;
}

// A message stored under its number that attaches a TIC.
bool tic_message_stored(const FaultNode&, const std::string& change) {
  if (!change.starts_with("link ") || !change.ends_with(".msg")) return false;
  const auto header = parse_message_header(read_bytes(change.substr(change.rfind(' ') + 1)));
  return header && header->subject.ends_with(".TIC");
}

struct Cut {
  const char* where;
  Choice after;  // the change after which the power goes
};
const Cut kCuts[] = {
    {"after a TIC moved into a box", box_tic_move},
    {"after a message attaching a TIC is stored", tic_message_stored},
};

TEST(TossPowerCut, ABoxOrAMessageNeverShowsAPartialTicAndTheNextRunsHandEverythingOver) {
  for (const Cut& c : kCuts) {
    SCOPED_TRACE(c.where);
    long at = 0;
    {
      FaultNode counted;
      counted.run({"-Scan"}, real_disk());
      PowerCutDisk counting(real_disk(), 0);
      counted.run(kToss, counting);
      at = first_change(counted, counting.changes(), c.after);
      ASSERT_GT(at, 0);
    }
    FaultNode node;
    node.run({"-Scan"}, real_disk());
    PowerCutDisk disk(real_disk(), at + 1);
    node.run(kToss, disk);
    ASSERT_TRUE(disk.power_off());
    disk.cut();
    EXPECT_EQ(partial_box_tics(node.file("BOXES")), std::vector<std::string>{});
    EXPECT_EQ(partial_attached_tics(node.file("NETMAIL")), std::vector<std::string>{});

    node.run_process_ends();
    node.run(kToss, real_disk());
    node.run(kSettle, real_disk());
    EXPECT_EQ(node.check(false, false), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace krov::test
