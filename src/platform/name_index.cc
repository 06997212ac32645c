#include "platform/name_index.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Directories with fewer entries are scanned on every lookup: it is cheap,
// and it leaves no room for a change by another program that the
// modification time cannot show (two changes within one clock tick). A box
// or outbound directory of a few hundred files is not cheap to read for
// every file sent into it.
constexpr std::size_t kIndexFrom = 64;
// The indexes held at once: a scan or toss goes round hundreds of area and
// box directories, and an index dropped before the directory's turn comes
// again is a whole new read of it. About 50 bytes a name.
constexpr std::size_t kMostIndexedNames = 500'000;
constexpr std::size_t kMostOwnChanges = 4096;
// Nor is a directory indexed while it was changed this recently: another
// change within the same tick would leave its time as it is.
constexpr std::int64_t kSettledNanoseconds = 1'000'000'000;

bool recently_changed(const struct stat& st) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t age = (static_cast<std::int64_t>(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 +
                     (now.tv_nsec - st.st_mtim.tv_nsec);
  return age < kSettledNanoseconds;
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the name with ASCII letters folded to lower case.
std::size_t folded_hash(const char* name) {
  std::uint64_t h = 1469598103934665603ull;
  for (; *name; ++name) h = (h ^ static_cast<unsigned char>(fold(*name))) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}

bool equal_folded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

const char* native(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const DirIndex& index, const struct stat& st) {
  return index.mtime_known && index.device == st.st_dev && index.inode == st.st_ino &&
         index.mtime.tv_sec == st.st_mtim.tv_sec && index.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

template <typename Visit>
void DirIndex::for_each_match(const std::string& name, Visit visit) const {
  const std::size_t h = folded_hash(name.c_str());
  auto first =
      std::lower_bound(scanned.begin(), scanned.end(), std::make_pair(h, std::uint32_t{0}));
  for (auto it = first; it != scanned.end() && it->first == h; ++it)
    if (equal_folded(names[it->second], name)) visit(it->second);
  auto [from, to] = added.equal_range(h);
  for (auto it = from; it != to; ++it)
    if (equal_folded(names[it->second], name)) visit(it->second);
}

std::string DirIndex::lowest_match(const std::string& name) const {
  std::string found;
  for_each_match(name, [&](std::uint32_t slot) {
    if (removed[slot]) return;
    if (found.empty() || names[slot] < found) found = names[slot];
  });
  return found;
}

void NameIndex::drop_index(Indexes::iterator it) {
  indexed_names_ -= it->second.names.size();
  indexes_.erase(it);
}

void NameIndex::keep_index(const std::string& dir, DirIndex&& index) {
  if (indexed_names_ + index.names.size() > kMostIndexedNames) {
    indexes_.clear();
    indexed_names_ = 0;
  }
  indexed_names_ += index.names.size();
  indexes_.emplace(dir, std::move(index));
}

bool NameIndex::last_changed_by_us(const std::string& dir, const struct stat& st) const {
  auto it = own_changes_.find(dir);
  return it != own_changes_.end() && same_time(it->second, st.st_mtim);
}

void NameIndex::remember_own_change(const std::string& dir) {
  struct stat st;
  if (stat(native(dir), &st) != 0) {
    own_changes_.erase(dir);
    return;
  }
  if (own_changes_.size() >= kMostOwnChanges && !own_changes_.count(dir)) own_changes_.clear();
  own_changes_[dir] = st.st_mtim;
}

std::string NameIndex::find_case_twin(const std::string& dir, const std::string& name,
                                      bool* dir_found) {
  struct stat st;
  const bool is_dir = stat(native(dir), &st) == 0 && S_ISDIR(st.st_mode);
  if (dir_found) *dir_found = is_dir;
  if (!is_dir) return {};
  auto& all = indexes_;
  if (auto it = all.find(dir); it != all.end()) {
    if (unchanged(it->second, st)) {
      checked_dir_ = dir;
      checked_mtime_ = st.st_mtim;
      return it->second.lowest_match(name);
    }
    drop_index(it);
  }

  return scan_dir(dir, st, name);
}

void NameIndex::keep(const std::string& dir) { kept_dirs_.insert(dir); }

std::string NameIndex::twin_for_new_name(const std::string& dir, const std::string& name,
                                         bool* dir_found) {
  if (auto it = indexes_.find(dir); it != indexes_.end()) {
    *dir_found = true;
    return it->second.lowest_match(name);
  }
  return find_case_twin(dir, name, dir_found);
}

// Reads `dir` (whose stat is `st`) into a new index, kept when it may be.
std::string NameIndex::scan_dir(const std::string& dir, const struct stat& st,
                                const std::string& name) {
  DIR* d = opendir(native(dir));
  if (!d) return {};
  DirIndex index;
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.mtime = st.st_mtim;  // taken before the scan: a change during it shows later
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    index.scanned.emplace_back(folded_hash(e->d_name),
                               static_cast<std::uint32_t>(index.names.size()));
    index.names.emplace_back(e->d_name);
    index.removed.push_back(false);
  }
  closedir(d);
  std::sort(index.scanned.begin(), index.scanned.end());
  std::string found = index.lowest_match(name);
  // A directory whose latest change was ours is indexed whatever its size:
  // the names we add or remove next (a busy flag, a guard) then need no
  // new read of it.
  const bool settled =
      last_changed_by_us(dir, st) || (index.names.size() >= kIndexFrom && !recently_changed(st));
  // A kept directory's index serves the names we create there whatever its
  // size; its time is only trusted as for any other.
  if (!settled && !kept(dir)) return found;
  index.mtime_known = settled;
  keep_index(dir, std::move(index));
  if (settled) {
    checked_dir_ = dir;
    checked_mtime_ = st.st_mtim;
  }
  return found;
}

EntryChange::EntryChange(NameIndex& index, const std::string& path) : index_(index) {
  split_path(path, dir_, name_);
  kept_ = index_.kept(dir_);
  auto& all = index_.indexes_;
  auto it = all.find(dir_);
  if (it == all.end()) return;
  if (kept_) {
    index_current_ = true;  // trusted: the change itself is exclusive or as written
  } else if (index_.checked_dir_ == dir_ && same_time(index_.checked_mtime_, it->second.mtime)) {
    index_current_ = true;
  } else {
    struct stat st;
    index_current_ = stat(native(dir_), &st) == 0 && unchanged(it->second, st);
  }
  index_.checked_dir_.clear();
}

void EntryChange::failed() {
  if (!kept_) return;
  auto& all = index_.indexes_;
  auto it = all.find(dir_);
  if (it == all.end()) return;
  const DirIndex& index = it->second;
  bool known = false;
  index.for_each_match(name_, [&](std::uint32_t slot) {
    known = known || (!index.removed[slot] && index.names[slot] == name_);
  });
  // A name the index knew (a temporary name drawn twice) says nothing new.
  if (!known) index_.drop_index(it);
}

void EntryChange::made() {
  struct stat entry;
  take_in(lstat((dir_ + name_).c_str(), &entry) == 0);
}

void EntryChange::made(bool present) { take_in(present); }

void EntryChange::take_in(bool present) {
  auto& all = index_.indexes_;
  auto it = all.find(dir_);
  if (it == all.end()) {
    // A kept directory is read once its first new name needs it.
    if (!kept_) index_.remember_own_change(dir_);
    return;
  }
  DirIndex& index = it->second;
  struct stat st;
  if (kept_) {
    index.mtime_known = false;
  } else if (!index_current_ || stat(native(dir_), &st) != 0 || st.st_dev != index.device ||
             st.st_ino != index.inode) {
    index_.drop_index(it);
    return;
  }
  std::int64_t known = -1;
  index.for_each_match(name_, [&](std::uint32_t slot) {
    if (index.names[slot] == name_) known = slot;
  });
  if (present && known < 0) {
    index.added.emplace(folded_hash(name_.c_str()), static_cast<std::uint32_t>(index.names.size()));
    index.names.push_back(name_);
    index.removed.push_back(false);
    ++index_.indexed_names_;
  } else if (known >= 0) {
    index.removed[static_cast<std::size_t>(known)] = !present;
  }
  if (!kept_) index.mtime = st.st_mtim;
}

void split_path(const std::string& path, std::string& dir, std::string& name) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::string trimmed = path.substr(0, end);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    name = trimmed;
  } else {
    dir = trimmed.substr(0, slash + 1);
    name = trimmed.substr(slash + 1);
  }
}

}  // namespace platform
