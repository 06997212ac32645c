#include "tic/inbound_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "areas/area_lookup.h"
#include "areas/area_paths.h"
#include "areas/file_index.h"
#include "areas/table_rewrite.h"
#include "core/crc32.h"
#include "core/ascii_case.h"
#include "core/dir_utils.h"
#include "core/disk_info.h"
#include "core/dos_time.h"
#include "core/file_mask.h"
#include "core/move_file.h"
#include "core/option_flags.h"
#include "core/run_stop.h"
#include "filelist/filelist.h"
#include "filelist/filelist_updates.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "tic/area_creation.h"
#include "tic/area_exec.h"
#include "tic/bad_tic.h"
#include "tic/kept_tic.h"
#include "tic/passthrough.h"
#include "tic/replace.h"
#include "tic/statistics.h"
#include "tic/tic_checks.h"
#include "tic/tic_reader.h"

namespace krov {
namespace {

constexpr int kEscapeKey = 27;
constexpr std::int64_t kWeekSeconds = 604800;
constexpr std::uint32_t kNoCrc = 0xFFFFFFFF;

// Clock readings compared in one scale: the local time as DOS packs it,
// counted as if it were UTC (dos_time_to_seconds).
std::int64_t local_seconds(std::int64_t calendar_seconds) {
  const platform::DosDateTime dos = platform::to_dos_time(calendar_seconds);
  return dos_time_to_seconds(dos.date, dos.time);
}

bool is_week_old(platform::Disk& disk, platform::Clock& clock, const std::string& tic_path) {
  const std::optional<platform::FileInfo> info = disk.stat_path(tic_path);
  if (!info) return false;
  return local_seconds(info->mtime) + kWeekSeconds < local_seconds(clock.now_seconds());
}

// What the scan knows about one TIC while it handles it.
struct ReceivedTic {
  std::string name;  // bare name in the inbound directory
  std::string path;  // the inbound directory and the name
  Address sender;
  std::uint32_t flags = 0;
  std::string file_path;  // the received file as it stands in the inbound
  std::uint64_t file_size = 0;
};

// Where the file goes and what the index is to say about it once it is
// there. The index record is written just before the file moves, so that a
// run that dies between the two leaves a record for a file still in the
// inbound (which the next scan files again) rather than a file in its area
// that no record makes the toss send. A move that fails puts the record
// back as it was. The file list and the files a Replaces mask names are
// changed only after the move: the older copy keeps its list entry, and
// the TIC is simply tried again by the next scan.
struct Filing {
  const AreaEntry* area = nullptr;
  std::string dir;             // the area's directory
  std::string destination;     // dir + file name
  std::string file_list;       // empty when file lists are not in use
  bool keeps_tic = false;      // the area has downlinks
  std::string kept_tic;        // the TIC's name in TICS when kept
  bool kept_tic_linked = false;  // kept_tic is already a second name of the TIC
  bool had_record = false;     // the index knew the file already
  IndexLookup previous;        // what its record said before
  std::string superseded_tic;  // the older copy's kept TIC
};

class InboundScan {
 public:
  InboundScan(RunState& run, TicRecord& record)
      : run_(run),
        record_(record),
        lists_(filelist_context(run.disk, run.log, run.settings), run.settings.FileListFormat) {}

  void handle(const std::string& tic_name, const platform::FileInfo& info);
  // Writes the file lists this scan changed.
  void finish() {
    // A list that could not be written has been logged; its files are filed.
    static_cast<void>(lists_.flush());
    remove_filed_tics();
  }

