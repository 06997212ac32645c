#include "app/security_file.h"

#include "core/config_line.h"
#include "platform/file.h"

namespace krov {

namespace {

// Splits off the word at the front of `text` (leading blanks skipped);
// `text` keeps what follows the word's closing blank.
std::string_view next_word(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  const std::size_t end = text.find(' ');
  std::string_view word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return word;
}

}  // namespace

void read_security_file(RunState& state, const std::string& path) {
  platform::File file;
  if (!file.open(state.disk, path, platform::OpenMode::read, platform::Share::deny_none)) return;
  while (auto line = read_config_line(file, config_line_length)) {
    std::string_view rest = std::string_view(*line).substr(0, line->find(','));
    const std::string_view address_text = next_word(rest);
    const std::string_view password = next_word(rest);
    if (address_text.empty() || password.empty()) continue;
    const auto address = parse_address(address_text, state.own.main);
    if (!address) continue;
    NodeEntry* node = state.nodes.find_node(*address);
    // Only a '*' is replaced, so the first line for a node wins.
    if (node && node->password == "*") node->password = std::string(password);
  }
  file.close();
  for (const NodeEntry& node : state.nodes) {
    if (node.password != "*") continue;
    state.log.console(" ? K-Rov warning: Password is not defined for %d:%d/%d.%d\n",
                      node.address.zone, node.address.net, node.address.node,
                      node.address.point);
  }
}

}  // namespace krov
