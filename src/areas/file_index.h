#pragma once
// The file index K-ROV.BIN: one record per file of every area that has
// downlinks. The scan recognises dupes and remembers each file's saved TIC
// by it; the toss, the put and the rebuild look records up and refresh them.
//
// The whole file is held in memory as a table in file order. Lookups go
// through a hash from name key to the first record of that key, so they
// find what a scan of the table from its start would find. Records appended
// to the file are not in the table until the next load_index.
//
// K-ROV.BIN stays open for the whole run, denying other writers. That open
// is the run lock: a second run on the same node cannot take it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "areas/index_record.h"
#include "platform/file.h"

namespace krov {

class Log;
struct ProgramFiles;

// CRC-32 of the path upper-cased (ASCII letters), without its final
// complement: names that differ only in letter case share a key.
std::uint32_t index_name_key(std::string_view path);

// Saved TIC files are named dir + "%08lX" of the record's TIC number +
// extension.
struct SavedTicNaming {
  std::string dir;                // the TICS directory, ending in '/'
  std::string extension = ".TIC"; // the TICExtension setting
};

// The result of opening the index at start-up. Every result but `ok` stops
// the run with exit status 1 before anything is changed; the driver logs:
//   needs_rebuild " ? K-Rov Warning: Indexing areas is needed. Please run first: k-rov -index\n"
//   in_use        " ? K-Rov Error: K-rov.bin is in use by another K-Rov run.\n"
//   cannot_open   " ? K-Rov Error: Cannot open file %s\n" (the K-ROV.BIN path)
enum class IndexOpen {
  ok,
  needs_rebuild,  // K-ROV.$BL exists, or K-ROV.BIN is not a multiple of 16
  in_use,         // another process holds K-ROV.BIN
  cannot_open,    // K-ROV.BIN can neither be opened nor created
};

// What load_index did. Only `out_of_memory` is logged (by load_index).
enum class [[nodiscard]] IndexLoad {
  loaded,         // the table holds K-ROV.BIN (possibly nothing)
  not_open,       // K-ROV.BIN is not open; no table is held
  out_of_memory,  // the table could not be had; the run cannot go on
};

// Whether a write to K-ROV.BIN went through. A failed write has been logged
// by the operation that met it.
enum class [[nodiscard]] IndexWrite { written, failed };

// Whether index_lookup found a record of the path.
enum class [[nodiscard]] IndexFind { found, not_found };

// What a successful index_lookup found.
struct IndexLookup {
  std::string saved_tic;  // the saved TIC's path; empty when the record has none
  std::uint16_t file_date = 0;
  std::uint16_t file_time = 0;
  std::uint32_t content_crc = 0;
};

class FileIndex {
 public:
  bool is_open() const { return bin_.is_open(); }
  // The table loaded by the last load_index, in file order (empty when none).
  const std::vector<IndexRecord>& records() const { return records_; }

 private:
  friend IndexOpen open_index(FileIndex&, platform::Disk&, const ProgramFiles&, bool,
                              SavedTicNaming);
  friend IndexLoad load_index(FileIndex&, Log&);
  friend IndexWrite save_index(FileIndex&, Log&);
  friend IndexWrite close_index(FileIndex&, Log&);
  friend IndexWrite truncate_index(FileIndex&, Log&);
  friend IndexWrite rewrite_index(FileIndex&, Log&, const std::vector<IndexRecord>&);
  friend IndexFind index_lookup(FileIndex&, std::string_view, IndexLookup&);
  friend IndexWrite index_update(FileIndex&, Log&, std::string_view, std::string_view,
                                 std::uint16_t, std::uint16_t, bool, std::uint32_t);

  void read_table(std::size_t count);
  void release_table();
  void replace_record(std::size_t position, const IndexRecord& record);
  bool report_write(bool written, Log& log);

  platform::File bin_;
  std::string bin_path_;
  SavedTicNaming tics_;
  std::vector<IndexRecord> records_;
  // Name key -> position of the first record with that key.
  std::unordered_map<std::uint32_t, std::size_t> first_of_key_;
  // The record the last lookup found; meaningful until the next load.
  std::optional<std::size_t> last_found_;
  // A failed write is logged once until a write succeeds again, so a full
  // disk during a rebuild gives one line, not one per file.
  bool write_failure_reported_ = false;
};

// Start-up. `rebuilding`: the run includes -Index, which cures what
// needs_rebuild reports. Order: K-ROV.$BL, then opening K-ROV.BIN (created
// empty when missing), then its length. On any result but ok the index is
// left closed.
IndexOpen open_index(FileIndex& index, platform::Disk& disk, const ProgramFiles& files,
                     bool rebuilding, SavedTicNaming tics);

// (Re)loads the table from K-ROV.BIN: a held table is written back first.
// With debug output, logs " Allocated %ld entries.\n". out_of_memory
// (logged) tells the caller to end the run with status 2.
IndexLoad load_index(FileIndex& index, Log& log);

// Writes the held table over the start of K-ROV.BIN. Records appended since
// the load lie beyond it and stay. written when there was nothing to write.
IndexWrite save_index(FileIndex& index, Log& log);

// Shut-down: save_index, then close K-ROV.BIN and release the table.
IndexWrite close_index(FileIndex& index, Log& log);

// For the rebuild: empties K-ROV.BIN and releases any held table (it would
// otherwise be written back over the new records). failed, unlogged, when
// the index is not open.
IndexWrite truncate_index(FileIndex& index, Log& log);

// For the rebuild: K-ROV.BIN becomes exactly `records`, written in large
// pieces; any held table is released. A failed write may leave part of the
// records in the file.
IndexWrite rewrite_index(FileIndex& index, Log& log, const std::vector<IndexRecord>& records);

// Finds the first record of the path's name key in the held table: found
// with `found` filled, or not_found with `found` cleared. Either way the
// result is remembered for the next in-place index_update.
IndexFind index_lookup(FileIndex& index, std::string_view path, IndexLookup& found);

// Builds a record from the path's name key, the TIC number that the last
// component of `saved_tic` starts with in hexadecimal (0 when `saved_tic` is
// empty or does not start so), the date, time and content CRC.
// append: the record goes to the end of K-ROV.BIN; the table is unchanged.
// Otherwise it replaces the record the last lookup found, in the table and
// in K-ROV.BIN at once; nothing happens (written) when that lookup found
// none. failed when writing to K-ROV.BIN failed (a replaced record stays
// replaced in the table), or, unlogged, when an append finds the index
// not open.
IndexWrite index_update(FileIndex& index, Log& log, std::string_view path,
                        std::string_view saved_tic, std::uint16_t file_date,
                        std::uint16_t file_time, bool append, std::uint32_t content_crc);

}  // namespace krov
