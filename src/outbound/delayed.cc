#include "outbound/delayed.h"

#include <algorithm>
#include <cstring>

#include <vector>

#include "areas/area_lookup.h"
#include "areas/file_index.h"
#include "core/ascii_case.h"
#include "core/crc32.h"
#include "core/dir_utils.h"
#include "core/option_flags.h"
#include "core/temp_name.h"
#include "outbound/area_walk.h"
#include "outbound/bso.h"
#include "outbound/file_box.h"
#include "outbound/handover.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "tic/seenby.h"
#include "tic/tic_reader.h"
#include "tic/tic_writer.h"

namespace krov {
namespace {

constexpr std::size_t kFileField = 12;
constexpr std::size_t kTicField = kFileField + DelayedRecord::path_field;

// A name is drawn again while it is taken; this many draws cover every
// name the counter can give.
constexpr int kMaxNameDraws = 65536;

std::int16_t get16(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put16(std::int16_t value, unsigned char* p) {
  const auto bits = static_cast<std::uint16_t>(value);
  p[0] = static_cast<unsigned char>(bits);
  p[1] = static_cast<unsigned char>(bits >> 8);
}

void put32(std::uint32_t value, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The text of a path field; nothing when its terminator is missing or it
// holds a control character.
std::optional<std::string> path_field(const unsigned char* field) {
  const unsigned char* end = field + DelayedRecord::path_field;
  const unsigned char* nul = std::find(field, end, 0);
  if (nul == end) return std::nullopt;
  if (std::any_of(field, nul, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(nul - field));
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool is_downlink_address(const Address& a) {
  return a.zone > 0 && a.net >= 0 && a.node >= 0 && a.point >= 0;
}

// The record file at `path`; nothing when it cannot be opened, and an
// empty buffer when it is shorter than a record.
std::optional<std::string> read_record_file(platform::Disk& disk, const std::string& path) {
  platform::File file;
  if (!file.open(disk, path, platform::OpenMode::read, platform::Share::deny_write)) return std::nullopt;
  std::string bytes(kDelayedRecordSize, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const long n = file.read(bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < bytes.size()) bytes.clear();
  return bytes;
}

// Whether `tic_path` is a kept TIC in TICS rather than a TIC written for
// the downlink: the toss could not write that one, so the replay does.
bool names_kept_tic(const RunState& run, const std::string& tic_path) {
  const std::string& tics = run.settings.TICS;
  return !tic_path.empty() && tic_path.size() > tics.size() &&
         equals_ignoring_case(std::string_view(tic_path).substr(0, tics.size()), tics);
}

// The downlink's TIC written from the kept one, with the SEEN-BY the toss
// would have given it; empty when it cannot be (logged, unless the kept
// TIC is gone).
std::string write_tic_from_kept(RunState& run, const DelayedRecord& record) {
  TicRecord tic;
  if (read_tic(run.disk, record.tic_path, tic, run.own, run.log) != TicRead::read) return {};
  const AreaEntry* area = find_area(run.areas, tic.area);
  if (!area) return {};
  SeenByTables tables;
  const bool four_d = (area_flag_set(*area) & flag::seenby_4d) != 0;
  build_seenby(tables, &tic.seen_by, area->Downlinks, std::optional<std::string_view>(tic.origin),
               four_d, area->AKA, run.own.main, run.log);
  tic.crc = (record.flags & flag::crc) ? crc32_file(run.disk, record.file_path) : 0;
  return write_new_tic(run, run.settings.OutBOUND, run.settings.TICExtension, tic,
                       record.downlink, area->AKA, (record.flags & flag::seenby_4d) != 0,
                       tables.seen_by, replay_route_of(record.flags) == Route::netmail)
      .path;
}

// The origin and body of file-attach messages: those of the TIC's area,
// else the main address and no body.
AttachSource attach_source(RunState& run, const std::string& tic_path) {
  TicRecord tic;
  if (!tic_path.empty() && read_tic(run.disk, tic_path, tic, run.own, run.log) == TicRead::read) {
    if (const AreaEntry* area = find_area(run.areas, tic.area)) {
      return {area->AKA, area->Template.value_or("")};
    }
  }
  return {run.own.main, ""};
}

// The kept TICs named by the records still in DELAYED.
std::vector<std::string> kept_tics_named(RunState& run) {
  std::vector<std::string> named;
  for (const platform::DirEntry& entry : run.disk.list_dir(run.settings.DELAYED, "*.TMP")) {
    const std::optional<std::string> bytes = read_record_file(run.disk, run.settings.DELAYED + entry.name);
    if (!bytes || bytes->empty()) continue;
    const std::optional<DelayedRecord> record =
        read_delayed_record(reinterpret_cast<const unsigned char*>(bytes->data()));
    if (record && names_kept_tic(run, record->tic_path)) named.push_back(record->tic_path);
  }
  return named;
}

// Deletes the kept TICs that replayed records used, once neither another
// record nor the index names them.
void release_kept_tics(RunState& run, const std::vector<DelayedRecord>& used) {
  if (used.empty()) return;
  const std::vector<std::string> named = kept_tics_named(run);
  for (const DelayedRecord& record : used) {
    const auto same = [&](const std::string& tic) {
      return equals_ignoring_case(tic, record.tic_path);
    };
    if (std::any_of(named.begin(), named.end(), same)) continue;
    IndexLookup found;
    if (index_lookup(run.file_index, record.file_path, found) == IndexFind::found &&
        same(found.saved_tic)) {
      continue;
    }
    // One left is only a spare.
    static_cast<void>(run.disk.remove_file(record.tic_path));
  }
}

void log_kept(RunState& run, const std::string& name, const Address& a) {
  run.log.message(
      " ? K-Rov Error: Cannot hand on delayed file %s for %d:%d/%d.%d, kept for the next run\n",
      name.c_str(), a.zone, a.net, a.node, a.point);
}

// What one replay handed over: the record files to delete once it is on
// the disk, and the records that a kept TIC stood for.
struct Replayed {
  std::vector<std::string> record_files;
  std::vector<DelayedRecord> used_kept;
};

// One record file: replayed, or left for a later run.
void replay_record(RunState& run, const std::string& path, Replayed& replayed) {
  const std::optional<std::string> bytes = read_record_file(run.disk, path);
  if (!bytes) return;
  std::optional<DelayedRecord> record;
  if (!bytes->empty()) {
    record = read_delayed_record(reinterpret_cast<const unsigned char*>(bytes->data()));
  }
  if (record && (record->flags & flag::always_delay)) return;
  if (!record || !is_downlink_address(record->downlink)) {
    // Nothing the toss wrote; kept for the operator to look at.
    run.log.message(" ? K-Rov Warning: Damaged delayed record %s left in place\n", path.c_str());
    return;
  }

  const Address& a = record->downlink;
  const std::string name = base_name(record->file_path);
  HandOver hand_over(run, a, record->flags, replay_route_of(record->flags));
  const std::optional<platform::FileInfo> file = run.disk.stat_path(record->file_path);
  const HandOver::State state = hand_over.open(file ? file->size : 0);
  if (state == HandOver::State::busy) return;
  if (state == HandOver::State::failed) {
    log_kept(run, name, a);
    return;
  }
  const bool from_kept = names_kept_tic(run, record->tic_path);
  const std::string tic_path = from_kept ? write_tic_from_kept(run, *record) : record->tic_path;
  DeliveryCounters counters;  // the replay keeps no count
  if ((from_kept && tic_path.empty()) ||
      !hand_over.hand(record->file_path, tic_path, attach_source(run, tic_path), counters)) {
    // The TIC written from the kept one is made again next time.
    if (from_kept && !tic_path.empty()) static_cast<void>(run.disk.remove_file(tic_path));
    log_kept(run, name, a);
    return;
  }
  run.log.message(" \x10 K-Rov: temporary delayed file %s proceed for %d:%d/%d.%d\n", name.c_str(),
                  a.zone, a.net, a.node, a.point);
  replayed.record_files.push_back(path);
  if (from_kept) replayed.used_kept.push_back(*record);
}

}  // namespace

std::optional<DelayedRecord> read_delayed_record(const unsigned char* bytes) {
  DelayedRecord record;
  record.downlink = Address{get16(bytes), get16(bytes + 2), get16(bytes + 4), get16(bytes + 6)};
  record.flags = get32(bytes + 8);
  std::optional<std::string> file_path = path_field(bytes + kFileField);
  std::optional<std::string> tic_path = path_field(bytes + kTicField);
  if (!file_path || file_path->empty() || !tic_path) return std::nullopt;
  record.file_path = std::move(*file_path);
  record.tic_path = std::move(*tic_path);
  return record;
}

void write_delayed_record(const DelayedRecord& record, unsigned char* bytes) {
  std::memset(bytes, 0, kDelayedRecordSize);
  put16(record.downlink.zone, bytes);
  put16(record.downlink.net, bytes + 2);
  put16(record.downlink.node, bytes + 4);
  put16(record.downlink.point, bytes + 6);
  put32(record.flags, bytes + 8);
  constexpr std::size_t most = DelayedRecord::path_field - 1;
  std::memcpy(bytes + kFileField, record.file_path.data(), std::min(record.file_path.size(), most));
  std::memcpy(bytes + kTicField, record.tic_path.data(), std::min(record.tic_path.size(), most));
}

DelayResult delay_file(RunState& run, const Address& downlink, std::uint32_t flags,
                       const std::string& file_path, const std::string& tic_path) {
  run.log.message(" ? K-Rov Warning: Temporary keeping file %s for %d:%d/%d.%d\n",
                  base_name(file_path).c_str(), downlink.zone, downlink.net, downlink.node,
                  downlink.point);
  const DelayedRecord record{downlink, flags, file_path, tic_path};
  // A cut path would name another file.
  if (!record.fits()) {
    run.log.message(" ? K-Rov Error: Cannot keep file %s back: path too long\n", file_path.c_str());
    return DelayResult::not_kept;
  }
  unsigned char bytes[kDelayedRecordSize];
  write_delayed_record(record, bytes);

  std::string path;
  int draws = 0;
  do {
    path = run.settings.DELAYED + temp_name(run.temp_names, run.clock, ".TMP");
  } while (run.disk.exists(path) && ++draws < kMaxNameDraws);

  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::create_new, platform::Share::deny_all)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return DelayResult::not_kept;
  }
  if (!file.write(bytes, sizeof bytes)) {
    // A piece of a record would be replayed as damaged forever.
    file.close();
    static_cast<void>(run.disk.remove_file(path));  // cleanup; the failure is logged
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return DelayResult::not_kept;
  }
  return DelayResult::kept;
}

void replay_delayed(RunState& run) {
  clear_outbound_leftovers(run);
  clear_box_leftovers(run);
  clear_unfinished_tics(run.disk, run.settings.OutBOUND);
  Replayed replayed;
  for (const platform::DirEntry& entry : run.disk.list_dir(run.settings.DELAYED, "*.TMP")) {
    replay_record(run, run.settings.DELAYED + entry.name, replayed);
  }
  if (replayed.record_files.empty()) return;
  // What the replay handed over is on the disk before the records and the
  // kept TICs that stand for it go: one sync for them all.
  for (const std::string* dir : {&run.settings.BinkOutBOUND, &run.settings.FileBoxes,
                                 &run.settings.OutBOUND, &run.settings.MAIL_OUT}) {
    // A failed sync is logged; the records go all the same, as before it.
    static_cast<void>(sync_directory(run.disk, run.log, *dir));
  }
  name_box_tics(run);
  for (const std::string& path : replayed.record_files) {
    if (!run.disk.remove_file(path)) {
      run.log.message(" ? K-Rov Error: Cannot delete file %s\n", path.c_str());
    }
  }
  release_kept_tics(run, replayed.used_kept);
}

}  // namespace krov
