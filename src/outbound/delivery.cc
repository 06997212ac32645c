#include "outbound/delivery.h"

#include <algorithm>
#include <limits>

#include "core/dir_utils.h"
#include "core/disk_info.h"
#include "core/option_flags.h"
#include "core/run_stop.h"
#include "netmail/netmail_writer.h"
#include "netmail/stored_message.h"
#include "outbound/bso.h"
#include "outbound/delayed.h"
#include "outbound/file_box.h"
#include "tic/tic_writer.h"

namespace krov {
namespace {

// Private, file attached, kill when sent, local.
constexpr std::uint16_t kAttachAttributes = msg_attr::private_mail | msg_attr::file_attached |
                                            msg_attr::kill_sent | msg_attr::local;
static_assert(kAttachAttributes == 0x0191);

// The subject field of a stored message holds this many characters; a
// longer path would be cut into the name of another file, or of none.
constexpr std::size_t kSubjectWidth = 71;

enum class Route { file_box, tobesent, flow_file, netmail };

Route route_of(std::uint32_t flags) {
  if (flags & flag::file_box) return Route::file_box;
  if (flags & flag::tobesent) return Route::tobesent;
  if (flags & flag::flow_files) return Route::flow_file;
  return Route::netmail;
}

// One delivery in progress: the downlink, its flags and what the file's
// step found out about busy flags, which its TIC's step follows.
struct Delivery {
  RunState& run;
  const Address& downlink;
  const AreaEntry& area;
  DeliveryCounters& counters;
  std::uint32_t flags;
  Route route;
  bool busy = false;  // the file waits for the TIC in a delayed record

