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
#include "outbound/handover.h"
#include "tic/tic_record.h"

namespace krov {

// The file being forwarded.
struct ForwardedFile {
  std::string path;         // full path, as the mailer is to find it
  std::string name;         // bare name as the directory holds it
  std::uint64_t size = 0;
  std::uint32_t crc = 0;    // CRC-32 of the contents; 0 when not computed
  bool has_tic = false;     // a TIC of its own goes to each downlink
  std::string kept_tic;     // its TIC in TICS; empty for a file hatched now
};

// How one downlink came out.
struct DeliveryResult {
  // Neither handed over nor kept in a delayed record (logged): the file
  // must stay waiting for the next toss.
  bool due = false;
  // A delayed record names the kept TIC, from which the replay writes the
  // downlink's TIC: it must stay in TICS.
  bool needs_kept_tic = false;
};

// The downlink's effective flags: "+T +D +C +S", then the flags of the
// node entry of exactly that address, then the area's Flags, both
// evaluated for the downlink with the area's AKA as context.
std::uint32_t downlink_flags(const RunState& run, const Address& downlink, const AreaEntry& area);

// Delivers the file to `downlink` (a filled slot) and, when it has a TIC
// and "+T" is set, a TIC written from `record` with the `seen_by` table:
// the record's CRC is set to the file's (or 0 with "-C") on the way.
// `flags` receives the downlink's effective flags. "+P" and "+W" downlinks
// get nothing. Logs the delivery line and raises `counters`. What cannot
// be handed over now, because the downlink is busy or a write failed
// (logged), is kept in a delayed record for the next toss. A file box
// directory that cannot be made ends the run.
DeliveryResult deliver_to_downlink(RunState& run, const Address& downlink, const ForwardedFile& file,
                        TicRecord& record, const std::vector<Address>& seen_by,
                        const AreaEntry& area, DeliveryCounters& counters,
                        std::uint32_t& flags);

}  // namespace krov
