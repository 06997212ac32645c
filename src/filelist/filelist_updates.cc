#include "filelist/filelist_updates.h"

#include <utility>

#include "core/log.h"
#include "platform/file.h"

namespace krov {

FilelistUpdates::FilelistUpdates(const FilelistContext& context, std::string format)
    : context_(context), format_(std::move(format)) {}

// What could not be written has been logged; a destructor has no one to tell.
FilelistUpdates::~FilelistUpdates() { static_cast<void>(flush()); }

FilelistUpdates::PendingList& FilelistUpdates::pending(const std::string& list_path) {
  auto [it, inserted] = by_path_.try_emplace(list_path, lists_.size());
  if (inserted) lists_.push_back(PendingList{list_path, {}, {}});
  return lists_[it->second];
}

void FilelistUpdates::remove(std::string_view name_mask, const std::string& list_path) {
  if (format_.empty() || name_mask.empty() || list_path.empty()) return;
  pending(list_path).changes.push_back(FilelistChange{std::string(name_mask), {}});
}

void FilelistUpdates::add(std::string_view description, std::string_view file_name,
                          std::int64_t size, std::uint16_t date, const std::string& list_path) {
  if (list_path.empty()) return;
  FilelistChange change{{}, new_filelist_entry(description, file_name, size, date)};
  PendingList& list = pending(list_path);
  append_entry(list, change.entry);
  list.changes.push_back(std::move(change));
}

// Best effort: the rewrite at the flush lists the entry whether or not this
// append reached the disk. One that did not is logged.
void FilelistUpdates::append_entry(PendingList& pending, const FilelistEntry& entry) {
  int illegal = 0;
  std::string line = format_filelist({entry}, format_, {}, illegal);
  if (line.empty()) return;
  platform::File list;
  // After an append of ours the list ends with our line break; only the
  // first append has to look at how the list ends.
  if (!pending.appended.empty()) {
    if (list.open(context_.disk, pending.path, platform::OpenMode::append,
                  platform::Share::deny_all))
      write_line(list, list.size(), line, pending);
    else
      log_append_failed(pending.path);
    return;
  }
  if (!list.open(context_.disk, pending.path, platform::OpenMode::update_or_create,
                 platform::Share::deny_all)) {
    log_append_failed(pending.path);
    return;
  }
  const std::int64_t size = list.size();
  if (size > 0) {
    char last = '\n';
    if (!list.seek(size - 1) || list.read(&last, 1) != 1) return;
    // Nothing goes after a DOS end-of-file mark; the flush lists the entry.
    if (last == '\x1a') return;
    if (last != '\n') line.insert(0, "\r\n");
  }
  if (list.seek(size)) write_line(list, size, line, pending);
}

// A line cut short by a failed write is taken back: the rewrite would keep
// it as an entry of its own.
void FilelistUpdates::write_line(platform::File& list, std::int64_t size, const std::string& line,
                                 PendingList& pending) {
  if (list.write(line)) {
    pending.appended += line;
    return;
  }
  if (size >= 0) static_cast<void>(list.truncate(size));  // best effort; the failure is logged
  log_append_failed(pending.path);
}

void FilelistUpdates::log_append_failed(const std::string& list_path) {
  context_.log.message(" ? K-Rov Warning: Cannot append to filelist %s, left to its rewrite\n",
                       list_path.c_str());
}

FilelistResult FilelistUpdates::flush() {
  FilelistResult result = FilelistResult::done;
  std::vector<PendingList> lists;
  lists.swap(lists_);
  by_path_.clear();
  for (const PendingList& list : lists) {
    if (list.changes.empty()) continue;
    if (filelist_change(context_, format_, list.path, list.changes, list.appended) !=
        FilelistResult::done)
      result = FilelistResult::failed;
  }
  return result;
}

}  // namespace krov