 private:
  bool kept_already(const platform::FileInfo& tic) const;
  std::optional<std::string> kept_twin(const platform::FileInfo& tic) const;
  bool resume_filing(ReceivedTic& tic, const platform::FileInfo& info);
  bool filed_whole(const std::string& path, std::uint64_t& size);
  bool find_record(const std::string& destination, IndexLookup& found);
  bool find_received_file(ReceivedTic& tic);
  bool crc_is_right(const ReceivedTic& tic);
  const AreaEntry* find_or_create_area(ReceivedTic& tic);
  void file_into_area(ReceivedTic& tic, const AreaEntry& area);
  bool plan_index(ReceivedTic& tic, Filing& filing);
  void handle_dupe(ReceivedTic& tic, const Filing& filing);
  // False when the record could not be written (logged).
  [[nodiscard]] bool commit_index(const Filing& filing);
  void roll_back_index(const Filing& filing);
  // A table that cannot be had ends the run, as at the start of the mode
  // (load_index has logged it).
  void reload_index() {
    if (load_index(run_.file_index, run_.log) == IndexLoad::out_of_memory) stop_run(2);
  }
  // The TIC of a filed file leaves the inbound once what stands for it (the
  // file in its area, its index record, its kept TIC) is on the disk: one
  // sync for a batch of files, not one per file.
  void remove_when_synced(const std::string& tic_path, const std::string& area_dir);
  void remove_filed_tics();
  void finish_filing(ReceivedTic& tic, const Filing& filing);
  void refuse(const ReceivedTic& tic, BadTicMessage message) {
    move_to_badtics(run_, tic.name, tic.path, message);
  }

