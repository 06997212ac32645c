#pragma once
// Directory operations shared by every mode: existence, creation of a
// whole path, the guard directory, removal, deleting files by mask.
// Paths use '/'; one trailing '/' on a directory is ignored.

#include <string>

#include "core/log.h"
#include "platform/disk.h"

namespace krov {

// The empty subdirectory K-Rov keeps in an outbound or file-box directory
// while it writes there; programs that honour it stay away meanwhile.
inline constexpr const char* kGuardDirName = "TEMPTEMP.$$$";

// True for an empty path (the current directory) and for a directory;
// false for a plain file or nothing.
[[nodiscard]] bool dir_exists(platform::Disk& disk, const std::string& path);

// Writes what was written into the file system of `dir` through to the
// disk, so that what stands for it may go. An empty or missing directory
// holds nothing to sync. False, logged, when the sync failed.
[[nodiscard]] bool sync_directory(platform::Disk& disk, Log& log, const std::string& dir);

// Whether a directory operation left things as asked: the directory
// there (made or found), or removed.
enum class [[nodiscard]] DirResult { done, failed };

// Creates every missing level of `path`; with `guard`, also the guard
// directory inside it. done when `path` is a directory afterwards (a guard
// that could not be made does not count).
DirResult make_dir_tree(platform::Disk& disk, const std::string& path, bool guard);

// Like make_dir_tree without guard, after trailing blanks are cut.
DirResult ensure_dir(platform::Disk& disk, const std::string& path);

// Removes one empty directory.
DirResult remove_dir(platform::Disk& disk, const std::string& path);

// Removes the guard directory inside `directory`.
DirResult remove_guard_dir(platform::Disk& disk, const std::string& directory);

// Deletes the regular files of `directory` that match the wildcard `mask`
// ("*.*" when empty); subdirectories stay. A read-only file is protected
// and stays too, as on Windows. Failures are ignored: a file left is
// found again by whoever looks next.
void delete_files_by_mask(platform::Disk& disk, const std::string& directory,
                          const std::string& mask);

// Whether the directory (with or without its final '/') is a symbolic
// link. Directories K-Rov makes for itself in places others can write
// (file boxes, another zone's outbound, a point's directory) are not
// used when they are: a link would carry K-Rov's writes elsewhere.
[[nodiscard]] bool is_linked_dir(platform::Disk& disk, const std::string& directory);

// `directory` and `name` joined by exactly one '/'; `name` alone when the
// directory is empty (the current directory).
std::string join_path(const std::string& directory, const std::string& name);

}  // namespace krov
