#include "outbound/toss.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "areas/file_index.h"
#include "core/ascii_case.h"
#include "core/crc32.h"
#include "core/option_flags.h"
#include "outbound/area_walk.h"
#include "outbound/hatch.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "tic/passthrough.h"
#include "tic/seenby.h"
#include "tic/statistics.h"
#include "tic/tic_reader.h"

namespace krov {
namespace {


class Toss {
 public:
  Toss(RunState& run, TossKeyboard& keyboard, TicRecord& record, DeliveryCounters& counters)
      : run_(run), keyboard_(keyboard), record_(record), counters_(counters) {}

  void handle(const AreaFile& file);

 private:
  // Whether the file goes with a TIC: the kept one read, or one hatched.
  // Nothing when the file is to stay as it is.
  std::optional<bool> take_tic(const AreaFile& file, const IndexLookup& found,
                               std::uint32_t area_flags, std::string& kept_tic);
  void update_index(const AreaFile& file, bool had_record, std::uint32_t crc);

  RunState& run_;
  TossKeyboard& keyboard_;
  TicRecord& record_;
  DeliveryCounters& counters_;
  SeenByTables tables_;
  // Name keys of the files forwarded in this toss. A file met again (two
  // masks or two areas over one directory) is not sent a second time,
  // also when its record was appended and the held index cannot show it.
  std::unordered_set<std::uint32_t> forwarded_;
};

void Toss::handle(const AreaFile& file) {
  const AreaEntry& area = file.area;
  const std::uint32_t key = index_name_key(file.path);
  if (forwarded_.count(key)) return;

  IndexLookup found;
  const bool had_record = index_lookup(run_.file_index, file.path, found) == 0;
  const std::uint32_t area_flags = area_flag_set(area);
  if (!had_record && !(area_flags & flag::hatch_untic)) return;
  const platform::DosDateTime stamp = platform::to_dos_time(file.info.mtime);
  if (stamp.date == found.file_date && stamp.time == found.file_time) return;

  run_.log.debug("----------------- Processing file %s ----------------\n", file.name.c_str());
  std::string kept_tic;
  const std::optional<bool> has_tic = take_tic(file, found, area_flags, kept_tic);
  if (!has_tic) return;
  // Only for a file that goes: one left waiting would be read again by
  // every toss.
  const std::uint32_t crc =
      (area_flags & (flag::crc | flag::content_crc)) ? crc32_file(run_.disk, file.path) : 0;

  run_.log.debug_stdout("Making seenbys.. ");
  build_seenby(tables_, *has_tic ? &record_.seen_by : nullptr, area.Downlinks,
               *has_tic ? std::optional<std::string_view>(record_.origin) : std::nullopt,
               (area_flags & flag::seenby_4d) != 0, area.AKA, run_.own.main, run_.log);
  run_.log.debug_stdout("done\n");

  forwarded_.insert(key);

  const ForwardedFile forwarded{file.path, file.name, file.info.size, crc, *has_tic};
  std::uint32_t flags = area_flags;
  for (const Address& downlink : tables_.downlinks) {
    if (downlink.zone == 0) continue;
    deliver_to_downlink(run_, downlink, forwarded, record_, tables_.seen_by, area, counters_,
                        flags);
  }
  update_index(file, had_record, *has_tic ? record_.crc : crc);
  // Only now that every downlink has the file and the index says so: a run
  // that dies before sends the file again rather than never.
  if (!kept_tic.empty()) {
    run_.log.debug("Erasing old tic %s\n", kept_tic.c_str());
    static_cast<void>(run_.disk.remove_file(kept_tic));  // a kept TIC left behind is only a spare
  }
  if (*has_tic && (flags & flag::passthrough)) passthrough_add(run_, area_tag(area), file.path);
}

std::optional<bool> Toss::take_tic(const AreaFile& file, const IndexLookup& found,
                                   std::uint32_t area_flags, std::string& kept_tic) {
  const AreaEntry& area = file.area;
  const std::string tag = area_tag(area);
  if (tag.empty()) {
    // Such an area's files travel alone; nothing is known about them.
    record_.clear();
    return false;
  }
  if (read_tic(run_.disk, found.saved_tic, record_, run_.own, run_.log) == 0) {
    // A TIC of another area stays where it is, and its file waits.
    if (!equals_ignoring_case(record_.area, tag)) return std::nullopt;
    kept_tic = found.saved_tic;
    return true;
  }
  if (!(area_flags & flag::hatch_untic)) return std::nullopt;
  hatch_file(run_, keyboard_, file, file_list_of(run_, file), PutPresets{}, record_);
  record_traffic(run_, area.AKA, record_.file_name, record_.area, file.info.size, record_.crc);
  return true;
}

// The file is forwarded in its present state: its record holds that state
// and no kept TIC.
void Toss::update_index(const AreaFile& file, bool had_record, std::uint32_t crc) {
  platform::DosDateTime stamp = platform::to_dos_time(file.info.mtime);
  if (const std::optional<platform::FileInfo> now = run_.disk.stat_path(file.path)) {
    stamp = platform::to_dos_time(now->mtime);
  }
  FileIndex& index = run_.file_index;
  if (had_record) {
    IndexLookup found;
    index_lookup(index, file.path, found);
  }
  index_update(index, run_.log, file.path, "", stamp.date, stamp.time, !had_record, crc);
}

void log_count(RunState& run, std::uint32_t count, const char* what) {
  if (count != 0) {
    run.log.message(" \x04 K-Rov Toss: %lu %s\n", static_cast<unsigned long>(count), what);
  }
}

void log_tic_count(RunState& run, std::uint32_t count, const char* what) {
  if (count != 0) {
    run.log.message(" \x04 K-Rov Toss: %lu %s %s\n", static_cast<unsigned long>(count),
                    run.settings.TICExtension.c_str(), what);
  }
}

}  // namespace

void log_toss_summary(RunState& run, const DeliveryCounters& c) {
  if (c.file_messages || c.file_box_copies || c.file_flow_lines || c.delayed ||
      c.file_tobesent_lines) {
    run.log.message("\n");
  }
  log_count(run, c.file_messages, "F/A message(s) created.");
  log_count(run, c.file_box_copies, "file(s) copied to FileBoxes.");
  log_count(run, c.file_flow_lines, "file(s) appended to Bink outbound .?lo files.");
  log_count(run, c.delayed, "file(s) temporary delayed");
  log_count(run, c.file_tobesent_lines, "file(s) added to TOBESENT.$$$ files");
  log_tic_count(run, c.tic_messages, "attached message(s) created.");
  log_tic_count(run, c.tic_box_moves, "file(s) moved to FileBoxes.");
  log_tic_count(run, c.tic_flow_lines, "file(s) appended to Bink outbound .?lo files.");
  log_tic_count(run, c.tic_tobesent_lines, "file(s) added to TOBESENT.$$$ files");
}

int toss(RunState& run) {
  TossKeyboard keyboard(run.log, run.clock, run.settings.WaitPrompt);
  DeliveryCounters counters;
  return toss(run, keyboard, counters);
}

int toss(RunState& run, TossKeyboard& keyboard, DeliveryCounters& counters) {
  const std::unique_ptr<TicRecord> record = new_working_tic_record(run.log);
  if (!record) return -1;
  counters = DeliveryCounters{};
  Toss toss(run, keyboard, *record, counters);
  walk_area_files(run, keyboard, WalkScope{},
                  [&toss](const AreaFile& file) { toss.handle(file); });
  log_toss_summary(run, counters);
  return 0;
}

}  // namespace krov
