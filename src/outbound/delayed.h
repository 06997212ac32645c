#pragma once
// Delayed sending. While a downlink's mailer connection is busy, or when a
// hand-over to it fails, the toss writes a delayed record instead, one file
// per delayed file and downlink in the DELAYED directory. The next toss
// replays every record whose downlink can take the file again into what
// the toss would have written. Records of "+Z" downlinks are never
// replayed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "areas/run_state.h"
#include "core/address.h"

namespace krov {

// One delayed record: 524 bytes, little-endian.
//
//   offset 0    2 bytes  zone of the downlink (signed)
//   offset 2    2 bytes  net
//   offset 4    2 bytes  node
//   offset 6    2 bytes  point
//   offset 8    4 bytes  the downlink's effective option flags
//   offset 12 256 bytes  full path of the file, NUL-terminated, rest zero
//   offset 268 256 bytes full path of the downlink's TIC, NUL-terminated,
//                        rest zero; all zero when there is none
inline constexpr std::size_t kDelayedRecordSize = 524;

struct DelayedRecord {
  static constexpr std::size_t path_field = 256;  // so at most 255 characters

  Address downlink;
  std::uint32_t flags = 0;
  std::string file_path;
  std::string tic_path;  // empty: the file was delayed without a TIC

  bool fits() const { return file_path.size() < path_field && tic_path.size() < path_field; }
  bool operator==(const DelayedRecord&) const = default;
};

// `bytes` points at kDelayedRecordSize bytes. Nothing when they cannot be a
// record the toss wrote: a path without its terminator, an empty file path,
// or a path holding a control character (which would add lines of its own
// to a flow file or TOBESENT.$$$).
std::optional<DelayedRecord> read_delayed_record(const unsigned char* bytes);
// Zeroes the record, then fills it; the paths must fit (DelayedRecord::fits).
void write_delayed_record(const DelayedRecord& record, unsigned char* bytes);

// Writes a delayed record for `file_path` (and the downlink's TIC at
// `tic_path`, or none when empty) after logging that the file is kept back.
// not_kept when the record could not be written whole (logged, and no
// piece of it is left).
enum class [[nodiscard]] DelayResult { kept, not_kept };

DelayResult delay_file(RunState& run, const Address& downlink, std::uint32_t flags,
                       const std::string& file_path, const std::string& tic_path);

// First clears what a run that died left in the outbound (busy flags,
// guard directories). Then replays the records of the DELAYED directory in
// name order: a record whose downlink can take the file again ("+I": its
// busy flag taken, "+X": no busy flag in FlagsDir, "+B": room in the box)
// is handed over as the toss would have done it, and is deleted once that
// was done whole. A record that names a kept TIC in TICS (the toss could
// not write the downlink's TIC) gets the downlink's TIC written from it;
// the kept TIC goes once no record and no index record names it. A record
// whose downlink is busy, whose flags have "+Z", or that could not be
// handed over (logged) stays for a later run; a damaged record stays with
// a warning. A failure is logged where it is met and the record stays, so
// the replay has nothing to report; a file box directory that cannot be
// created ends the run (RunStop).
void replay_delayed(RunState& run);

}  // namespace krov
