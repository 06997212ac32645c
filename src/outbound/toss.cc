#include "outbound/toss.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "areas/file_index.h"
#include "core/ascii_case.h"
#include "core/crc32.h"
#include "core/dir_utils.h"
#include "core/option_flags.h"
#include "outbound/area_walk.h"
#include "outbound/bso.h"
#include "outbound/file_box.h"
#include "outbound/hatch.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "tic/passthrough.h"
#include "tic/seenby.h"
#include "tic/statistics.h"
#include "tic/tic_reader.h"

namespace krov {
namespace {

// Files forwarded between two syncs. One sync stands for all their flow
// lines, box copies, TICs and delayed records, before their index records
// and kept TICs say that they went: a sync per file would make the toss
// many times slower, and a crash costs at most a batch sent again.
constexpr std::size_t kCommitBatch = 500;

// What is left to do for a file once its hand-overs are on the disk.
struct Commit {
  std::string path;
  bool had_record = false;
  std::uint32_t crc = 0;
  std::string kept_tic;      // deleted; empty: none to delete
  std::string passthrough;   // the area tag to record it under; empty: none
};

class Toss {
 public:
  Toss(RunState& run, TossKeyboard& keyboard, TicRecord& record, DeliveryCounters& counters)
      : run_(run), keyboard_(keyboard), record_(record), counters_(counters) {}

  void handle(const AreaFile& file);
  // Syncs what the hand-overs wrote, then records the files as forwarded.
  void commit();

 private:
  // Whether the file goes with a TIC: the kept one read, or one hatched.
  // Nothing when the file is to stay as it is.
  std::optional<bool> take_tic(const AreaFile& file, const IndexLookup& found,
                               std::uint32_t area_flags, std::string& kept_tic);
  void update_index(const Commit& done);

  RunState& run_;
  TossKeyboard& keyboard_;
  TicRecord& record_;
  DeliveryCounters& counters_;
  SeenByTables tables_;
  // Name keys of the files forwarded in this toss. A file met again (two
  // masks or two areas over one directory) is not sent a second time,
  // also when its record was appended and the held index cannot show it.
  std::unordered_set<std::uint32_t> forwarded_;
  std::vector<Commit> pending_;
};

void Toss::handle(const AreaFile& file) {
  const AreaEntry& area = file.area;
  const std::uint32_t key = index_name_key(file.path);
  if (forwarded_.count(key)) return;

  IndexLookup found;
  const bool had_record = index_lookup(run_.file_index, file.path, found) == IndexFind::found;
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

  const ForwardedFile forwarded{file.path, file.name, file.info.size, crc, *has_tic, kept_tic};
  std::uint32_t flags = area_flags;
  bool due = false;
  bool kept_tic_needed = false;
  {
    // One guard in each outbound directory for all of the file's flow lines.
    GuardHold guards(run_.flow_guards, run_.disk);
    for (const Address& downlink : tables_.downlinks) {
      if (downlink.zone == 0) continue;
      const DeliveryResult result = deliver_to_downlink(run_, downlink, forwarded, record_,
                                                        tables_.seen_by, area, counters_, flags);
      due = due || result.due;
      kept_tic_needed = kept_tic_needed || result.needs_kept_tic;
    }
  }
  if (due) {
    // Neither handed over nor kept back for some downlink: the file stays
    // waiting, and the next toss sends it again.
    run_.log.message(" ? K-Rov Error: File %s stays waiting for the next toss\n",
                     file.name.c_str());
    return;
  }
  Commit done{file.path, had_record, *has_tic ? record_.crc : crc, {}, {}};
  // The kept TIC goes only once every downlink has the file, or a delayed
  // record that does not need it.
  if (!kept_tic_needed) done.kept_tic = kept_tic;
  if (*has_tic && (flags & flag::passthrough)) done.passthrough = area_tag(area);
  pending_.push_back(std::move(done));
  if (pending_.size() >= kCommitBatch) commit();
}

void Toss::commit() {
  // A file still waiting for some downlink may have reached a box.
  if (pending_.empty() && run_.box_tics_to_name.empty()) return;
  const Settings& s = run_.settings;
  for (const std::string* dir :
       {&s.BinkOutBOUND, &s.FileBoxes, &s.OutBOUND, &s.DELAYED, &s.MAIL_OUT}) {
    // A failed sync is logged; the commit goes on, as before the sync.
    static_cast<void>(sync_directory(run_.disk, run_.log, *dir));
  }
  name_box_tics(run_);
  for (const Commit& done : pending_) {
    update_index(done);
    // Only now that every downlink has the file and the index says so: a
    // run that dies before sends the file again rather than never.
    if (!done.kept_tic.empty()) {
      run_.log.debug("Erasing old tic %s\n", done.kept_tic.c_str());
      static_cast<void>(run_.disk.remove_file(done.kept_tic));  // one left is only a spare
    }
    // Not recorded (logged), the file only stays after the -Pass clean-up.
    if (!done.passthrough.empty())
      static_cast<void>(passthrough_add(run_, done.passthrough, done.path));
  }
  pending_.clear();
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
  if (read_tic(run_.disk, found.saved_tic, record_, run_.own, run_.log) == TicRead::read) {
    // A TIC of another area stays where it is, and its file waits.
    if (!equals_ignoring_case(record_.area, tag)) return std::nullopt;
    kept_tic = found.saved_tic;
    return true;
  }
  if (!(area_flags & flag::hatch_untic)) return std::nullopt;
  hatch_file(run_, keyboard_, file, file_list_of(run_, file), PutPresets{}, record_);
  // Statistics decide nothing; a write that failed has been logged.
  static_cast<void>(record_traffic(run_, area.AKA, record_.file_name, record_.area,
                                   file.info.size, record_.crc));
  return true;
}

// The file is forwarded in its present state: its record holds that state
// and no kept TIC.
void Toss::update_index(const Commit& done) {
  const std::optional<platform::FileInfo> now = run_.disk.stat_path(done.path);
  if (!now) return;  // gone meanwhile: nothing to record
  const platform::DosDateTime stamp = platform::to_dos_time(now->mtime);
  FileIndex& index = run_.file_index;
  if (done.had_record) {
    IndexLookup found;
    static_cast<void>(index_lookup(index, done.path, found));  // aims the update below
  }
  // A failed write has been logged; the file was sent all the same.
  static_cast<void>(index_update(index, run_.log, done.path, "", stamp.date, stamp.time,
                                 !done.had_record, done.crc));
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

ModeResult toss(RunState& run) {
  TossKeyboard keyboard(run.log, run.clock, run.settings.WaitPrompt);
  DeliveryCounters counters;
  return toss(run, keyboard, counters);
}

ModeResult toss(RunState& run, TossKeyboard& keyboard, DeliveryCounters& counters) {
  const std::unique_ptr<TicRecord> record = new_working_tic_record(run.log);
  if (!record) return ModeResult::failed;
  counters = DeliveryCounters{};
  Toss toss(run, keyboard, *record, counters);
  walk_area_files(run, keyboard, WalkScope{},
                  [&toss](const AreaFile& file) { toss.handle(file); });
  toss.commit();
  release_busy_flag_texts(run);
  log_toss_summary(run, counters);
  return ModeResult::done;
}

}  // namespace krov
