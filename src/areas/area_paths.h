#pragma once
// Where an area's files are: the blank-separated masks of its Path (or of
// the path list file that "@name" names), the directory new files of the
// area are filed into, and the area's text fields as the modes read them.

#include <string>
#include <string_view>
#include <vector>

#include "areas/area_entry.h"
#include "areas/run_state.h"

namespace krov {

// Whether a text field holds anything but blanks.
bool has_words(const AreaText& text);

// The area's tag; empty when it has none (no Area line, or an empty one,
// which is how the table rewrite writes an area without tag).
std::string area_tag(const AreaEntry& area);

// The masks of an area's Path, at most 299 characters of it: "@name" stands
// for the masks of that path list file (in the program directory when the
// Path holds no '/'). A mask that the width cuts is left out, as what is
// left of it would name other files.
std::vector<std::string> area_masks(const RunState& run, const AreaEntry& area);

// The directory part of a mask: up to and including its last '/'; empty
// (the current directory) when it has none.
std::string mask_directory(std::string_view mask);

// The directory received and hatched files of the area go to, and where its
// file list lies: that of its first mask. Taking the directory of the whole
// Path would, for an area of several masks, name a directory made of masks.
std::string area_directory(const RunState& run, const AreaEntry& area);

}  // namespace krov
