#pragma once
// File boxes: one directory per downlink address and flavour under
// FileBoxes, which the mailer empties; the copy of a file into a box; the
// TOBESENT.$$$ list of files a box's mailer sends from where they lie.

#include <string>

#include "areas/run_state.h"
#include "core/address.h"

namespace krov {

// The exit status of a run whose file box directory cannot be created.
inline constexpr int box_dir_exit_status = 2;

// The box directory of `address` under `file_boxes` (ending with '/'),
// with a trailing '/'. `hold` names the hold box. Long form "2.5020.1.0"
// (hold "2.5020.1.0.H"); short form of base-32 digits, "024SS001.00"
// (hold "024SS001.00H"). Numbers too large for two or three base-32
// digits, which no name is defined for, keep their low digits.
std::string box_dir_name(const std::string& file_boxes, const Address& address, bool hold,
                         bool long_form);

// Makes sure the box directory of `address` exists and puts its path in
// `box`. Long names are used when asked for and FileBoxes takes them;
// when it does not, a warning is logged once per run. failed (logged): the
// caller must end the run with box_dir_exit_status.
enum class [[nodiscard]] BoxDir { ready, failed };

BoxDir box_dir(RunState& run, const Address& address, bool hold, bool long_names,
               std::string& box);

// Copies `source` into `directory` (ending with '/') under its own name,
// replacing a file of that name, with the source's modification time; with
// `move` the source is deleted afterwards (renamed, within one file
// system). The copy is made under a
// temporary name and renamed into place when complete, so the box never
// holds part of a file under the file's name. A move by rename leaves the
// file under its unfinished name until name_box_tics.
enum class [[nodiscard]] BoxCopy {
  copied,
  cannot_open_source,    // nothing logged
  cannot_create_target,  // nothing logged
  // the copy could not be completed (logged; the target and the source
  // stay as they were)
  cut_short,
};

BoxCopy box_copy(RunState& run, const std::string& directory, const std::string& source,
                 bool move);

// Clears what a run that died while copying into file boxes left there:
// box copies under their temporary names (which the mailer would send),
// TICs under their unfinished names and guard directories.
void clear_box_leftovers(RunState& run);

// Once what the hand-overs wrote is synced: gives the TICs moved into
// boxes their real names, then syncs those names. A name that cannot be
// given is logged.
void name_box_tics(RunState& run);

// Appends `path` ("^" first with `delete_mark`) to TOBESENT.$$$ in the
// short-form box of `address`, hold or normal; when that list cannot be
// opened, to the one of the other flavour.
enum class [[nodiscard]] TobesentWrite {
  written,
  failed,  // neither list opened, or the line did not go in (either logged)
  no_box,  // a box directory cannot be created (logged): box_dir_exit_status
};

TobesentWrite tobesent_add(RunState& run, const Address& address, bool hold, bool delete_mark,
                           const std::string& path);

// The same for whole lines (each ended by CR LF), written in one go.
TobesentWrite tobesent_add_lines(RunState& run, const Address& address, bool hold,
                                 const std::string& lines);

}  // namespace krov
