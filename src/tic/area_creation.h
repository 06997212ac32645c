#pragma once
// Areas made on the fly for TICs of unknown areas, and the notifications
// of new areas and new files built from the nanotify.tpl and nfnotify.tpl
// templates of the program directory.

#include <cstdint>
#include <string_view>

#include "areas/area_entry.h"
#include "areas/run_state.h"
#include "tic/tic_record.h"

namespace krov {

// Makes a new area for the record's unknown area tag when its sender is a
// node with "+A" and a password that the record carries (any letter case).
// The area gets a fresh directory under CreatPath, the sender as uplink,
// DefaultFlags, DefaultDownlink, DefaultNotifyFile and CreatGroup, and
// goes into run.areas, which the driver writes at the end of the run; then
// NewAreaNotify is told. 0 when the area was made; -1 otherwise, logged
// unless the table is full or the tag empty.
int create_area(RunState& run, const TicRecord& record);

// Tells every word of `targets` about the new `area`: an address by a
// netmail to its SysOp, any other word by a text appended to the file it
// names. Both come from nanotify.tpl with the template values as set.
// 0, or -1 when `targets` holds nothing but blanks.
int notify_new_area(RunState& run, std::string_view targets, const AreaEntry& area);

// Appends the nfnotify.tpl text for the record's file to the area's Notify
// file (in the program directory unless the name holds a '/'). 0 when
// done; -1 when the area has no Notify, a file cannot be opened or the
// text could not be written (the last is logged).
int notify_new_file(RunState& run, const TicRecord& record, const AreaEntry& area,
                    std::int32_t file_size);

}  // namespace krov
