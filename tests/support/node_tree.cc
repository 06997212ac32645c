/*
 * Implements the whole-tree helpers: a recursive copy that replaces existing files, a map of every
 * entry for before-and-after comparisons, and a tmpfs mounted through the shell, whose success
 * alone decides whether the destructor unmounts it.
 */
#include "support/node_tree.h"

#include <filesystem>
#include <system_error>

#include "platform/process.h"
#include "support/run_krov.h"

namespace krov::test {

namespace fs = std::filesystem;

void copy_tree(const std::string& from, const std::string& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::map<std::string, std::string> snapshot_tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    // Links are tested first because is_directory follows the link; the iterator does not descend
    // through directory links, so any link is recorded only as "<link>" and its target's bytes are
    // never read.
    if (entry.is_symlink()) tree[name] = "<link>";
    else if (entry.is_directory()) tree[name] = "<dir>";
    else tree[name] = read_bytes(entry.path().string());
  }
  return tree;
}

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
  const std::string command = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                              " krov-test " + shell_quote(path()) + " 2>/dev/null";
  // The mount's error output is discarded, so a run without root just leaves mounted() false and
  // the object then never unmounts.
  mounted_ = platform::run_command(command) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) platform::run_command("umount " + shell_quote(path()));
}

}  // namespace krov::test
