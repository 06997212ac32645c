/*
 * Works out a downlink's effective option flags and delivers one forwarded file to it. The
 * downlink's own TIC is written in OutBOUND first when the file has one and "+T" is set, then a
 * HandOver opened on the route the flags pick takes the file and that TIC. When the route is not
 * ready, the TIC could not be written or the hand-over fails, the file goes into a delayed record
 * instead, with the kept TIC standing in for a TIC that could not be written. The result marks a
 * file that was neither handed over nor kept as due.
 */
#include "outbound/delivery.h"

#include <algorithm>
#include <limits>

#include "core/option_flags.h"
#include "outbound/delayed.h"
#include "tic/tic_writer.h"

namespace krov {
namespace {

// The downlink's own TIC in OutBOUND; empty when it cannot be written
// (logged).
std::string write_downlink_tic(RunState& run, const Address& downlink, TicRecord& record,
                               const std::vector<Address>& seen_by, const AreaEntry& area,
                               std::uint32_t flags) {
  // K-Rov alone creates names there, each exclusively: its view will do.
  run.disk.keep_view(run.settings.OutBOUND);
  // The flags choose both the 4D seen-by form and whether the TIC is written for a netmail route.
  const NewTic tic =
      write_new_tic(run, run.settings.OutBOUND, run.settings.TICExtension, record, downlink,
                    area.AKA, (flags & flag::seenby_4d) != 0, seen_by,
                    route_of(flags) == Route::netmail);
  // When no name is free the returned path is empty, which the caller treats as a missing TIC.
  if (tic.no_free_name) {
    run.log.message(" ? K-Rov Error: No free TIC name in %s\n", run.settings.OutBOUND.c_str());
  }
  return tic.path;
}

void set_template_values(RunState& run, const ForwardedFile& file, const TicRecord& record,
                         const AreaEntry& area) {
  TemplateValues& v = run.template_values;
  v.file_name = file.name;
  v.area_tag = area.Area.value_or("");
  v.description = record.description;
  v.magic = record.magic;
  // Clamped rather than cast: a 5,000,000,000-byte file reports 2147483647 instead of a wrapped,
  // negative size.
  v.file_size = static_cast<std::int32_t>(
      std::min<std::uint64_t>(file.size, std::numeric_limits<std::int32_t>::max()));
  v.origin = record.origin;
  // An empty From falls back to the origin.
  v.sender = record.from.empty() ? record.origin : record.from;
  v.replaces = record.replaces;
  v.area_comment = area.Comment.value_or("");
}

}  // namespace

// Later layers override earlier ones: the node entry's flags are evaluated on top of the defaults,
// then the area's Flags on top of that result, so the area has the last word.
std::uint32_t downlink_flags(const RunState& run, const Address& downlink, const AreaEntry& area) {
  std::uint32_t flags = flag::default_set;
  if (const NodeEntry* node = run.nodes.find_node(downlink)) {
    flags = evaluate_flags(node->flags, flags, downlink, area.AKA);
  }
  return evaluate_flags(area.Flags.value_or(""), flags, downlink, area.AKA);
}

DeliveryResult deliver_to_downlink(RunState& run, const Address& downlink,
                                   const ForwardedFile& file, TicRecord& record,
                                   const std::vector<Address>& seen_by, const AreaEntry& area,
                                   DeliveryCounters& counters, std::uint32_t& flags) {
  flags = downlink_flags(run, downlink, area);
  // Passive and receive-nothing downlinks get an empty result: nothing kept and nothing due.
  if (flags & (flag::passive | flag::receive_nothing)) return {};

  const std::string tag = area.Area.value_or("");
  const bool tagged = !tag.empty();
  run.log.message(" \x10 File %s %s%s%s \xc4\xc4\x10 %d:%d/%d.%d\n", file.path.c_str(),
                  tagged ? "('" : "", tag.c_str(), tagged ? "')" : "",
                  downlink.zone, downlink.net, downlink.node, downlink.point);
  set_template_values(run, file, record, area);

  // The route is opened before the TIC is written, so on the flow-file route the busy flag is
  // already held while the TIC is made.
  HandOver hand_over(run, downlink, flags, route_of(flags));
  const HandOver::State state = hand_over.open(file.size);
  std::string tic_path;
  const bool tic_follows = file.has_tic && (flags & flag::tic);
  if (tic_follows) {
    // The CRC is set in the shared record only when a TIC follows; "-C" writes 0.
    record.crc = (flags & flag::crc) ? file.crc : 0;
    tic_path = write_downlink_tic(run, downlink, record, seen_by, area, flags);
  }
  const bool tic_missing = tic_follows && tic_path.empty();
  // hand is only tried when the route is ready and no wanted TIC is missing; otherwise, or when
  // hand fails, the file falls through to being delayed.
  if (state == HandOver::State::ready && !tic_missing &&
      hand_over.hand(file.path, tic_path, AttachSource{area.AKA, area.Template.value_or("")},
                     counters)) {
    return {};
  }

  // Kept for the next toss. A TIC that could not be written is written
  // then from the kept one.
  if (tic_missing) tic_path = file.kept_tic;
  DeliveryResult result;
  result.needs_kept_tic = tic_missing;
  // A busy downlink is the ordinary reason to delay and is not logged as an error; a failed open,
  // a missing TIC or a failed hand-over is.
  if (state != HandOver::State::busy) {
    run.log.message(" ? K-Rov Error: File %s not handed to %d:%d/%d.%d, kept for the next toss\n",
                    file.name.c_str(), downlink.zone, downlink.net, downlink.node,
                    downlink.point);
  }
  // Without a kept TIC to stand in there is nothing to replay from, so no record is written and
  // the file is reported as due.
  if ((tic_missing && tic_path.empty()) ||
      delay_file(run, downlink, flags, file.path, tic_path) != DelayResult::kept) {
    return {.due = true};
  }
  ++counters.delayed;
  return result;
}

}  // namespace krov
