#pragma once
// Refused TICs go to the BADTICS directory under their own name, for the
// operator to look at; the received file stays in the inbound directory.

#include <string>

#include "areas/run_state.h"

namespace krov {

enum class BadTicMessage {
  none,        // the caller has said why
  short_text,  // " ? K-Rov Warning: Tic file %s moved to BADTICS\n"
  long_text,   // " ? K-Rov Warning: Tic file %s moved to BADTICS directory\n"
};

// Logs the message with `tic_name` (the bare name), then moves `tic_path`
// into BADTICS. A move that fails leaves the TIC where it is, so the next
// scan refuses it again; nothing else is done about it.
void move_to_badtics(RunState& run, const std::string& tic_name, const std::string& tic_path,
                     BadTicMessage message);

}  // namespace krov
