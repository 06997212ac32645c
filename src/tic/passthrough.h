#pragma once
// Passthrough areas: the node only relays their files. Every handled file
// is recorded in PASSTH.BIN in the program directory; the -Pass run later
// deletes each recorded file for which no TIC waits in OutBOUND any more,
// that is, once the mailer has sent every TIC written for it.

#include <cstddef>
#include <string>
#include <string_view>

#include "areas/run_state.h"

namespace krov {

// One record of PASSTH.BIN: 120 bytes, no header.
//
//   offset 0   80 bytes  full path of the file, NUL-terminated, rest zero
//   offset 80  40 bytes  area tag, NUL-terminated, rest zero
inline constexpr std::size_t kPassthroughRecordSize = 120;

struct PassthroughRecord {
  static constexpr std::size_t path_field = 80;  // so at most 79 characters
  static constexpr std::size_t tag_field = 40;   // so at most 39 characters

  std::string path;
  std::string tag;

  // Whether both texts fit their fields whole.
  bool fits() const { return path.size() < path_field && tag.size() < tag_field; }
  bool operator==(const PassthroughRecord&) const = default;
};

// `bytes` points at kPassthroughRecordSize bytes. Each field is read up to
// its first NUL; its last byte counts as NUL whatever it holds.
PassthroughRecord read_passthrough_record(const unsigned char* bytes);
// Zeroes the fields, then writes the texts into them, cut to fit.
void write_passthrough_record(const PassthroughRecord& record, unsigned char* bytes);

// PASSTH.BIN and the file that replaces it during the clean-up.
std::string passthrough_file(const RunState& run);
std::string passthrough_new_file(const RunState& run);

// Whether passthrough_add wrote its record; not_added is logged.
enum class [[nodiscard]] PassthroughAdd { added, not_added };

// What the -Pass clean-up did.
enum class [[nodiscard]] PassthroughClean {
  cleaned,
  // memory ran out (logged) or a TIC in OutBOUND cannot be read (not
  // logged); nothing is deleted
  stopped,
  // PASSTH.BIN cannot be opened (not logged: there is nothing to clean),
  // or its replacement cannot be created or written whole (logged);
  // PASSTH.BIN is left as it was
  list_kept,
};

// Appends a record for the file at `file_path` of the area `area_tag`. A
// path or tag too long for its field is refused rather than cut: a cut
// path could name another file, and a cut tag would no longer match the
// file's TICs, so the file would be deleted before it was sent.
PassthroughAdd passthrough_add(RunState& run, std::string_view area_tag,
                               std::string_view file_path);

// The -Pass clean-up. Keeps the records whose file still has a TIC in
// OutBOUND (same file name and area, letter case aside) and deletes the
// files of all others, dropping their entries from the file list of their
// directory when file lists are in use.
PassthroughClean passthrough_clean(RunState& run);

}  // namespace krov
