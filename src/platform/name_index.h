#pragma once
// Case-blind lookup of one name in a directory, for resolve_path. A
// directory of more than a few dozen entries keeps an index of its names
// between lookups, so that looking up
// many names that are not there stays linear in the directory's size; the
// index is dropped whenever the directory's modification time moves on
// without us. A directory that changes all the time is indexed too as long
// as the latest change was ours. What the index cannot see: another program adding a case
// twin within the same clock tick as one of our own changes to that large
// directory. Internal to the operating-system layer.

#include <string>

namespace platform {

// The entry of `dir` (empty for the current directory, otherwise ending
// with '/') that equals `name` but for ASCII letter case; the lowest such
// name in byte order when there are several; empty when there is none.
// `dir_found`, when given, tells whether `dir` itself was there as written.
std::string find_case_twin(const std::string& dir, const std::string& name,
                           bool* dir_found = nullptr);

// One change we make to the entry `path` names (create, remove, rename
// from or to): made before the change, told when it succeeded. When the
// directory's index was current just before, it takes our change in without
// a new scan; otherwise it is dropped.
class EntryChange {
 public:
  explicit EntryChange(const std::string& path);
  void made();

 private:
  std::string dir_, name_;
  bool index_current_ = false;
};

// Splits a path into its directory (with its '/', or empty) and its last
// name; trailing '/' are not part of the name.
void split_path(const std::string& path, std::string& dir, std::string& name);

}  // namespace platform
