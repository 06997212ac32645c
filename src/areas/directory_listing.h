#pragma once
// The regular files of a directory, listed once and then asked many times:
// which of them match a wildcard, and which one a name stands for. A walk
// over several masks of one directory, and the file list kept in it, then
// cost one pass over that directory however many files it holds.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/disk.h"

namespace krov {

class DirectoryListing {
 public:
  // `dir` as a mask gives it: empty for the current directory, otherwise
  // ending with '/'. A missing directory lists as empty.
  DirectoryListing(platform::Disk& disk, std::string dir);

  // The files whose names match the wildcard (platform::wildcard_match), by
  // name with letter case ignored, as a wildcard listing gives them.
  std::vector<const platform::DirEntry*> matching(const std::string& pattern) const;

  // The file a name stands for, found as the file system layer finds it:
  // the exact name first, otherwise the lowest case twin in byte order.
  // nullptr when there is none.
  const platform::DirEntry* find(const std::string& name) const;

  // Takes in a change to the file of that name made since the listing (it
  // was rewritten, replaced or removed). False when the listing cannot
  // take it in (the name is new to it) and has to be made again.
  bool take_change(const std::string& name);

 private:
  const platform::DirEntry* live(std::size_t position) const;

  platform::Disk& disk_;
  std::string dir_;
  std::vector<platform::DirEntry> entries_;
  std::vector<bool> gone_;  // removed since the listing
  std::unordered_map<std::string, std::size_t> exact_;
  std::unordered_map<std::string, std::size_t> twins_;  // upper-cased name
};

// The listings of the directories one walk needs, each made on first
// demand, by the directory's text.
class DirectoryListings {
 public:
  explicit DirectoryListings(platform::Disk& disk) : disk_(disk) {}
  DirectoryListing& of(const std::string& dir);
  // After a change to the file `name` in `dir`.
  void changed(const std::string& dir, const std::string& name);

 private:
  platform::Disk& disk_;
  std::unordered_map<std::string, DirectoryListing> listings_;
};

}  // namespace krov
