#pragma once
// Hatching: a TIC record made on the spot for a file of an area that came
// without one, its description, replaces name and magic name taken from
// presets, the area's file list or the operator's answers.

#include <string>

#include "areas/run_state.h"
#include "outbound/area_walk.h"
#include "outbound/toss_keyboard.h"
#include "tic/tic_record.h"

namespace krov {

// Values given for every hatched file; an empty one is asked for.
struct PutPresets {
  std::string description;
  std::string magic;
  std::string replaces;
  std::string area;  // the one area the put goes to; empty: every area
};

// Fills `record` for `file` of its area: the file name upper-cased, the
// area's tag, the area's AKA as origin, the description (preset, the file
// list's, or asked for), the replaces name (preset or asked for; on
// time-out the file's own name) and the magic name (preset or asked for;
// on time-out none). A description that did not come from the file list
// goes into it. `file_list`: the list of the file's directory, empty when
// file lists are not in use. The area's Notify file is told.
void hatch_file(RunState& run, TossKeyboard& keyboard, const AreaFile& file,
                const std::string& file_list, const PutPresets& presets, TicRecord& record);

// The file list of the file's directory; empty when lists are not in use.
std::string file_list_of(const RunState& run, const AreaFile& file);

}  // namespace krov
