#include "filelist/filelist_updates.h"

#include <utility>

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
// append reached the disk.
void FilelistUpdates::append_entry(PendingList& pending, const FilelistEntry& entry) {
  int illegal = 0;
  std::string line = format_filelist({entry}, format_, {}, illegal);
  if (line.empty()) return;
  platform::File list;
  // After an append of ours the list ends with our line break; only the
  // first append has to look at how the list ends.
  if (!pending.appended.empty()) {
    if (list.open(context_.disk, pending.path, platform::OpenMode::append,
                  platform::Share::deny_all) &&
        list.write(line))
      pending.appended += line;
    return;
  }
  if (!list.open(context_.disk, pending.path, platform::OpenMode::update_or_create,
                 platform::Share::deny_all))
    return;
  const std::int64_t size = list.size();
  if (size > 0) {
    char last = '\n';
    if (!list.seek(size - 1) || list.read(&last, 1) != 1) return;
    // Nothing goes after a DOS end-of-file mark; the flush lists the entry.
    if (last == '\x1a') return;
    if (last != '\n') line.insert(0, "\r\n");
  }
  if (list.seek(size) && list.write(line)) pending.appended += line;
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
