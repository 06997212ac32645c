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
// NewAreaNotify is told. not_created is logged unless the table is full or
// the tag empty.
enum class [[nodiscard]] AreaCreate { created, not_created };

AreaCreate create_area(RunState& run, const TicRecord& record);

// What a new-area or new-file notification did.
enum class [[nodiscard]] NotifyResult {
  notified,
  no_target,  // nothing names whom to tell
  failed,     // a file could not be opened (not logged) or written (logged)
};

// Tells every word of `targets` about the new `area`: an address by a
// netmail to its SysOp, any other word by a text appended to the file it
// names. Both come from nanotify.tpl with the template values as set.
// no_target when `targets` holds nothing but blanks. A target that cannot
// be told is passed over (a netmail not written is logged).
NotifyResult notify_new_area(RunState& run, std::string_view targets, const AreaEntry& area);

// Appends the nfnotify.tpl text for the record's file to the area's Notify
// file (in the program directory unless the name holds a '/'); no_target
// when the area has no Notify.
NotifyResult notify_new_file(RunState& run, const TicRecord& record, const AreaEntry& area,
                             std::int32_t file_size);

}  // namespace krov
