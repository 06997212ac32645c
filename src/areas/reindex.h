#pragma once
// -Index: the file index rebuilt from the area directories. Every file of
// every area that has downlinks gets one record with its present date and
// time, no saved TIC, and its content CRC in "+K" areas; the file lists of
// all areas are rewritten with the present sizes and dates on the way.
// Files that were waiting for the toss are thereby taken as sent.
//
// The records are gathered in memory and K-ROV.BIN is replaced by them at
// the end, after which K-ROV.$BL goes. A rebuild that is cut short thus
// leaves the old index and the marker as they were, and one whose index
// could not be written leaves an empty index and the marker, so that the
// next run asks for -Index again instead of trusting a partial index.
//
// Each area directory is listed once, however many masks and file-list
// entries refer to it.
//
// Messages:
//   "\r   Indexing area %-60.60s\r"                                console only
//   " \x04 K-Rov Index: %d file(s) indexed in %d area(s).\n"
//   " ? K-Rov Error: Cannot delete file %s\n"              K-ROV.$BL stays

#include "areas/run_state.h"
#include "core/mode_result.h"

namespace krov {

// Called with no index table held. failed when the new index could not be
// written (logged).
ModeResult reindex_areas(RunState& run);

}  // namespace krov
