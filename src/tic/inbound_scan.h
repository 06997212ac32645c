#pragma once
// The -Scan mode: every TIC that the mailer left in the inbound directory
// is checked (sender, password, destination, area) and its file filed into
// the area's directory, with the TIC kept in TICS for the toss when the
// area has downlinks; refused TICs go to BADTICS with a log line saying
// why, TICs whose file has not arrived yet stay for a later scan.
//
// A received file is never lost on the way: until it is filed in its area
// it stays in the inbound directory beside its TIC (or beside the TIC in
// BADTICS). Dupes are the one exception, deleted only when KillDupFiles
// asks for it.

#include <functional>

#include "areas/run_state.h"
#include "core/mode_result.h"

namespace platform {
class KeyboardSession;
}

namespace krov {

// Asked once before each TIC; true ends the scan there.
using ScanBreak = std::function<bool()>;

// Reads the key waiting at the keyboard, if any: true when it is Escape.
// Any other key is kept for the next line read (a prompt's answer).
bool escape_pressed(platform::KeyboardSession& keyboard);

// The scan, polling the keyboard for Escape. The file index must be loaded.
// failed when the working record cannot be allocated (logged).
ModeResult scan_inbound(RunState& run);

// The same with the break test given.
ModeResult scan_inbound(RunState& run, const ScanBreak& stop_requested);

}  // namespace krov
