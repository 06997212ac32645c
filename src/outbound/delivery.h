#pragma once
// Handing one forwarded file, and a TIC of the downlink's own, to one
// downlink: through its file box, its TOBESENT.$$$ list, the
// BinkleyTerm-style outbound or a file-attach netmail, as the downlink's
// effective option flags choose; or kept back in a delayed record while
// the downlink's mailer is busy.

#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_entry.h"
#include "areas/run_state.h"
#include "core/address.h"
#include "tic/tic_record.h"

namespace krov {

// What the deliveries of one toss made, for its summary. Wider than the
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

// The file being forwarded.
struct ForwardedFile {
  std::string path;         // full path, as the mailer is to find it
  std::string name;         // bare name as the directory holds it
  std::uint64_t size = 0;
  std::uint32_t crc = 0;    // CRC-32 of the contents; 0 when not computed
  bool has_tic = false;     // a TIC of its own goes to each downlink
};

// The downlink's effective flags: "+T +D +C +S", then the flags of the
// node entry of exactly that address, then the area's Flags, both
// evaluated for the downlink with the area's AKA as context.
std::uint32_t downlink_flags(const RunState& run, const Address& downlink, const AreaEntry& area);

// Delivers the file to `downlink` (a filled slot) and, when it has a TIC
// and "+T" is set, a TIC written from `record` with the `seen_by` table:
// the record's CRC is set to the file's (or 0 with "-C") on the way.
// `flags` receives the downlink's effective flags. "+P" and "+W" downlinks
// get nothing. Logs the delivery line and raises `counters`.
// 0; -1 when the downlink misses the file or its TIC for lack of room
// (logged). A file box directory that cannot be made ends the run.
int deliver_to_downlink(RunState& run, const Address& downlink, const ForwardedFile& file,
                        TicRecord& record, const std::vector<Address>& seen_by,
                        const AreaEntry& area, DeliveryCounters& counters,
                        std::uint32_t& flags);

}  // namespace krov