  bool hold() const { return flags & flag::hold; }
  bool direct() const { return flags & flag::direct; }
  bool long_names() const { return (flags & flag::long_box_names) == flag::long_box_names; }
};

std::string box_of(Delivery& d) {
  std::string box;
  if (box_dir(d.run, d.downlink, d.hold(), d.long_names(), box) != 0) {
    stop_run(box_dir_exit_status);
  }
  return box;
}

void copy_into_box(Delivery& d, const std::string& box, const std::string& path, bool move) {
  static_cast<void>(make_dir_tree(d.run.disk, box, true));  // the copy shows a missing box
  box_copy(d.run, box, path, move);
  static_cast<void>(remove_guard_dir(d.run.disk, box));  // the next run clears one left
}

void add_tobesent(Delivery& d, bool delete_mark, const std::string& path) {
  if (tobesent_add(d.run, d.downlink, d.hold(), delete_mark, path) == box_dir_failed) {
    stop_run(box_dir_exit_status);
  }
}

void delay(Delivery& d, const std::string& file_path, const std::string& tic_path) {
  delay_file(d.run, d.downlink, d.flags, file_path, tic_path);
  ++d.counters.delayed;
}

// False when the path cannot be attached (logged).
bool attach(Delivery& d, const std::string& path, const std::string& body_file,
            std::uint8_t kind) {
  if (path.size() > kSubjectWidth) {
    d.run.log.message(" ? K-Rov Error: Cannot attach %s for %d:%d/%d.%d: path too long\n",
                      path.c_str(), d.downlink.zone, d.downlink.net, d.downlink.node,
                      d.downlink.point);
    return false;
  }
  Netmail message;
  message.destination = d.downlink;
  message.origin = d.area.AKA;
  message.to_name = "SysOp";
  message.subject = path;
  message.body_file = body_file;
  message.attribute = kAttachAttributes | (d.hold() ? msg_attr::hold_for_pickup : 0);
  message.flags = kind | (d.direct() ? netmail_flags::dir : 0);
  create_netmail(d.run, message);  // a message not written is logged by the writer
  return true;
}

// The file's own delivery; -1 when the downlink is to miss file and TIC.
int deliver_file(Delivery& d, const ForwardedFile& file) {
  const bool tic_follows = file.has_tic && (d.flags & flag::tic);
  switch (d.route) {
    case Route::file_box: {
      const std::string box = box_of(d);
      if (lacks_space_for(d.run.disk, box, file.size)) {
        d.run.log.message(
            " ? K-Rov Error: Insufficient Disk space to move file into filebox for %d:%d/%d.%d\n",
            d.downlink.zone, d.downlink.net, d.downlink.node, d.downlink.point);
        return -1;
      }
      copy_into_box(d, box, file.path, false);
      ++d.counters.file_box_copies;
      return 0;
    }
    case Route::tobesent:
    case Route::flow_file: {
      const bool flow = d.route == Route::flow_file;
      d.busy = flow ? (bso_busy(d.run, d.downlink) != 0 || (d.flags & flag::always_delay))
                    : flagsdir_busy(d.run, d.downlink) != 0;
      if (d.busy) {
        if (!tic_follows) delay(d, file.path, "");
      } else if (flow) {
        append_flow_line(d.run, d.downlink, d.hold(), false, d.direct(), file.path);
        ++d.counters.file_flow_lines;
      } else {
        add_tobesent(d, false, file.path);
        ++d.counters.file_tobesent_lines;
      }
      return 0;
    }
    case Route::netmail:
      if (attach(d, file.path, d.area.Template.value_or(""), 0)) ++d.counters.file_messages;
      return 0;
  }
  return 0;
}

void deliver_tic(Delivery& d, const ForwardedFile& file, const std::string& tic_path) {
  switch (d.route) {
    case Route::file_box: {
      const std::string box = box_of(d);
      copy_into_box(d, box, tic_path, true);
      ++d.counters.tic_box_moves;
      return;
    }
    case Route::tobesent:
    case Route::flow_file:
      if (d.busy) {
        delay(d, file.path, tic_path);
      } else if (d.route == Route::flow_file) {
        append_flow_line(d.run, d.downlink, d.hold(), true, d.direct(), tic_path);
        ++d.counters.tic_flow_lines;
      } else {
        add_tobesent(d, true, tic_path);
        ++d.counters.tic_tobesent_lines;
      }
      return;
    case Route::netmail:
      if (attach(d, tic_path, "", netmail_flags::kfs)) ++d.counters.tic_messages;
      return;
  }
}

void set_template_values(RunState& run, const ForwardedFile& file, const TicRecord& record,
                         const AreaEntry& area) {
  TemplateValues& v = run.template_values;
  v.file_name = file.name;
  v.area_tag = area.Area.value_or("");
  v.description = record.description;
  v.magic = record.magic;
  v.file_size = static_cast<std::int32_t>(
      std::min<std::uint64_t>(file.size, std::numeric_limits<std::int32_t>::max()));
  v.origin = record.origin;
  v.sender = record.from.empty() ? record.origin : record.from;
  v.replaces = record.replaces;
  v.area_comment = area.Comment.value_or("");
}

}  // namespace

std::uint32_t downlink_flags(const RunState& run, const Address& downlink, const AreaEntry& area) {
  std::uint32_t flags = flag::default_set;
  if (const NodeEntry* node = run.nodes.find_node(downlink)) {
    flags = evaluate_flags(node->flags, flags, downlink, area.AKA);
  }
  return evaluate_flags(area.Flags.value_or(""), flags, downlink, area.AKA);
}

int deliver_to_downlink(RunState& run, const Address& downlink, const ForwardedFile& file,
                        TicRecord& record, const std::vector<Address>& seen_by,
                        const AreaEntry& area, DeliveryCounters& counters,
                        std::uint32_t& flags) {
  flags = downlink_flags(run, downlink, area);
  if (flags & (flag::passive | flag::receive_nothing)) return 0;

  const std::string tag = area.Area.value_or("");
  const bool tagged = !tag.empty();
  run.log.message(" \x10 File %s %s%s%s \xc4\xc4\x10 %d:%d/%d.%d\n", file.path.c_str(),
                  tagged ? "('" : "", tag.c_str(), tagged ? "')" : "",
                  downlink.zone, downlink.net, downlink.node, downlink.point);
  set_template_values(run, file, record, area);

  Delivery d{run, downlink, area, counters, flags, route_of(flags)};
  if (deliver_file(d, file) != 0) return -1;
  if (!file.has_tic || !(flags & flag::tic)) return 0;

  record.crc = (flags & flag::crc) ? file.crc : 0;
  const std::string tic_path = free_temp_path(run.disk, run.clock, run.temp_names,
                                              run.settings.OutBOUND, run.settings.TICExtension);
  if (tic_path.empty()) {
    run.log.message(" ? K-Rov Error: No free TIC name in %s\n", run.settings.OutBOUND.c_str());
  }
  const bool written =
      !tic_path.empty() && write_tic(run, tic_path, record, downlink, area.AKA,
                                     (flags & flag::seenby_4d) != 0, seen_by) == 0;
  if (!written) {
    // Logged. A busy downlink's file waited for its TIC; it must not wait
    // for ever.
    if (d.busy) delay(d, file.path, "");
    return -1;
  }
  deliver_tic(d, file, tic_path);
  return 0;
}

}  // namespace krov
