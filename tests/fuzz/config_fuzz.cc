// K-ROV.CTL as a sysop may write it: the reader takes any bytes, and what
// it keeps holds the promises the rest of the program relies on.

#include "app/config.h"
#include "fuzz/fuzz_support.h"

using krov::fuzz::check;

namespace {

// A directory setting must be empty or end in '/'; the loop below applies this to each of the
// eight directory settings.
bool is_directory_value(const std::string& value) { return value.empty() || value.back() == '/'; }

// A part equal to -1 marks a wildcard, so an address like 2:5020/-1 counts as one.
bool has_wildcard(const krov::Address& a) {
  return a.zone == -1 || a.net == -1 || a.node == -1 || a.point == -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes an open file, so the fuzz input is first written out as K-ROV.CTL in the
  // scratch directory.
  const std::string path =
      krov::fuzz::write_scratch_file("K-ROV.CTL", krov::fuzz::as_text(data, size));
  krov::RunState state(krov::fuzz::disk(), krov::fuzz::clock());
  state.log = krov::fuzz::quiet_log();
  state.files.program_dir = krov::fuzz::scratch_dir() + "/";

  platform::File file;
  check(file.open(krov::fuzz::disk(), path, platform::OpenMode::read, platform::Share::deny_all),
        "cannot open");
  // Any bytes at all must give ConfigRead::read.
  check(krov::read_config_lines(state, file) == krov::ConfigRead::read, "config not read");

  const krov::Settings& s = state.settings;
  for (const std::string* dir : {&s.INBOUND, &s.OutBOUND, &s.BinkOutBOUND, &s.FlagsDir,
                                 &s.CreatPath, &s.FileBoxes, &s.MAIL_IN, &s.MAIL_OUT})
    check(is_directory_value(*dir), "a directory setting without its '/'");
  check(s.Alias.size() <= krov::Settings::max_names, "too many Alias names");
  check(s.IgnoreMsgFrom.size() <= krov::Settings::max_names, "too many IgnoreMsgFrom names");
  check(s.TossArc.size() <= krov::Settings::max_arc_text, "TossArc too long");
  check(s.ScanArc.size() <= krov::Settings::max_arc_text, "ScanArc too long");
  check(state.own.akas.size() <= krov::OwnAddresses::max_akas, "too many AKAs");
  // Each kept node needs a concrete address, and find_node must return that very entry; a second
  // node with the same address would fail the second check.
  for (const krov::NodeEntry& node : state.nodes) {
    check(!has_wildcard(node.address), "a node with a wildcard address");
    check(state.nodes.find_node(node.address) == &node, "a node that cannot be found");
  }
  return 0;
}
