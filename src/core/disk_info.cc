#include "core/disk_info.h"

#include "core/dir_utils.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {
namespace {

constexpr std::uint64_t kUncountable = std::uint64_t(4194304) * 1024;  // 4 GiB

// The path one level up: "a/b/c" -> "a/b", "/a" -> "/", "a" -> "" (the
// current directory). Nothing above "/" and "".
std::optional<std::string> parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") return std::nullopt;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::uint32_t capped_free_space(std::optional<std::uint64_t> free_bytes) {
  if (!free_bytes || *free_bytes >= kUncountable) return kFreeSpaceCap;
  return static_cast<std::uint32_t>(*free_bytes);
}

std::uint32_t free_space(platform::Disk& disk, const std::string& path) {
  std::optional<std::string> probe = path;
  while (probe) {
    if (auto bytes = disk.free_bytes(*probe)) return capped_free_space(bytes);
    probe = parent_of(*probe);
  }
  return kFreeSpaceCap;
}

bool lacks_space_for(platform::Disk& disk, const std::string& path, std::uint64_t size) {
  const std::uint32_t free = free_space(disk, path);
  return free != kFreeSpaceCap && free < size;
}

bool long_names_supported(platform::Disk& disk, const std::string& directory) {
  if (directory.empty()) return false;
  const std::string probe = join_path(directory, "$$$$$$$$X.TMP");
  if (disk.exists(probe)) return true;
  platform::File file;
  if (!file.open(disk, probe, platform::OpenMode::create_new, platform::Share::deny_none))
    return false;
  file.close();
  // A file system that keeps 8.3 names only would have cut the name.
  const bool kept = disk.exists(probe);
  static_cast<void>(disk.remove_file(probe));  // a probe left behind does no harm
  return kept;
}

}  // namespace krov
