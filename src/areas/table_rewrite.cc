/*
 * Writes the area table to K-ROV.TB@ and syncs it, copies the current K-ROV.TBL to K-ROV.T@@ once
 * per run, and only then renames K-ROV.TB@ over K-ROV.TBL. The steps are chained with &&, so the
 * first one that fails skips every later one, and saved_if turns the outcome into TableSave and
 * logs the failure. The two public calls differ only in that rewrite_area_table also creates the
 * rescan flag between writing and replacing. old_table_kept in RunState is shared between them.
 */
#include "areas/table_rewrite.h"

#include "core/disk_info.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {

namespace {

// An absent file counts as removed, so a missing leftover K-ROV.TB@ or K-ROV.T@@ is no failure.
bool remove_if_present(platform::Disk& disk, const std::string& path) {
  return !disk.exists(path) || disk.remove_file(path);
}

// A missing K-ROV.TBL counts as size 0, so the space check then asks only for kRewriteSpareBytes.
std::uint64_t size_or_zero(platform::Disk& disk, const std::string& path) {
  const auto info = disk.stat_path(path);
  return info ? info->size : 0;
}

// K-ROV.TB@, complete and on the disk, or false.
bool write_new_table(RunState& state) {
  const ProgramFiles& files = state.files;
  if (!remove_if_present(state.disk, files.tb_new)) return false;
  platform::File out;
  if (!out.open(state.disk, files.tb_new, platform::OpenMode::write, platform::Share::deny_write))
    return false;
  // For example, a 5000-byte K-ROV.TBL needs 6024 bytes free beside K-ROV.TB@.
  if (free_space(state.disk, files.tb_new) <
      size_or_zero(state.disk, files.tbl) + kRewriteSpareBytes)
    return false;
  if (!write_area_table(state.areas, out)) return false;
  // The sync comes before the rename in replace_table, so K-ROV.TBL never names a table that is
  // not yet on the disk.
  return out.sync();
}

bool create_rescan_flag(const RunState& state) {
  const std::string& flag = state.settings.FlagRescanNetmail;
  // Nothing to create when no flag name is set or no netmail was stored this run; both count as
  // success.
  if (flag.empty() || state.message_count == 0) return true;
  platform::File file;
  // The flag is only opened for write; no bytes are written to it.
  return file.open(state.disk, flag, platform::OpenMode::write, platform::Share::deny_none);
}

// K-ROV.T@@ as a complete copy of K-ROV.TBL, which stays where it is; made
// once in a run, from the table the run found.
bool keep_old_table(RunState& state) {
  // After one successful copy, later saves in the run skip this step, so K-ROV.T@@ keeps the table
  // the run started with.
  if (state.old_table_kept) return true;
  const ProgramFiles& files = state.files;
  if (!remove_if_present(state.disk, files.tb_old)) return false;
  platform::File in;
  std::string bytes;
  if (!in.open(state.disk, files.tbl, platform::OpenMode::read, platform::Share::deny_none) ||
      !in.read_all(bytes))
    return false;
  platform::File out;
  // Set only when open, write and sync all succeed; a failure leaves it false, so the next save
  // tries the copy again.
  state.old_table_kept =
      out.open(state.disk, files.tb_old, platform::OpenMode::write, platform::Share::deny_write) &&
      out.write(bytes) && out.sync();
  return state.old_table_kept;
}

bool replace_table(RunState& state) {
  // The copy comes first: if it fails, no rename is tried and K-ROV.TBL stays as it was.
  return keep_old_table(state) &&
         state.disk.rename_path(state.files.tb_new, state.files.tbl) == platform::RenameResult::ok;
}

TableSave saved_if(RunState& state, bool saved) {
  if (saved) return TableSave::saved;
  state.log.message(" ? K-Rov Error: Can't update file K-rov.tbl\n");
  return TableSave::failed;
}

}  // namespace

TableSave rewrite_area_table(RunState& state) {
  // The flag is created before the rename, so a flag that cannot be created leaves the old table
  // in place.
  return saved_if(state,
                  write_new_table(state) && create_rescan_flag(state) && replace_table(state));
}

TableSave save_area_table(RunState& state) {
  return saved_if(state, write_new_table(state) && replace_table(state));
}

}  // namespace krov
