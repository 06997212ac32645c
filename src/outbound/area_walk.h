#pragma once
// The walk over the files of the areas that have downlinks, in table order,
// shared by the toss and the put: each blank-separated mask of an area's
// Path is listed once, excluded names are left out, and the keyboard is
// asked for Escape before each file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "areas/area_entry.h"
#include "core/run_state.h"
#include "outbound/toss_keyboard.h"
#include "platform/fs.h"

namespace krov {

// One file the walk found.
struct AreaFile {
  const AreaEntry& area;
  std::string dir;   // the mask's directory, ending with '/'; empty: the current one
  std::string name;  // as the directory holds it
  std::string path;  // dir + name
  platform::FileInfo info;
};

// Which files the walk offers.
struct WalkScope {
  // Only the area with this tag (letter case aside); nothing: every area.
  std::optional<std::string> area_tag;
  // Only names matching this file mask; empty: every name.
  std::string name_mask;
};

// The masks of an area's Path, at most 299 characters of it: "@name" stands
// for the masks of that path list file (in the program directory when the
// Path holds no '/'). A mask that the width cuts is left out, as what is
// left of it would name other files.
std::vector<std::string> area_masks(const RunState& run, const AreaEntry& area);

// The area's tag; empty when it has none (no Area line, or an empty one).
std::string area_tag(const AreaEntry& area);

// The area's own flag set, before any downlink is known: "+T +D +C +S"
// and the area's Flags for no particular address.
std::uint32_t area_flag_set(const AreaEntry& area);

// Offers every file in scope to `handle`, area by area. False when Escape
// ended the walk (logged).
bool walk_area_files(RunState& run, TossKeyboard& keyboard, const WalkScope& scope,
                     const std::function<void(const AreaFile&)>& handle);

}  // namespace krov
