#pragma once
// The -Put mode: files the sysop placed in an area directory are hatched
// into their area, with the description, replaces name and magic name
// from the command line, a description file or the operator's answers,
// and left waiting for the toss: a TIC in TICS and an index record that
// names it. The put itself sends nothing.

#include <string>

#include "areas/run_state.h"
#include "core/command_line.h"
#include "outbound/hatch.h"
#include "outbound/toss_keyboard.h"

namespace krov {

// The presets of the put options in command-line order: -D description,
// -A magic, -R replaces, -E area, -T a description file read where it
// stands; a later option or file line overrides an earlier value. Every
// '_' of the final description becomes a blank.
PutPresets put_presets(platform::Disk& disk, const CommandLine& line);

// Sets presets from the lines of a description file that begin with
// "Desc", "Alias", "Area" or "Replace" (letter case aside); the value
// starts after the keyword and one more character, blanks skipped.
// A file that cannot be opened sets nothing, without a message.
enum class [[nodiscard]] DescriptionRead { read, cannot_open };

DescriptionRead read_description_file(platform::Disk& disk, const std::string& name,
                                      PutPresets& presets);

// Puts every file whose name matches `mask` in the areas with downlinks
// (only the preset area's, when one is given), reading the keyboard. The
// file index must be loaded. What fails for a file is logged where it is
// met; the put goes on with the next.
void put_files(RunState& run, const std::string& mask, const PutPresets& presets);

// The same with the keyboard given.
void put_files(RunState& run, const std::string& mask, const PutPresets& presets,
               TossKeyboard& keyboard);

}  // namespace krov
