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
#include "areas/area_paths.h"
#include "areas/run_state.h"
#include "outbound/toss_keyboard.h"
#include "platform/disk.h"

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

// The area's own flag set, before any downlink is known: "+T +D +C +S"
// and the area's Flags for no particular address.
std::uint32_t area_flag_set(const AreaEntry& area);

// Offers every file in scope to `handle`, area by area. False when Escape
// ended the walk (logged).
bool walk_area_files(RunState& run, TossKeyboard& keyboard, const WalkScope& scope,
                     const std::function<void(const AreaFile&)>& handle);

}  // namespace krov
