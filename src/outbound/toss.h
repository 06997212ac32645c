#pragma once
// The -Toss (-Fix) mode: every file of an area with downlinks that waits
// to be forwarded, or has changed since it was forwarded, goes to each
// downlink that has not seen it, with a TIC of its own; files without a
// TIC are hatched on the way in "+U" areas. Ends with a summary of what
// was made.

#include "areas/run_state.h"
#include "core/mode_result.h"
#include "outbound/delivery.h"
#include "outbound/toss_keyboard.h"

namespace krov {

// The toss, reading the keyboard. The file index must be loaded. failed
// when the working record cannot be allocated (logged).
ModeResult toss(RunState& run);

// The same with the keyboard given; `counters` receives what was made.
ModeResult toss(RunState& run, TossKeyboard& keyboard, DeliveryCounters& counters);

// Logs the summary lines of the counters that are not 0.
void log_toss_summary(RunState& run, const DeliveryCounters& counters);

}  // namespace krov
