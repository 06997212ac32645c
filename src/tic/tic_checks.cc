#include "tic/tic_checks.h"

#include <algorithm>
#include <optional>

#include "core/ascii_case.h"
#include "areas/node_password.h"
#include "platform/disk.h"

namespace krov {
namespace {

bool ends_with_any_case(std::string_view text, std::string_view tail) {
  return !tail.empty() && text.size() >= tail.size() &&
         equals_ignoring_case(text.substr(text.size() - tail.size()), tail);
}

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// The name is fine as text, but what the inbound holds under it is no
// file of its own: a directory or device, or a link to a file elsewhere
// that whoever can write the inbound chose (a symbolic link, or a file
// with other hard links), whose contents would go out to the downlinks.
bool stands_as_other_than_file(platform::Disk& disk, const std::string& path) {
  if (disk.is_symlink(path)) return true;
  const std::optional<platform::FileInfo> info = disk.stat_path(path);
  return info && (!info->is_regular || info->is_link || info->links > 1);
}

// A received file of the area's file list's name would take the place of
// the list the sysop keeps.
bool names_file_list(std::string_view name, const Settings& settings) {
  return !settings.FileList.empty() && equals_ignoring_case(name, settings.FileList);
}

}  // namespace

bool is_bad_file_name(std::string_view name, std::string_view tic_extension) {
  if (name.empty() || name == "." || name == "..") return true;
  // * ? and " would act as masks or quotes further on (the file list drops
  // entries by the name) and cannot stand in a Windows name either.
  if (name.find_first_of("\\/|:><*?\"") != std::string_view::npos) return true;
  if (std::any_of(name.begin(), name.end(), is_control)) return true;
  return ends_with_any_case(name, tic_extension);
}

SenderCheck check_tic(RunState& run, const TicRecord& record) {
  SenderCheck check;
  if (is_bad_file_name(record.file_name, run.settings.TICExtension) ||
      names_file_list(record.file_name, run.settings) ||
      stands_as_other_than_file(run.disk, run.settings.INBOUND + record.file_name)) {
    run.log.message(" ? K-Rov Error: Bad filename %s\n", record.file_name.c_str());
    check.verdict = TicVerdict::bad_file_name;
    return check;
  }

  const std::optional<Address> sender = parse_address(record.from, run.own.main);
  if (!sender) {
    run.log.message(" ? K-Rov Error: Illegal address %s\n", record.from.c_str());
    check.verdict = TicVerdict::illegal_address;
    return check;
  }
  check.sender = *sender;

  const Address& to = record.to;
  if (to.zone != 0 && !is_own_address(to, run.own)) {
    run.log.message(" ? K-Rov Error: Tic file not for this system. It's for %d:%d/%d.%d \n",
                    to.zone, to.net, to.node, to.point);
    check.verdict = TicVerdict::not_for_us;
    return check;
  }

  const NodeEntry* node = run.nodes.find_node(*sender);
  if (!node) {
    run.log.message(" ? K-Rov Error: Node %s is unknown for K-Rov\n", record.from.c_str());
    check.verdict = TicVerdict::unknown_node;
    return check;
  }
  if (password_unresolved(run, *node) ||
      (!node->password.empty() && !equals_ignoring_case(record.password, node->password))) {
    run.log.message(" ? K-Rov Error: Password '%s' not match for node %s\n",
                    record.password.c_str(), record.from.c_str());
    check.verdict = TicVerdict::wrong_password;
    return check;
  }
  check.node = node;
  return check;
}

bool uses_long_message(TicVerdict verdict) {
  return verdict == TicVerdict::unknown_node || verdict == TicVerdict::wrong_password;
}

}  // namespace krov
