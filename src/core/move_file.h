#pragma once
// Moving a file to another directory or file system with its last-write
// time.

#include <string>

#include "platform/disk.h"

namespace krov {

// Moves `source` to `destination`, replacing an existing destination
// unless that one is read-only. The file name part of `destination` is
// upper-cased first, in the caller's text too: that is the name the moved
// file gets (its directory parts are left alone; lookups are case-blind).
//
// Within one file system the file is renamed. Across file systems it is
// copied to a temporary file in the destination directory, which is
// renamed into place once complete; only then is the source deleted. A
// failed copy leaves the destination as it was. The last-write time is
// kept either way.
//
// What a move did. Only `moved` is a success: after `source_kept` the file
// stands complete at the destination but also still at the source.
enum class [[nodiscard]] MoveResult {
  moved,        // the file is at the destination and gone from the source
  not_moved,    // nothing changed at the destination; the source is as it was
  source_kept,  // copied completely, but the source could not be deleted
};

MoveResult move_file(platform::Disk& disk, std::string& destination, const std::string& source);

}  // namespace krov
