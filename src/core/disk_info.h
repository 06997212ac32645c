#pragma once
// What a file system offers: free space and long-name support.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/disk.h"

namespace krov {

// free_space gives this (2^28 - 1) when the space is too large to count
// (4 GiB or more) or cannot be known.
inline constexpr std::uint32_t kFreeSpaceCap = 268435455;

// Free bytes on the file system that holds `path`. The path need not
// exist yet: its nearest existing parent decides, as the drive would.
// Callers compare the result with sizes as unsigned numbers.
[[nodiscard]] std::uint32_t free_space(platform::Disk& disk, const std::string& path);

// Whether free_space(path) is smaller than `size`. The cap counts as room
// enough: it stands for 4 GiB and more, and taken as a size it would keep
// every file beyond 256 MiB out for ever.
[[nodiscard]] bool lacks_space_for(platform::Disk& disk, const std::string& path,
                                   std::uint64_t size);

// The cap rule alone: free bytes as the file system reports them, or
// nothing when it cannot tell.
[[nodiscard]] std::uint32_t capped_free_space(std::optional<std::uint64_t> free_bytes);

// Whether `directory` keeps names longer than 8.3, tested with a probe
// file "$$$$$$$$X.TMP" that is deleted again. False for an empty name and
// for a directory where the probe cannot be created.
[[nodiscard]] bool long_names_supported(platform::Disk& disk, const std::string& directory);

}  // namespace krov
