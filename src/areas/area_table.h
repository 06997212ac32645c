#pragma once
// The in-memory area table: the entries of K-ROV.TBL in file order and the
// comment lines before the first of them.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_entry.h"
#include "core/address.h"

namespace platform {
class Disk;
class File;
}

namespace krov {

struct AreaTable {
  // The largest number of areas K-Rov handles.
  static constexpr std::size_t capacity = 2048;

  // Room for every entry is reserved up front, so pointers to entries stay
  // valid while areas are added.
  AreaTable() { entries.reserve(capacity); }

  // Comment lines before the first entry, verbatim (CR LF, ';', text each).
  std::string header_text;
  // At most `capacity` entries. The entries in use (with a Path) form a run
  // at the start; walks over the areas use in_use().
  std::vector<AreaEntry> entries;

  // The leading run of entries that have a Path.
  std::span<AreaEntry> in_use();
  std::span<const AreaEntry> in_use() const;

  // The first entry without a Path, cleared, or a new one when every
  // present entry is in use; nullptr when the table is at its capacity.
  // The caller fills it.
  AreaEntry* free_entry();
};

// Reading K-ROV.TBL. The reader accepts any letter case, synonyms, free
// layout and comments; it completes link lists from the entry's AKA.

// Whether a Path value names an existing directory (it then gets "/*.*").
using DirectoryTest = std::function<bool(const std::string& path)>;

// What read_area_table did; nothing is logged, the caller says what the
// run does about it.
enum class [[nodiscard]] TableRead {
  read,              // the whole text was read
  too_many_entries,  // an entry past the capacity would start; reading stopped
  cannot_read,       // the file could not be read
};

// Fills `table` (emptied first) from the bytes of a table file.
TableRead read_area_table(std::string_view text, AreaTable& table, const Address& main_address,
                          const DirectoryTest& is_directory);
// The same from the rest of an open file, directories tested on disk.
TableRead read_area_table(platform::Disk& disk, platform::File& file, AreaTable& table,
                          const Address& main_address);

// Writing K-ROV.TBL in the standard layout. Writing normalises the link
// lists and upper-cases Flags in memory as well.

// Takes one banner, line or text; false when it was not written whole.
using TableSink = std::function<bool(std::string_view bytes)>;

// True when every write was complete; stops at the first one that is not.
bool write_area_table(AreaTable& table, const TableSink& write);
bool write_area_table(AreaTable& table, platform::File& out);
// The whole table file as bytes.
std::string write_area_table(AreaTable& table);

}  // namespace krov
