#pragma once
// The rewrite of K-ROV.TBL at the end of a run. K-ROV.TBL exists at every
// moment: the new table is written and synced to K-ROV.TB@ first, the old
// one is copied to K-ROV.T@@, and only then does K-ROV.TB@ replace
// K-ROV.TBL in one rename. A rewrite that fails at any step leaves
// K-ROV.TBL as the run found it.

#include <cstdint>

#include "areas/run_state.h"

namespace krov {

// Bytes that must be free beside K-ROV.TB@, beyond the size of K-ROV.TBL.
inline constexpr std::uint64_t kRewriteSpareBytes = 1024;

// Writes state.areas over K-ROV.TBL and creates the FlagRescanNetmail file
// when this run stored netmail (state.message_count is not 0). A step that
// fails logs " ? K-Rov Error: Can't update file K-rov.tbl\n".
enum class [[nodiscard]] TableSave { saved, failed };

TableSave rewrite_area_table(RunState& state);

// Writes state.areas over K-ROV.TBL at once, by the same steps, when the
// table must not wait for the end of the run: an area created by the scan
// gets files at once, and a run that died before its end would otherwise
// leave them in a directory that no area names. K-ROV.T@@ stays the table
// as the run found it. Failures are logged as by rewrite_area_table.
TableSave save_area_table(RunState& state);

}  // namespace krov