  RunState& run_;
  TicRecord& record_;
  // Name keys of files whose index record this scan appended: the held
  // table sees those only after a reload.
  std::unordered_set<std::uint32_t> appended_keys_;
  FilelistUpdates lists_;
  std::vector<std::string> filed_tics_;       // to leave the inbound after the sync
  std::unordered_set<std::string> written_dirs_;  // where they stand for them
};

// Files filed between two syncs: a crash costs at most this many TICs
// left in the inbound beside their filed files (which wait for the toss
// all the same).
constexpr std::size_t kSyncBatch = 500;

void InboundScan::remove_when_synced(const std::string& tic_path, const std::string& area_dir) {
  filed_tics_.push_back(tic_path);
  written_dirs_.insert(area_dir);
  if (filed_tics_.size() >= kSyncBatch) remove_filed_tics();
}

void InboundScan::remove_filed_tics() {
  if (filed_tics_.empty()) return;
  written_dirs_.insert(run_.settings.TICS);
  written_dirs_.insert(run_.files.program_dir);  // K-ROV.BIN
  for (const std::string& dir : written_dirs_) {
    // A failed sync is logged; the TICs go all the same, as before the sync.
    static_cast<void>(sync_directory(run_.disk, run_.log, dir));
  }
  // One left is found again as a dupe.
  for (const std::string& tic : filed_tics_) static_cast<void>(run_.disk.remove_file(tic));
  filed_tics_.clear();
  written_dirs_.clear();
}

void InboundScan::handle(const std::string& tic_name, const platform::FileInfo& info) {
  ReceivedTic tic;
  tic.name = tic_name;
  tic.path = run_.settings.INBOUND + tic_name;
  // A TIC that is a link to a file elsewhere is not read: whoever can
  // write the inbound would choose what K-Rov takes for a TIC.
  if (info.is_link || (info.links > 1 && !kept_already(info))) {
    run_.log.message(" ? K-Rov Error: Bad filename %s\n", tic_name.c_str());
    refuse(tic, BadTicMessage::short_text);
    return;
  }
  // A TIC that cannot be read (still being written, say) waits for the next scan.
  if (read_tic(run_.disk, tic.path, record_, run_.own, run_.log) != TicRead::read) return;

  const SenderCheck check = check_tic(run_, record_);
  if (check.verdict != TicVerdict::accepted) {
    refuse(tic,
           uses_long_message(check.verdict) ? BadTicMessage::long_text : BadTicMessage::short_text);
    return;
  }
  tic.sender = check.sender;
  tic.flags = evaluate_flags(check.node->flags, flag::default_set, tic.sender, run_.own.main);

  if (resume_filing(tic, info)) return;
  if (const AreaEntry* area = find_or_create_area(tic)) file_into_area(tic, *area);
}

// Whether a TIC's second name is one this scan gives it in TICS: a run
// that stopped between keeping the TIC and filing its file leaves it so.
bool InboundScan::kept_already(const platform::FileInfo& tic) const {
  return kept_twin(tic).has_value();
}

// The TIC's second name in TICS, when it has one.
std::optional<std::string> InboundScan::kept_twin(const platform::FileInfo& tic) const {
  if (tic.links != 2) return std::nullopt;
  for (const platform::DirEntry& kept :
       run_.disk.list_dir(run_.settings.TICS, "*" + run_.settings.TICExtension)) {
    if (kept.info.device == tic.device && kept.info.inode == tic.inode)
      return run_.settings.TICS + kept.name;
  }
  return std::nullopt;
}

// A run cut off after it moved a file into its area, before the file's
// index record reached the disk (the index is synced once a batch), leaves
// the TIC in the inbound with its kept twin in TICS and the file gone from
// the inbound. The filing is finished now: its record written, so that the
// toss sends the file, which would otherwise stand in its area unsent.
bool InboundScan::resume_filing(ReceivedTic& tic, const platform::FileInfo& info) {
  if (info.links != 2) return false;  // cheap first: a TIC kept already is rare
  const std::optional<std::string> kept = kept_twin(info);
  if (!kept || run_.disk.stat_path(run_.settings.INBOUND + record_.file_name)) return false;
  const AreaEntry* area = find_area(run_.areas, record_.area);
  if (!area || !has_words(area->Downlinks)) return false;
  Filing filing;
  filing.area = area;
  filing.dir = area_directory(run_, *area);
  filing.destination = filing.dir + record_.file_name;
  if (!filed_whole(filing.destination, tic.file_size)) return false;
  if (filelists_in_use(run_.settings))
    filing.file_list = filelist_path(filing.dir, run_.settings.FileList);
  filing.keeps_tic = true;
  filing.kept_tic = *kept;
  filing.kept_tic_linked = true;
  tic.file_path = filing.destination;
  tic.flags = evaluate_flags(area->Flags.value_or(""), tic.flags, tic.sender, area->AKA);

  IndexLookup found;
  filing.had_record = find_record(filing.destination, found);
  if (filing.had_record && run_.disk.same_file(found.saved_tic, tic.path)) {
    // The record reached the disk too: only the TIC is left to go.
    remove_when_synced(tic.path, filing.dir);
    return true;
  }
  filing.previous = found;
  filing.superseded_tic = found.saved_tic;
  run_.log.message(" ? K-Rov Warning: Filing of file %s in area %s resumed after a run that "
                   "was cut off\n",
                   record_.file_name.c_str(), record_.area.c_str());
  if (!commit_index(filing)) {
    roll_back_index(filing);  // the TIC stays for the next scan to try again
    return true;
  }
  finish_filing(tic, filing);
  return true;
}

// Whether the file in its area is the one the TIC describes: its size
// and CRC, where the TIC gives them.
bool InboundScan::filed_whole(const std::string& path, std::uint64_t& size) {
  const std::optional<platform::FileInfo> filed = run_.disk.stat_path(path);
  if (!filed || !filed->is_regular) return false;
  if (record_.size && filed->size != *record_.size) return false;
  if (record_.crc != 0 && record_.crc != kNoCrc && crc32_file(run_.disk, path) != record_.crc) return false;
  size = filed->size;
  return true;
}

// The file's record, as this scan's appends left it.
bool InboundScan::find_record(const std::string& destination, IndexLookup& found) {
  if (appended_keys_.count(index_name_key(destination))) {
    reload_index();
    appended_keys_.clear();
  }
  return index_lookup(run_.file_index, destination, found) == IndexFind::found;
}

// False when the file is not there (yet), or not whole yet: shorter than
// the TIC's Size says, it is still arriving and would be filed cut off. A
// TIC that has waited a week for it goes to BADTICS; a younger one stays.
bool InboundScan::find_received_file(ReceivedTic& tic) {
  const std::string path = run_.disk.resolve_path(run_.settings.INBOUND + record_.file_name);
  const std::optional<platform::FileInfo> info = run_.disk.stat_path(path);
  const bool present = info && info->is_regular;
  if (!present || (record_.size && info->size < *record_.size)) {
    if (present) {
      run_.log.debug("File %s is not complete yet: %llu of %llu bytes\n",
                     record_.file_name.c_str(), static_cast<unsigned long long>(info->size),
                     static_cast<unsigned long long>(*record_.size));
    }
    if (is_week_old(run_.disk, run_.clock, tic.path)) {
      run_.log.message(" ? K-Rov Warning: Week-old Tic file %s moved to BADTICS\n",
                       tic.name.c_str());
      refuse(tic, BadTicMessage::none);
    }
    return false;
  }
  tic.file_path = path;
  tic.file_size = info->size;
  // The move reports a file it cannot take.
  if (info->read_only) static_cast<void>(run_.disk.set_read_only(path, false));
  return true;
}

// With CheckCrc, a whole file whose contents do not give the TIC's CRC is
// refused: its TIC goes to BADTICS and the file stays in the inbound. A TIC
// without CRC is not checked; a file that cannot be read now waits, and
// the log says why.
bool InboundScan::crc_is_right(const ReceivedTic& tic) {
  if (!run_.settings.CheckCrc || record_.crc == 0) return true;
  const std::uint32_t found = crc32_file(run_.disk, tic.file_path);
  if (found == record_.crc) return true;
  if (found == 0 && tic.file_size != 0) {
    run_.log.message(" ? K-Rov Warning: Unable to read file %s to check its CRC\n",
                     record_.file_name.c_str());
    return false;
  }
  run_.log.message(" ? K-Rov Error: Bad CRC of file %s: %08X expected, %08X found\n",
                   record_.file_name.c_str(), static_cast<unsigned>(record_.crc),
                   static_cast<unsigned>(found));
  refuse(tic, BadTicMessage::short_text);
  return false;
}

// The area of the TIC's tag, made first when the sender may create it.
// Nothing when the TIC is to wait: its file is missing, or no area could
// be made (create_area has said why).
const AreaEntry* InboundScan::find_or_create_area(ReceivedTic& tic) {
  if (!find_received_file(tic) || !crc_is_right(tic)) return nullptr;
  if (const AreaEntry* area = find_area(run_.areas, record_.area)) return area;
  if (create_area(run_, record_) != AreaCreate::created) return nullptr;
  // The new area reaches K-ROV.TBL before any file goes into it; one that
  // does not (logged) reaches it at the end of the run.
  static_cast<void>(save_area_table(run_));
  if (!find_received_file(tic)) return nullptr;
  return find_area(run_.areas, record_.area);
}

void InboundScan::file_into_area(ReceivedTic& tic, const AreaEntry& area) {
  const Settings& settings = run_.settings;
  const std::string tag = area.Area.value_or("");
  Filing filing;
  filing.area = &area;
  filing.dir = area_directory(run_, area);
  filing.destination = filing.dir + record_.file_name;
  if (filelists_in_use(settings)) filing.file_list = filelist_path(filing.dir, settings.FileList);
  filing.keeps_tic = has_words(area.Downlinks);

  tic.flags = evaluate_flags(area.Flags.value_or(""), tic.flags, tic.sender, area.AKA);

  if (!match_address_list(area.Uplinks.value_or(""), tic.sender, area.AKA)) {
    run_.log.message(" ? K-Rov Warning: %d:%d/%d.%d is NOT an uplink for area %s\n",
                     tic.sender.zone, tic.sender.net, tic.sender.node, tic.sender.point,
                     tag.c_str());
    refuse(tic, BadTicMessage::long_text);
    return;
  }
  if (make_dir_tree(run_.disk, filing.dir, false) != DirResult::done) {
    run_.log.message(" ? K-Rov Error: cannot create area path %s\n",
                     area.Path.value_or("").c_str());
    return;
  }
  if ((tic.flags & flag::passthrough) && !filing.keeps_tic) {
    // Not recorded (logged), the file only stays after the -Pass clean-up.
    static_cast<void>(passthrough_add(run_, tag, filing.destination));
  }
  if (is_excluded(record_.file_name, settings.DefaultExclude) ||
      is_excluded(record_.file_name, area.Exclude.value_or(""))) {
    run_.log.message(" \x10 K-Rov File %s excluded from area '%s'\n", record_.file_name.c_str(),
                     tag.c_str());
    refuse(tic, BadTicMessage::long_text);
    return;
  }
  if (lacks_space_for(run_.disk, filing.dir, tic.file_size)) {
    run_.log.message(" ? K-Rov Error: Insufficient Disk space (area %s)\n", tag.c_str());
    return;
  }
  if (filing.keeps_tic && !plan_index(tic, filing)) return;

  if (has_words(area.Exec)) run_area_exec(*area.Exec, tag, tic.file_path, tic.path);

  // The kept TIC is in TICS before the file moves, so that the index record
  // made for the filed file never names a TIC that is not there; the TIC
  // leaves the inbound only at the end.
  filing.kept_tic_linked = filing.keeps_tic && run_.disk.link_new(tic.path, filing.kept_tic);
  if (filing.keeps_tic && !commit_index(filing)) {
    // Filed without its record, the file would never be sent: it waits in
    // the inbound with its TIC for the next scan.
    roll_back_index(filing);
    if (filing.kept_tic_linked) static_cast<void>(run_.disk.remove_file(filing.kept_tic));
    return;
  }
  std::string destination = filing.destination;
  if (move_file(run_.disk, destination, tic.file_path) != MoveResult::moved) {
    run_.log.message(" ? K-Rov Error: Unable to move file to %s\n", destination.c_str());
    if (filing.keeps_tic) roll_back_index(filing);
    // Undoing the link; the failed move is logged.
    if (filing.kept_tic_linked) static_cast<void>(run_.disk.remove_file(filing.kept_tic));
    return;
  }
  filing.destination = destination;
  finish_filing(tic, filing);
}

// Looks the file up in the index. False when it is a dupe, which is then
// dealt with.
bool InboundScan::plan_index(ReceivedTic& tic, Filing& filing) {
  filing.kept_tic =
      draw_kept_tic_name(run_.disk, run_.clock, run_.settings.TICS, run_.settings.TICExtension);
  IndexLookup found;
  filing.had_record = find_record(filing.destination, found);
  if (!filing.had_record) return true;
  filing.previous = found;

  const std::uint32_t crc = record_.crc;
  // A record whose kept TIC is this very TIC was written by a run that
  // died before it moved the file: the file is no dupe of itself.
  const bool resumed = !found.saved_tic.empty() && run_.disk.same_file(found.saved_tic, tic.path);
  const bool dupe = !resumed && found.content_crc != 0 && (tic.flags & flag::content_crc) &&
                    crc != 0 && crc != kNoCrc && found.content_crc == crc;
  if (dupe) {
    handle_dupe(tic, filing);
    return false;
  }
  filing.superseded_tic = found.saved_tic;
  return true;
}

void InboundScan::handle_dupe(ReceivedTic& tic, const Filing& filing) {
  const Settings& settings = run_.settings;
  run_.log.message(" ? K-Rov Warning: file %s is duplicated in area %s\n",
                   record_.file_name.c_str(), filing.area->Area.value_or("").c_str());
  if (settings.KillDupFiles) {
    static_cast<void>(run_.disk.remove_file(tic.file_path));  // one left is found again as a dupe
    run_.log.message(" ? K-Rov Warning: Duplicated file %s removed\n", record_.file_name.c_str());
  }
  if (settings.KillDupTics) {
    static_cast<void>(run_.disk.remove_file(tic.path));  // one left is found again as a dupe
    run_.log.message(" ? K-Rov Warning: Duplicated TIC file %s removed\n", tic.path.c_str());
  } else {
    refuse(tic, BadTicMessage::long_text);
  }
}

// The file is about to move into its area: its index record names the kept TIC, with
// a zero date and time, which marks it as waiting for the toss.
bool InboundScan::commit_index(const Filing& filing) {
  FileIndex& index = run_.file_index;
  if (!filing.had_record) {
    if (index_update(index, run_.log, filing.destination, filing.kept_tic, 0, 0, true,
                     record_.crc) != IndexWrite::written)
      return false;
    appended_keys_.insert(index_name_key(filing.destination));
    return true;
  }
  IndexLookup found;
  // The lookup aims the update below; not found, the update does nothing.
  static_cast<void>(index_lookup(index, filing.destination, found));
  return index_update(index, run_.log, filing.destination, filing.kept_tic, 0, 0, false,
                      record_.crc) == IndexWrite::written;
}

// The file did not move: its record says again what it said before. A
// record made for it now names nothing and matches no CRC, so it neither
// sends anything nor makes the next copy of the file a dupe.
void InboundScan::roll_back_index(const Filing& filing) {
  FileIndex& index = run_.file_index;
  if (!filing.had_record) {
    reload_index();
    appended_keys_.clear();
  }
  IndexLookup found;
  if (index_lookup(index, filing.destination, found) != IndexFind::found) return;
  const IndexLookup& before = filing.previous;
  // A failed write has been logged; the scan goes on with the next TIC.
  static_cast<void>(index_update(index, run_.log, filing.destination, before.saved_tic,
                                 before.file_date, before.file_time, false, before.content_crc));
}

void InboundScan::finish_filing(ReceivedTic& tic, const Filing& filing) {
  const AreaEntry& area = *filing.area;
  // The older copy's TIC is superseded, now that no record names it.
  if (!filing.superseded_tic.empty() &&
      !equals_ignoring_case(filing.superseded_tic, filing.kept_tic)) {
    static_cast<void>(run_.disk.remove_file(filing.superseded_tic));  // one left is a spare
  }
  if (!filing.file_list.empty()) {
    lists_.remove(record_.file_name, filing.file_list);
  }
  apply_replaces(run_, lists_, record_.replaces, area, filing.dir, tic.flags, tic.sender,
                 filing.destination);
  // The attribute is set where the disk lets us.
  static_cast<void>(
      run_.disk.set_read_only(filing.destination, (tic.flags & flag::read_only) != 0));

  if (filing.keeps_tic) {
    // A TIC that cannot be moved stays in the inbound, where the week-old
    // rule takes it in time; the file is filed all the same, so the rest
    // (list entry, statistics, log) is done for it.
    std::string kept = filing.kept_tic;
    if (filing.kept_tic_linked) {
      remove_when_synced(tic.path, filing.dir);
    } else {
      static_cast<void>(move_file(run_.disk, kept, tic.path));
    }
  } else {
    remove_when_synced(tic.path, filing.dir);
  }

  const auto notified_size = static_cast<std::int32_t>(
      std::min<std::uint64_t>(tic.file_size, std::numeric_limits<std::int32_t>::max()));
  // The file is filed whether or not the Notify file could be told.
  static_cast<void>(notify_new_file(run_, record_, area, notified_size));

  std::uint64_t size = tic.file_size;
  std::uint16_t date = 0;
  if (const std::optional<platform::FileInfo> info = run_.disk.stat_path(filing.destination)) {
    size = info->size;
    date = platform::to_dos_time(info->mtime).date;
  }
  if (has_words(area.Semaphore)) {
    platform::File semaphore;
    // Best effort, as the semaphore only hints at new files.
    static_cast<void>(semaphore.open(run_.disk, *area.Semaphore, platform::OpenMode::write,
                                     platform::Share::deny_none));
  }
  // Statistics decide nothing; a write that failed has been logged.
  static_cast<void>(
      record_traffic(run_, tic.sender, record_.file_name, record_.area, size, record_.crc));
  run_.log.message(" \x10 K-Rov Scan: New file %s (from %s) moved to area %s.\n",
                   record_.file_name.c_str(), record_.from.c_str(), record_.area.c_str());
  if (!filing.file_list.empty()) {
    lists_.add(record_.description, record_.file_name, static_cast<std::int64_t>(size), date,
               filing.file_list);
  }
}

}  // namespace

bool escape_pressed(platform::KeyboardSession& keyboard) {
  if (!keyboard.key_pressed()) return false;
  const std::optional<int> key = keyboard.read_key();
  if (key == kEscapeKey) return true;
  // Another key is the start of an answer typed or piped ahead.
  if (key) keyboard.keep_key(*key);
  return false;
}

ModeResult scan_inbound(RunState& run) {
  platform::KeyboardSession keyboard;
  return scan_inbound(run, [&keyboard] { return escape_pressed(keyboard); });
}

ModeResult scan_inbound(RunState& run, const ScanBreak& stop_requested) {
  const std::unique_ptr<TicRecord> record = new_working_tic_record(run.log);
  if (!record) return ModeResult::failed;

  InboundScan scan(run, *record);
  const std::string pattern = "*" + run.settings.TICExtension;
  for (const platform::DirEntry& entry : run.disk.list_dir(run.settings.INBOUND, pattern)) {
    if (stop_requested && stop_requested()) {
      run.log.message(" \x10 K-Rov: Operation has been terminated by user.\n");
      break;
    }
    scan.handle(entry.name, entry.info);
  }
  scan.finish();
  return ModeResult::done;
}

}  // namespace krov
