/*
 * Turns traffic and loop events into fixed-size little-endian byte records and appends them to
 * their statistics files. record_traffic and record_loop fill a TrafficRecord or LoopRecord, stamp
 * it with today's local date, and encode it. Both record kinds share a 14-byte head of address and
 * date; names and texts then go at fixed offsets in a zero-filled array. append_record is the
 * single path to disk for both, and it logs and reports any failure.
 */
#include "tic/statistics.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/file.h"

namespace krov {

namespace {

// Keeps the low 16 bits, low byte first: 0x1234 gives 34 12, and -1 gives FF FF.
void put16(std::uint8_t* at, std::int64_t value) {
  auto v = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Four bytes, least significant first.
void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// At most width characters; the buffer is zero-filled, so a zero byte
// always follows.
void put_text(std::uint8_t* at, std::string_view text, std::size_t width) {
  std::size_t n = std::min(text.size(), width);
  std::memcpy(at, text.data(), n);
}

// Lays out the shared 14-byte head: zone, net, node and point, then day, month and year, two bytes
// each.
void put_address_and_date(std::uint8_t* at, const Address& a, const RecordDate& d) {
  put16(at + 0, a.zone);
  put16(at + 2, a.net);
  put16(at + 4, a.node);
  put16(at + 6, a.point);
  put16(at + 8, d.day);
  put16(at + 10, d.month);
  put16(at + 12, d.year);
}

RecordDate today(platform::Clock& clock) {
  platform::LocalTime now = platform::local_time(clock.now_seconds());
  return RecordDate{now.day, now.month, now.year};
}

StatsWrite append_record(RunState& run, const char* name, const std::uint8_t* data,
                         std::size_t size) {
  // The file name is joined to program_dir as it stands, with no separator added.
  std::string path = run.files.program_dir + name;
  platform::File file;
  // update_or_create lets the first record create the file; after that, records go onto its end.
  if (!file.open(run.disk, path, platform::OpenMode::update_or_create, platform::Share::deny_none)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return StatsWrite::not_recorded;
  }
  std::int64_t end = file.size();
  // A negative size means the length could not be read; writing at the old end keeps earlier
  // records intact.
  if (end < 0 || !file.seek(end) || !file.write(data, size)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return StatsWrite::not_recorded;
  }
  return StatsWrite::recorded;
}

}  // namespace

std::array<std::uint8_t, TrafficRecord::size> encode_traffic_record(const TrafficRecord& r) {
  // Zero-filled, so unused text bytes and each text's terminating zero need no separate write.
  std::array<std::uint8_t, TrafficRecord::size> bytes{};
  put_address_and_date(bytes.data(), r.address, r.date);
  put32(bytes.data() + 14, r.file_size);
  put32(bytes.data() + 18, r.crc);
  // Name in bytes 22-40 with a zero at 41, area in bytes 42-80 with a zero at 81, for 82 bytes in
  // all.
  put_text(bytes.data() + 22, r.file_name, TrafficRecord::file_name_width);
  put_text(bytes.data() + 42, r.area, TrafficRecord::area_width);
  return bytes;
}

std::array<std::uint8_t, LoopRecord::size> encode_loop_record(const LoopRecord& r) {
  std::array<std::uint8_t, LoopRecord::size> bytes{};
  put_address_and_date(bytes.data(), r.address, r.date);
  // Name in bytes 14-32, area in bytes 34-72, and the CRC in bytes 74-77 fill the 78 bytes.
  put_text(bytes.data() + 14, r.file_name, LoopRecord::file_name_width);
  put_text(bytes.data() + 34, r.area, LoopRecord::area_width);
  put32(bytes.data() + 74, r.crc);
  return bytes;
}

StatsWrite record_traffic(RunState& run, const Address& address, std::string_view file_name,
                          std::string_view area_tag, std::uint64_t file_size, std::uint32_t crc) {
  TrafficRecord record;
  record.address = address;
  record.date = today(run.clock);
  // A size of 5,000,000,000 is stored as 4,294,967,295.
  record.file_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(file_size, 0xFFFFFFFFu));
  record.crc = crc;
  record.file_name = file_name;
  record.area = area_tag;
  auto bytes = encode_traffic_record(record);
  return append_record(run, "K-ROV.STA", bytes.data(), bytes.size());
}

StatsWrite record_loop(RunState& run, LoopDirection direction, const Address& address,
                       std::string_view file_name, std::string_view area_tag, std::uint32_t crc) {
  // Checked before the clock, the log or the file is touched, so this case leaves no trace.
  if (file_name.empty() || area_tag.empty()) return StatsWrite::recorded;
  LoopRecord record;
  record.address = address;
  record.file_name = file_name;
  record.area = area_tag;
  record.crc = crc;
  const char* name = "KROVLOOP.OUT";
  if (direction == LoopDirection::incoming) {
    name = "KROVLOOP.IN";
    run.log.message(" \x10 K-Rov Loop Stat: Node %d:%d/%d.%d got file %s (area %s)\n",
                    address.zone, address.net, address.node, address.point,
                    record.file_name.c_str(), record.area.c_str());
  }
  record.date = today(run.clock);
  auto bytes = encode_loop_record(record);
  return append_record(run, name, bytes.data(), bytes.size());
}

}  // namespace krov
