/*
 * Hands a file and an optional TIC to one downlink along one of four routes: file box,
 * TOBESENT.$$$ list, BinkleyTerm-style flow file or file-attach netmail. route_of picks the route
 * for a toss and replay_route_of for a replay; they differ only in which of TOBESENT.$$$ and flow
 * files wins when both flags are set. A HandOver is used in two calls, open then hand: open checks
 * that the route can take a file now (box directory and disk space, the FlagsDir busy flag, or
 * taking the flow-file busy flag, which it then holds), and hand writes the file and TIC and
 * releases that busy flag. A box directory that cannot be created ends the run through stop_run.
 */
#include "outbound/handover.h"

#include "core/dir_utils.h"
#include "core/disk_info.h"
#include "core/option_flags.h"
#include "core/run_stop.h"
#include "netmail/netmail_writer.h"
#include "netmail/stored_message.h"
#include "outbound/file_box.h"

namespace krov {
namespace {

// Private, file attached, kill when sent, local.
constexpr std::uint16_t kAttachAttributes = msg_attr::private_mail | msg_attr::file_attached |
                                            msg_attr::kill_sent | msg_attr::local;
// Pins the combined attribute value so that a change to any of the four msg_attr constants is
// caught at compile time.
static_assert(kAttachAttributes == 0x0191);

// The subject field of a stored message holds this many characters; a
// longer path would be cut into the name of another file, or of none.
constexpr std::size_t kSubjectWidth = 71;

// too_long is not a failure to its callers: the path is logged and skipped, and hand_netmail still
// goes on and returns true.
enum class Attach { written, too_long, failed };

void log_for(RunState& run, const char* format, const std::string& path, const Address& a) {
  run.log.message(format, path.c_str(), a.zone, a.net, a.node, a.point);
}

}  // namespace

// For a toss TOBESENT.$$$ comes before flow files: with both flags set this gives tobesent, where
// replay_route_of gives flow_file.
Route route_of(std::uint32_t flags) {
  if (flags & flag::file_box) return Route::file_box;
  if (flags & flag::tobesent) return Route::tobesent;
  if (flags & flag::flow_files) return Route::flow_file;
  return Route::netmail;
}

Route replay_route_of(std::uint32_t flags) {
  if (flags & flag::file_box) return Route::file_box;
  if (flags & flag::flow_files) return Route::flow_file;
  if (flags & flag::tobesent) return Route::tobesent;
  return Route::netmail;
}

HandOver::HandOver(RunState& run, const Address& downlink, std::uint32_t flags, Route route)
    : run_(run), downlink_(downlink), flags_(flags), route_(route) {}

bool HandOver::hold() const { return flags_ & flag::hold; }
bool HandOver::direct() const { return flags_ & flag::direct; }

HandOver::State HandOver::open(std::uint64_t file_size) {
  switch (route_) {
    case Route::file_box: {
      // Compared with the whole mask, so every bit of long_box_names must be set.
      const bool long_names = (flags_ & flag::long_box_names) == flag::long_box_names;
      if (box_dir(run_, downlink_, hold(), long_names, box_) != BoxDir::ready)
        stop_run(box_dir_exit_status);
      // Only the file's size is checked against the room in the box; the TIC is not counted.
      if (lacks_space_for(run_.disk, box_, file_size)) {
        run_.log.message(
            " ? K-Rov Error: Insufficient Disk space to move file into filebox for %d:%d/%d.%d\n",
            downlink_.zone, downlink_.net, downlink_.node, downlink_.point);
        return State::failed;
      }
      return State::ready;
    }
    case Route::tobesent:
      // The FlagsDir busy flag is only looked at, not taken, so nothing is held for hand to
      // release.
      return flagsdir_busy(run_, downlink_) ? State::busy : State::ready;
    case Route::flow_file:
      // With always_delay the file is delayed whatever the mailer is doing; bso_busy is called
      // only for the warning it logs.
      if (flags_ & flag::always_delay) {
        static_cast<void>(bso_busy(run_, downlink_));  // the warning, when the mailer holds it
        return State::busy;
      }
      switch (busy_flag_.take(run_, downlink_)) {
        case BusyFlag::Take::held: return State::ready;
        case BusyFlag::Take::busy: return State::busy;
        case BusyFlag::Take::failed: return State::failed;
      }
      // Reached only for a value outside the enumeration.
      return State::failed;
    case Route::netmail:
      return State::ready;
  }
  return State::failed;
}

bool HandOver::hand(const std::string& file_path, const std::string& tic_path,
                    const AttachSource& attach, DeliveryCounters& counters) {
  bool handed = false;
  switch (route_) {
    case Route::file_box: handed = hand_box(file_path, tic_path, counters); break;
    case Route::tobesent:
    case Route::flow_file: handed = hand_lists(file_path, tic_path, counters); break;
    case Route::netmail: handed = hand_netmail(file_path, tic_path, attach, counters); break;
  }
  // The mailer may have the flow file as soon as it is written.
  busy_flag_.release();
  return handed;
}

bool HandOver::hand_box(const std::string& file_path, const std::string& tic_path,
                        DeliveryCounters& counters) {
  // The result is ignored: a box that is still missing shows up as a failed copy below.
  static_cast<void>(make_dir_tree(run_.disk, box_, true));  // the copy shows a missing box
  // The file is copied, not moved, so the source stays.
  bool handed = box_copy(run_, box_, file_path, false) == BoxCopy::copied;
  if (handed) {
    ++counters.file_box_copies;
  } else {
    log_for(run_, " ? K-Rov Error: Cannot copy file %s into filebox for %d:%d/%d.%d\n",
            file_path, downlink_);
  }
  // The TIC is moved only after the file went in, so a box never gets a TIC without its file.
  if (handed && !tic_path.empty()) {
    handed = box_copy(run_, box_, tic_path, true) == BoxCopy::copied;
    if (handed) {
      ++counters.tic_box_moves;
    } else {
      log_for(run_, " ? K-Rov Error: Cannot move file %s into filebox for %d:%d/%d.%d\n",
              tic_path, downlink_);
    }
  }
  // Removed whether or not the copies succeeded.
  static_cast<void>(remove_guard_dir(run_.disk, box_));  // the next run clears one left
  return handed;
}

bool HandOver::hand_lists(const std::string& file_path, const std::string& tic_path,
                          DeliveryCounters& counters) {
  // The file's line has no delete mark; the TIC's line has one, so the mailer removes the TIC once
  // it is sent.
  std::string lines = list_line(false, file_path);
  if (!tic_path.empty()) lines += list_line(true, tic_path);
  const bool flow = route_ == Route::flow_file;
  bool written = false;
  if (flow) {
    // Both lines go in with one write, so the list gets either both or neither.
    written = append_flow_lines(run_, downlink_, hold(), direct(), lines) == FlowWrite::written;
  } else {
    const TobesentWrite added = tobesent_add_lines(run_, downlink_, hold(), lines);
    if (added == TobesentWrite::no_box) stop_run(box_dir_exit_status);
    written = added == TobesentWrite::written;
  }
  if (!written) {
    log_for(run_, " ? K-Rov Error: Cannot list file %s for %d:%d/%d.%d\n", file_path, downlink_);
    return false;
  }
  // Counters rise only after the lines are written.
  ++(flow ? counters.file_flow_lines : counters.file_tobesent_lines);
  if (!tic_path.empty()) ++(flow ? counters.tic_flow_lines : counters.tic_tobesent_lines);
  return true;
}

namespace {

Attach attach_file(RunState& run, const Address& downlink, bool hold, bool direct,
                   const std::string& path, const AttachSource& source,
                   const std::string& body_file, std::uint8_t kind) {
  // A subject longer than kSubjectWidth characters would be cut to a different path, so such a
  // file is refused rather than attached.
  if (path.size() > kSubjectWidth) {
    log_for(run, " ? K-Rov Error: Cannot attach %s for %d:%d/%d.%d: path too long\n", path,
            downlink);
    return Attach::too_long;
  }
  Netmail message;
  message.destination = downlink;
  message.origin = source.origin;
  message.to_name = "SysOp";
  message.subject = path;
  message.body_file = body_file;
  message.attribute = kAttachAttributes | (hold ? msg_attr::hold_for_pickup : 0);
  // hold adds hold-for-pickup to the attributes and direct adds the dir flag; kind carries kfs for
  // a TIC and 0 for a file.
  message.flags = kind | (direct ? netmail_flags::dir : 0);
  // A message not written is logged by the writer.
  return create_netmail(run, message) == NetmailWrite::stored ? Attach::written : Attach::failed;
}

}  // namespace

bool HandOver::hand_netmail(const std::string& file_path, const std::string& tic_path,
                            const AttachSource& attach, DeliveryCounters& counters) {
  // Only the file's message carries the body file.
  const Attach file =
      attach_file(run_, downlink_, hold(), direct(), file_path, attach, attach.body_file, 0);
  // A file refused as too long is neither counted nor a failure, and its TIC is still attached.
  if (file == Attach::failed) return false;
  if (file == Attach::written) ++counters.file_messages;
  if (tic_path.empty()) return true;
  // The TIC gets kfs and no body.
  const Attach tic =
      attach_file(run_, downlink_, hold(), direct(), tic_path, attach, "", netmail_flags::kfs);
  if (tic == Attach::failed) return false;
  if (tic == Attach::written) ++counters.tic_messages;
  return true;
}

}  // namespace krov
