#pragma once
// Traffic statistics (K-ROV.STA) and loop statistics (KROVLOOP.IN,
// KROVLOOP.OUT): binary files in the program directory that K-Rov only
// appends to. Numbers are little-endian; texts are NUL-terminated and
// zero-filled to their width.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "areas/run_state.h"
#include "core/address.h"

namespace krov {

struct RecordDate {
  int day = 0;    // 1-31
  int month = 0;  // 1-12
  int year = 0;   // four digits
};

// One file that entered an area: 82 bytes of K-ROV.STA.
struct TrafficRecord {
  static constexpr std::size_t size = 82;
  static constexpr std::size_t file_name_width = 19;
  static constexpr std::size_t area_width = 39;

  Address address;  // where the file came from
  RecordDate date;
  std::uint32_t file_size = 0;
  std::uint32_t crc = 0;
  std::string file_name;  // cut at file_name_width when written
  std::string area;       // cut at area_width when written
};

// One receipt: 78 bytes of KROVLOOP.IN or KROVLOOP.OUT.
struct LoopRecord {
  static constexpr std::size_t size = 78;
  static constexpr std::size_t file_name_width = 19;
  static constexpr std::size_t area_width = 39;

  Address address;  // IN: who sent the receipt; OUT: who asked for it
  RecordDate date;
  std::string file_name;
  std::string area;
  std::uint32_t crc = 0;
};

std::array<std::uint8_t, TrafficRecord::size> encode_traffic_record(const TrafficRecord& r);
std::array<std::uint8_t, LoopRecord::size> encode_loop_record(const LoopRecord& r);

enum class LoopDirection { incoming, outgoing };

// Whether a statistics record was appended; not_recorded (the file could
// not be opened, created or written) is logged.
// Statistics never decide what happens to a file.
enum class [[nodiscard]] StatsWrite { recorded, not_recorded };

// Appends one record for a file that entered an area. A size beyond 32 bits
// is stored as 0xFFFFFFFF.
StatsWrite record_traffic(RunState& run, const Address& address, std::string_view file_name,
                          std::string_view area_tag, std::uint64_t file_size, std::uint32_t crc);

// Appends one receipt record to KROVLOOP.IN (incoming, logged as it is
// recorded) or KROVLOOP.OUT (outgoing). An empty file name or area tag
// records nothing and gives recorded. Otherwise as record_traffic.
StatsWrite record_loop(RunState& run, LoopDirection direction, const Address& address,
                       std::string_view file_name, std::string_view area_tag, std::uint32_t crc);

}  // namespace krov
