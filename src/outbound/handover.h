#pragma once
// Handing a file, and the TIC written for the downlink, to one downlink's
// mailer by the way its option flags choose: its file box, its
// TOBESENT.$$$ list, its flow file (inside the node's busy flag) or
// file-attach netmail. Shared by the toss and the replay of delayed
// records, so that both hand over alike and both see every failure.

#include <cstdint>
#include <string>

#include "core/address.h"
#include "areas/run_state.h"
#include "outbound/bso.h"

namespace krov {

// What the hand-overs of one toss made, for its summary. Wider than the
// 16 bits such counters used to have: a hub forwards more than 65535 files
// in one run, and a wrapped count would report nothing done.
struct DeliveryCounters {
  std::uint32_t file_messages = 0;       // file-attach netmails for files
  std::uint32_t file_box_copies = 0;     // files copied into file boxes
  std::uint32_t file_flow_lines = 0;     // file lines appended to flow files
  std::uint32_t delayed = 0;             // files (with or without TIC) kept back
  std::uint32_t file_tobesent_lines = 0; // file lines added to TOBESENT.$$$
  std::uint32_t tic_messages = 0;        // file-attach netmails for TICs
  std::uint32_t tic_box_moves = 0;       // TICs moved into file boxes
  std::uint32_t tic_flow_lines = 0;      // TIC lines appended to flow files
  std::uint32_t tic_tobesent_lines = 0;  // TIC lines added to TOBESENT.$$$
};

enum class Route { file_box, tobesent, flow_file, netmail };

// The toss's way: "+B" (or "+9") first, then "+X", then "+I"; netmail
// otherwise.
Route route_of(std::uint32_t flags);

// The way a delayed record is replayed: "+B" (only a failed box hand-over
// keeps a box downlink's file back), then "+I", then "+X", then netmail.
Route replay_route_of(std::uint32_t flags);

// Where the file-attach messages of a netmail hand-over come from.
struct AttachSource {
  Address origin;         // the area's AKA
  std::string body_file;  // the area's Template; empty: none
};

// One hand-over to one downlink: open(), then hand().
class HandOver {
 public:
  enum class State {
    ready,
    busy,    // the mailer is connected (warning logged), or "+Z"
    failed,  // the downlink cannot take the file now (logged)
  };

  HandOver(RunState& run, const Address& downlink, std::uint32_t flags, Route route);

  // Readies the downlink for a file of `file_size` bytes: the busy flag of
  // a flow-file downlink is taken, FlagsDir is looked at for a TOBESENT.$$$
  // one, the box of a file-box one is made and its room checked. A box
  // directory that cannot be made ends the run.
  State open(std::uint64_t file_size);

  // Hands the file and, when `tic_path` is not empty, the TIC (after
  // open() gave ready), raising `counters` for what was done. True when
  // the downlink has both, or when the file can never go this way (an
  // attach path too long, logged); false when something could not be
  // written (logged): it is to be tried again. A file and a TIC in one
  // flow file or TOBESENT.$$$ go in one write, so both or neither.
  bool hand(const std::string& file_path, const std::string& tic_path,
            const AttachSource& attach, DeliveryCounters& counters);

 private:
  bool hold() const;
  bool direct() const;
  bool hand_box(const std::string& file_path, const std::string& tic_path,
                DeliveryCounters& counters);
  bool hand_lists(const std::string& file_path, const std::string& tic_path,
                  DeliveryCounters& counters);
  bool hand_netmail(const std::string& file_path, const std::string& tic_path,
                    const AttachSource& attach, DeliveryCounters& counters);

  RunState& run_;
  const Address downlink_;
  const std::uint32_t flags_;
  const Route route_;
  std::string box_;   // the file box, once open() made it
  BusyFlag busy_flag_;
};

}  // namespace krov
