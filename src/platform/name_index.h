#pragma once
// Case-blind lookup of one name in a directory, for resolve_path. A
// directory of more than a few dozen entries keeps an index of its names
// between lookups, so that looking up
// many names that are not there stays linear in the directory's size; the
// index is dropped whenever the directory's modification time moves on
// without us. A directory that changes all the time is indexed too as long
// as the latest change was ours. What the index cannot see: another program adding a case
// twin within the same clock tick as one of our own changes to that large
// directory.
//
// A kept directory (one K-Rov itself keeps filling through the run: the
// outbound, its TICs) is read once and then trusted for the names K-Rov
// creates there: a name to be created is looked for in the index alone, and
// our own changes go into it without a look at the directory. Such a create
// is exclusive, so a name another program made meanwhile makes it fail
// rather than be overwritten, and that failure drops the index. What a kept
// index may miss: a case twin of a new name, made by another program after
// the index was read. Lookups of existing names in a kept directory still
// look at the directory, and read it again after changes of ours. Internal
// to the operating-system layer.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

// The names of one directory as a scan found them, plus our own changes
// since. Hash collisions are sorted out by comparing the names themselves.
struct DirIndex {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec mtime {};
  // False once a change of ours went in without a look at the directory:
  // the time no longer tells whether anyone else changed it.
  bool mtime_known = true;
  std::vector<std::string> names;
  // Names we removed keep their slot, taken again when the name comes back:
  // a guard directory made and removed for every file sent must not make
  // the index grow with every turn.
  std::vector<bool> removed;
  std::vector<std::pair<std::size_t, std::uint32_t>> scanned;  // (hash, slot), sorted
  std::unordered_multimap<std::size_t, std::uint32_t> added;   // hash -> slot

  template <typename Visit>
  void for_each_match(const std::string& name, Visit visit) const;
  std::string lowest_match(const std::string& name) const;
};

// The indexes of one disk's directories.
class NameIndex {
 public:
  // The entry of `dir` (empty for the current directory, otherwise ending
  // with '/') that equals `name` but for ASCII letter case; the lowest such
  // name in byte order when there are several; empty when there is none.
  // `dir_found`, when given, tells whether `dir` itself was there as written.
  std::string find_case_twin(const std::string& dir, const std::string& name,
                             bool* dir_found = nullptr);
  // Whatever the latest lookup found no longer holds for the next change:
  // called before each path is resolved, so that only a lookup made for
  // the change itself can spare it a look.
  void forget_check() { checked_dir_.clear(); }

  // Makes `dir` (as paths into it are written, ending with '/') a kept
  // directory for the rest of the run.
  void keep(const std::string& dir);
  bool kept(const std::string& dir) const { return kept_dirs_.count(dir) != 0; }
  // For a name about to be created in the kept directory `dir`: its case
  // twin as the index knows it, reading the directory only when there is no
  // index yet. `dir_found` as for find_case_twin.
  std::string twin_for_new_name(const std::string& dir, const std::string& name,
                                bool* dir_found);

 private:
  friend class EntryChange;
  using Indexes = std::unordered_map<std::string, DirIndex>;

  void drop_index(Indexes::iterator it);
  std::string scan_dir(const std::string& dir, const struct stat& st, const std::string& name);
  void keep_index(const std::string& dir, DirIndex&& index);
  bool last_changed_by_us(const std::string& dir, const struct stat& st) const;
  void remember_own_change(const std::string& dir);

  Indexes indexes_;
  // The names in all indexes together, counted when an index is made.
  std::size_t indexed_names_ = 0;
  // The directory whose index the latest lookup found current (or made),
  // with its time then: the change that follows such a lookup at once needs
  // no second look at the directory. Taken by that change.
  std::string checked_dir_;
  struct timespec checked_mtime_ {};
  // The modification time a directory had right after our latest change to
  // it, for directories without an index. A directory whose time still says
  // so was last changed by us, however recently: indexing it then is as
  // safe as keeping an index in step with our changes.
  std::unordered_map<std::string, struct timespec> own_changes_;
  std::unordered_set<std::string> kept_dirs_;
};

// One change we make to the entry `path` names (create, remove, rename
// from or to): made before the change, told when it succeeded. When the
// directory's index was current just before, it takes our change in without
// a new scan; otherwise it is dropped.
class EntryChange {
 public:
  EntryChange(NameIndex& index, const std::string& path);
  // The change succeeded; whether the entry is there now is looked at.
  void made();
  // The change succeeded and left the entry there (`present`) or not, as a
  // create or a remove does.
  void made(bool present);
  // An exclusive create failed: in a kept directory whose index did not
  // know the name, another program made it, and the index is read again.
  void failed();

 private:
  NameIndex& index_;
  std::string dir_, name_;
  bool index_current_ = false;
  bool kept_ = false;

  void take_in(bool present);
};

// Splits a path into its directory (with its '/', or empty) and its last
// name; trailing '/' are not part of the name.
void split_path(const std::string& path, std::string& dir, std::string& name);

}  // namespace platform
