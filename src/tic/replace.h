#pragma once
// Replace requests of received TICs: the files of an area that a new file
// supersedes, named by the TIC's Replaces mask.

#include <cstdint>
#include <string>
#include <string_view>

#include "areas/area_entry.h"
#include "areas/run_state.h"
#include "core/address.h"

namespace krov {

class FilelistUpdates;

// Masks that would sweep a whole area: those starting with '*' or '?', or
// with "*.*" from the second character on. A mask holding a path separator
// could reach beyond the area's directory and is refused with them.
bool replace_mask_too_dangerous(std::string_view mask);

// Carries out the Replaces mask of `new_file`, just received from `sender`
// into `area`, whose files lie in `area_dir`: deletes the matching files
// but the new one (read-only ones and the directory's file list stay too)
// and, when file lists are in use, their entries of the list. Only with
// "+E" in `flags`; otherwise, and for a dangerous mask, a warning is logged
// and nothing is deleted. Index records of deleted files stay.
// The list entries are dropped through `lists`.
void apply_replaces(RunState& run, FilelistUpdates& lists, std::string_view mask,
                    const AreaEntry& area, const std::string& area_dir, std::uint32_t flags,
                    const Address& sender, const std::string& new_file);

}  // namespace krov
