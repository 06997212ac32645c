#pragma once
// The checks a received TIC passes before its area is looked at: the file
// name it carries, its sender, its destination, the sender's node entry
// and password.

#include <string>
#include <string_view>

#include "areas/run_state.h"
#include "core/address.h"
#include "core/node_table.h"
#include "tic/tic_record.h"

namespace krov {

// Whether a file name from a TIC cannot name a file of its own in the
// inbound directory: empty, "." or "..", holding a path or device character
// (\ / | : > <), a wildcard or quote (* ? ") or a control character, or
// ending in the TIC extension (it would take another TIC of the inbound for
// its file).
bool is_bad_file_name(std::string_view name, std::string_view tic_extension);

enum class TicVerdict {
  accepted,
  bad_file_name,    // refused with the short message
  illegal_address,  // refused with the short message
  not_for_us,       // refused with the short message
  unknown_node,     // refused with the long message
  wrong_password,   // refused with the long message
};

struct SenderCheck {
  TicVerdict verdict = TicVerdict::accepted;
  Address sender;                   // set from accepted on, and for unknown_node
  const NodeEntry* node = nullptr;  // set when accepted
};

// Runs the checks in their order and logs the error line of the first one
// that fails. A name that stands in the inbound directory as something
// other than a regular file (a directory, a device) is a bad file name too.
SenderCheck check_tic(RunState& run, const TicRecord& record);

// Whether the verdict refuses the TIC with the long BADTICS message rather
// than the short one.
bool uses_long_message(TicVerdict verdict);

}  // namespace krov
