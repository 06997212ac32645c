/*
 * Supplies the parts of Disk that need only stat_path: same_file, is_dir, is_regular_file and the
 * default open_directory. It also holds the case-blind wildcard match and the name ordering that
 * listings use. The default directory handle joins the resolved base with each name and stats the
 * result, so each lookup still walks the whole path.
 */
#include "platform/disk.h"

#include <algorithm>

namespace platform {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches the whole name against the pattern: '*' any run, '?' one character,
// letters without regard to case. Backtracks only to the last '*', which
// keeps it linear in practice.
bool match_from(const std::string& name, const std::string& pattern) {
  std::size_t ni = 0, pi = 0;
  // star is the pattern index of the last '*' seen, and star_ni is the name index where that
  // star's run currently ends.
  std::size_t star = std::string::npos, star_ni = 0;
  while (ni < name.size()) {
    if (pi < pattern.size() && pattern[pi] == '*') {
      star = pi++;
      star_ni = ni;
    } else if (pi < pattern.size() &&
               (pattern[pi] == '?' || ascii_lower(pattern[pi]) == ascii_lower(name[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      // On a mismatch the last star takes one more name character and matching restarts just after
      // it.
      pi = star + 1;
      ni = ++star_ni;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == '*') ++pi;
  return pi == pattern.size();
}

// A directory looked at one name at a time through the disk's stat_path.
class StatEachName : public DirectoryHandle {
 public:
  StatEachName(Disk& disk, std::string dir) : disk_(disk), dir_(std::move(dir)) {}
  std::optional<FileInfo> stat_name(const std::string& name) override {
    return disk_.stat_path(dir_ + name);
  }

 private:
  Disk& disk_;
  std::string dir_;
};

}  // namespace

std::unique_ptr<DirectoryHandle> Disk::open_directory(const std::string& dir) {
  std::string base = resolve_path(dir);
  // The slash lets dir_ + name form a path; an empty base stays empty, so names are looked up as
  // written.
  if (!base.empty() && base.back() != '/') base += '/';
  return std::make_unique<StatEachName>(*this, std::move(base));
}

bool Disk::same_file(const std::string& a, const std::string& b) {
  const std::optional<FileInfo> first = stat_path(a);
  const std::optional<FileInfo> second = stat_path(b);
  // A path that does not exist makes this false, even when both arguments are the same string.
  return first && second && first->device == second->device && first->inode == second->inode;
}

bool Disk::is_dir(const std::string& path) {
  auto info = stat_path(path);
  return info && info->is_dir;
}

bool Disk::is_regular_file(const std::string& path) {
  auto info = stat_path(path);
  return info && info->is_regular;
}

bool wildcard_match(const std::string& name, const std::string& pattern) {
  if (match_from(name, pattern)) return true;
  // "X.*" also takes names without any dot, as "X" would.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return match_from(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

bool less_ignoring_case(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(ascii_lower(a[i]));
    unsigned char y = static_cast<unsigned char>(ascii_lower(b[i]));
    if (x != y) return x < y;
  }
  // A prefix sorts first: "ab" comes before "Abc".
  if (a.size() != b.size()) return a.size() < b.size();
  // Names equal but for case fall back to byte order, so "ABC" sorts before "abc".
  return a < b;
}

// The handle comes from the disk's open_directory, so a disk that overrides it supplies its own
// lookup.
OpenDirectory::OpenDirectory(Disk& disk, const std::string& dir)
    : handle_(disk.open_directory(dir)) {}

}  // namespace platform
