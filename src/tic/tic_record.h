#pragma once
// The in-memory TIC: what a TIC file says about the file it travels with.
// One record is reused for every TIC of a run; clear() keeps the strings'
// capacity so that reuse does not reallocate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "areas/area_entry.h"
#include "core/address.h"
#include "core/log.h"

namespace krov {

struct TicRecord {
  // Widths of the text fields. The setters cut longer values here, so a
  // record always fits the fixed-width fields of the formats it is written
  // into; assign the fields through the setters.
  static constexpr std::size_t file_name_width = 39;
  static constexpr std::size_t description_width = 249;
  static constexpr std::size_t area_width = 79;
  static constexpr std::size_t magic_width = 79;
  static constexpr std::size_t origin_width = 79;
  static constexpr std::size_t from_width = 79;
  static constexpr std::size_t path_width = 2045;
  static constexpr std::size_t password_width = 29;
  static constexpr std::size_t replaces_width = 39;
  // A Path line is taken only while the path text and its value together
  // stay below this; the six characters "Path " and "\n" keep the text
  // within path_width.
  static constexpr std::size_t path_fill_limit = 2040;

  std::string file_name;    // upper case
  std::string description;
  std::string area;         // as written; looked up case-blind
  std::string magic;
  std::uint32_t crc = 0;    // 0: none
  std::string origin;       // address text as written
  std::string from;         // address text as written
  std::string path;         // "Path <value>\n" per accepted line
  std::string password;
  std::string replaces;     // a file name or mask
  Address to;               // zone 0: no destination
  Address receipt;          // zone 0: no receipt asked for
  // The file's length as the sender gives it (a "Size" line); nothing when
  // the TIC has none or it is not a number. Tells a file still arriving.
  std::optional<std::uint64_t> size;
  std::string seen_by;      // values, each followed by one blank; unbounded

  // Empties every field, the SEEN-BY text included.
  void clear();

  void set_file_name(std::string_view value);  // letters a-z upper-cased
  void set_description(std::string_view value);
  void set_area(std::string_view value);
  void set_magic(std::string_view value);
  void set_origin(std::string_view value);
  void set_from(std::string_view value);
  void set_password(std::string_view value);
  void set_replaces(std::string_view value);

  // Appends "Path <value>\n" when it fits (see path_fill_limit); false when
  // the line was dropped.
  bool append_path_line(std::string_view value);
  // Appends the value and one blank.
  void append_seen_by(std::string_view value);
};

// A fresh record for a file that leaves an area without a received TIC:
// the file name (upper-cased, cut at its width), the area's tag, and the
// area's AKA as origin ("z:n/f", or "z:n/f.p" when the point is not 0).
// Everything else is empty.
void init_tic_record(TicRecord& record, std::string_view file_name, const AreaEntry& area);

// The working record of a scan or a toss, with room for an 8192-byte
// SEEN-BY; nothing when memory runs out (logged).
std::unique_ptr<TicRecord> new_working_tic_record(Log& log);

}  // namespace krov
