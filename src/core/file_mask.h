#pragma once
// File masks: the one file-name matcher of K-Rov (with '%' for a digit),
// exclusion lists with '!' masks, and path list files ("@name" paths).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace krov {

// Masks and names are considered up to this many characters; the rest is
// ignored.
inline constexpr std::size_t kMaskWidth = 255;
// A path list file contributes at most this many bytes.
inline constexpr std::size_t kListFileWidth = 299;

// Whole-name match, letter case ignored: '*' any run, '?' any character,
// '%' any decimal digit. A name or mask without '.' is matched with one
// '.' appended, so "*.*" matches README and "*" matches only names without
// an extension. An empty name or mask never matches.
bool match_mask(std::string_view name, std::string_view mask);

// Whether the blank-separated mask list excludes the name: every matching
// mask decides anew, a plain mask for "excluded", a "!" mask for "not
// excluded"; the last matching one wins. No match: not excluded.
bool is_excluded(std::string_view name, std::string_view mask_list);

// The mask list held by a path list file: `directory` (may be empty)
// followed by `name`. The file's first 299 bytes, cut at a NUL byte, with
// every CR, LF and ',' turned into a blank; empty when it cannot be read.
std::string read_list_file(platform::Disk& disk, const std::string& directory,
                           const std::string& name);

}  // namespace krov
