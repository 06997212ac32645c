/*
 * Lists a directory once and answers wildcard and name queries from that snapshot. The constructor
 * fills entries_ and two maps from name to position: exact_ by name, and twins_ by upper-cased
 * name, which keeps the byte-wise lowest name of each case group. take_change re-stats one file
 * and either marks its slot gone or refreshes its info. DirectoryListings keeps one listing per
 * directory and drops it when a change cannot be folded in.
 */
#include "areas/directory_listing.h"

#include <optional>
#include <utility>

#include "core/ascii_case.h"

namespace krov {
namespace {

}  // namespace

DirectoryListing::DirectoryListing(platform::Disk& disk, std::string dir)
    : disk_(disk),
      dir_(std::move(dir)),
      entries_(disk.list_dir(dir_, "*")),
      gone_(entries_.size()) {
  exact_.reserve(entries_.size());
  twins_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& name = entries_[i].name;
    exact_.emplace(name, i);
    auto [twin, inserted] = twins_.emplace(upper_case(name), i);
    // Example: "ab" and "AB" both map to "AB". Since "AB" < "ab" in byte order, the twin points at
    // "AB" whichever of the two the listing gave first.
    if (!inserted && name < entries_[twin->second].name) twin->second = i;
  }
}

const platform::DirEntry* DirectoryListing::live(std::size_t position) const {
  return gone_[position] ? nullptr : &entries_[position];
}

std::vector<const platform::DirEntry*> DirectoryListing::matching(
    const std::string& pattern) const {
  std::vector<const platform::DirEntry*> found;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!gone_[i] && platform::wildcard_match(entries_[i].name, pattern))
      found.push_back(&entries_[i]);
  }
  return found;
}

const platform::DirEntry* DirectoryListing::find(const std::string& name) const {
  if (auto exact = exact_.find(name); exact != exact_.end()) return live(exact->second);
  if (auto twin = twins_.find(upper_case(name)); twin != twins_.end()) return live(twin->second);
  return nullptr;
}

bool DirectoryListing::take_change(const std::string& name) {
  std::optional<std::size_t> position;
  if (auto exact = exact_.find(name); exact != exact_.end()) {
    position = exact->second;
  } else if (auto twin = twins_.find(upper_case(name)); twin != twins_.end()) {
    position = twin->second;
  }
  const auto info = disk_.stat_path(dir_ + (position ? entries_[*position].name : name));
  const bool is_file = info && info->is_regular;
  // A name the listing never had is taken in only if it is not a regular file now. A new file
  // would be missing from every query, so the listing must be made again.
  if (!position) return !is_file;
  gone_[*position] = !is_file;
  if (is_file) entries_[*position].info = *info;
  return true;
}

DirectoryListing& DirectoryListings::of(const std::string& dir) {
  auto found = listings_.find(dir);
  if (found == listings_.end()) found = listings_.emplace(dir, DirectoryListing(disk_, dir)).first;
  return found->second;
}

void DirectoryListings::changed(const std::string& dir, const std::string& name) {
  auto found = listings_.find(dir);
  // Erasing the listing makes the next of() call list the directory again.
  if (found != listings_.end() && !found->second.take_change(name)) listings_.erase(found);
}

}  // namespace krov
