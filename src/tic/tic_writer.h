#pragma once
// Writes a TIC record out as a TIC file, in the form the TIC reader reads
// back: the received fields, the sender and destination, the received Path
// lines and one new one for this node, the new SEEN-BY and the password.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/run_state.h"
#include "core/address.h"
#include "core/temp_name.h"
#include "tic/tic_record.h"

namespace krov {

// When a TIC is written: the date text of its comment line and its new
// Path line, the calendar time in seconds, and the TZ variable ("" unset).
struct TicStamp {
  std::string date;      // fts_date_string of `seconds`
  std::int64_t seconds = 0;
  std::string tz;
};

// The stamp for now.
TicStamp current_tic_stamp(platform::Clock& clock);

// The text of a TIC, with CR LF line ends.
// - to: the receiving downlink; zone 0 for a TIC addressed to nobody (no
//   new Path, Pw or RRQ line then).
// - from: this node's address for the area, the sender.
// - four_d: one full address per SeenBy line; off: compact net/node lines.
// - seen_by: the SEEN-BY table (SeenByTables::seen_by); zone-0 entries are
//   left out.
// - password: the downlink's password for the Pw line.
std::string format_tic(const TicRecord& record, const Address& to, const Address& from,
                       bool four_d, const std::vector<Address>& seen_by,
                       std::string_view password, const TicStamp& stamp);

// Writes the TIC file `path` (an existing one is overwritten after a
// warning), its Pw line with the password of the node entry of `to`.
// failed when it cannot be created or a write fails: logged, and no part of
// the file is left.
enum class [[nodiscard]] TicWrite { written, failed };

TicWrite write_tic(RunState& run, const std::string& path, const TicRecord& record,
                   const Address& to, const Address& from, bool four_d,
                   const std::vector<Address>& seen_by);

// A TIC written as write_tic writes it, under a fresh temp_name with
// `extension` in `dir` (ending with '/'), created exclusively and drawn
// again while the name is taken (a dangling link too). With `durable` it
// is written and synced under its unfinished name first and takes its
// name only then, for what names it at once on the disk (a file-attach
// message, synced as it is written).
struct NewTic {
  std::string path;           // empty when nothing was written (logged)
  bool no_free_name = false;  // every draw of the counter's range was taken (not logged)
};
NewTic write_new_tic(RunState& run, const std::string& dir, std::string_view extension,
                     const TicRecord& record, const Address& to, const Address& from,
                     bool four_d, const std::vector<Address>& seen_by, bool durable = false);

// Removes from `dir` the TICs that a run cut off left under their
// unfinished names.
void clear_unfinished_tics(platform::Disk& disk, const std::string& dir);

// `dir` (ending with '/') followed by a temp_name with `extension`, drawn
// again while a file of that name exists. Empty when every draw of the
// counter's range was taken.
std::string free_temp_path(platform::Disk& disk, platform::Clock& clock, TempNames& names,
                           const std::string& dir, std::string_view extension);

}  // namespace krov
