#include "outbound/delayed.h"

#include <algorithm>
#include <cstring>

#include "core/option_flags.h"
#include "core/run_stop.h"
#include "core/temp_name.h"
#include "platform/file.h"
#include "outbound/bso.h"
#include "outbound/file_box.h"
#include "platform/disk.h"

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
  if (!file.open(disk, path, platform::OpenMode::read, platform::Share::deny_write))
    return std::nullopt;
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

// One TOBESENT.$$$ line; a box directory that cannot be made ends the run.
bool add_tobesent_line(RunState& run, const Address& a, bool hold, bool delete_mark,
                       const std::string& path) {
  const int result = tobesent_add(run, a, hold, delete_mark, path);
  if (result == box_dir_failed) stop_run(box_dir_exit_status);
  return result == 0;
}

// The lines the toss would have written. False when one of them could not
// be written; the lines already written stay (a file listed twice is sent
// twice, which the mailer copes with; a file never listed is lost).
bool hand_on(RunState& run, const DelayedRecord& record) {
  const Address& a = record.downlink;
  const bool hold = (record.flags & flag::hold) != 0;
  const bool direct = (record.flags & flag::direct) != 0;
  const bool has_tic = !record.tic_path.empty();
  if (record.flags & flag::flow_files) {
    return append_flow_line(run, a, hold, false, direct, record.file_path) == 0 &&
           (!has_tic || append_flow_line(run, a, hold, true, direct, record.tic_path) == 0);
  }
  return add_tobesent_line(run, a, hold, false, record.file_path) &&
         (!has_tic || add_tobesent_line(run, a, hold, true, record.tic_path));
}

// One record file: replayed and deleted, or left for a later run.
void replay_record(RunState& run, const std::string& path) {
  const std::optional<std::string> bytes = read_record_file(run.disk, path);
  if (!bytes) return;
  std::optional<DelayedRecord> record;
  if (!bytes->empty()) {
    record = read_delayed_record(reinterpret_cast<const unsigned char*>(bytes->data()));
  }
  if (record && (record->flags & flag::always_delay)) return;

  const bool bso = record && (record->flags & flag::flow_files);
  const bool tobesent = record && (record->flags & flag::tobesent);
  if (!record || !is_downlink_address(record->downlink) || !(bso || tobesent)) {
    // Nothing the toss wrote; kept for the operator to look at.
    run.log.message(" ? K-Rov Warning: Damaged delayed record %s left in place\n", path.c_str());
    return;
  }

  const Address& a = record->downlink;
  if ((bso ? bso_busy(run, a) : flagsdir_busy(run, a)) != 0) return;
  const std::string name = base_name(record->file_path);
  if (!hand_on(run, *record)) {
    run.log.message(" ? K-Rov Error: Cannot hand on delayed file %s for %d:%d/%d.%d, kept for the next run\n",
                    name.c_str(), a.zone, a.net, a.node, a.point);
    return;
  }
  run.log.message(" \x10 K-Rov: temporary delayed file %s proceed for %d:%d/%d.%d\n", name.c_str(),
                  a.zone, a.net, a.node, a.point);
  if (!run.disk.remove_file(path)) {
    run.log.message(" ? K-Rov Error: Cannot delete file %s\n", path.c_str());
  }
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

int delay_file(RunState& run, const Address& downlink, std::uint32_t flags,
               const std::string& file_path, const std::string& tic_path) {
  run.log.message(" ? K-Rov Warning: Temporary keeping file %s for %d:%d/%d.%d\n",
                  base_name(file_path).c_str(), downlink.zone, downlink.net, downlink.node,
                  downlink.point);
  const DelayedRecord record{downlink, flags, file_path, tic_path};
  // A cut path would name another file.
  if (!record.fits()) {
    run.log.message(" ? K-Rov Error: Cannot keep file %s back: path too long\n", file_path.c_str());
    return -1;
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
    return -1;
  }
  if (!file.write(bytes, sizeof bytes)) {
    // A piece of a record would be replayed as damaged forever.
    file.close();
    static_cast<void>(run.disk.remove_file(path));  // cleanup; the failure is the result
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return -1;
  }
  return 0;
}

int replay_delayed(RunState& run) {
  for (const platform::DirEntry& entry : run.disk.list_dir(run.settings.DELAYED, "*.TMP")) {
    replay_record(run, run.settings.DELAYED + entry.name);
  }
  return 0;
}

}  // namespace krov
