#pragma once
// The file-list changes of a whole scan, written once per list.
//
// Rewriting an area's list for every file filed into it costs a read of the
// list, a look at every listed file and a flush to the disk each time: a
// scan of thousands of files into big areas spends nearly all its time
// there. The scan gathers its changes here instead; flush() gives each
// list the one rewrite filelist_change makes of them, in the order they
// were made.
//
// A run killed before the flush must not leave filed files unlisted, so
// each added entry is also appended to its list at once (the list's last
// line is ended first when it lacks its line break). The rewrite at the
// flush leaves those lines out while the list still ends with them, and
// otherwise (another program wrote to the list since) reads them back and
// drops them as the duplicates they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filelist/filelist.h"
#include "platform/file.h"

namespace krov {

class FilelistUpdates {
 public:
  FilelistUpdates(const FilelistContext& context, std::string format);
  ~FilelistUpdates();  // flushes what is still pending
  FilelistUpdates(const FilelistUpdates&) = delete;
  FilelistUpdates& operator=(const FilelistUpdates&) = delete;

  // As filelist_remove and filelist_add, written at the flush.
  void remove(std::string_view name_mask, const std::string& list_path);
  void add(std::string_view description, std::string_view file_name, std::int64_t size,
           std::uint16_t date, const std::string& list_path);

  // Rewrites every changed list, in the order the lists were first changed.
  // failed when any list failed (logged by filelist_change).
  FilelistResult flush();

 private:
  struct PendingList {
    std::string path;
    std::vector<FilelistChange> changes;
    std::string appended;  // the text appended to the list since the start
  };
  PendingList& pending(const std::string& list_path);
  void append_entry(PendingList& list, const FilelistEntry& entry);
  void write_line(platform::File& list, std::int64_t size, const std::string& line,
                  PendingList& pending);
  void log_append_failed(const std::string& list_path);

  FilelistContext context_;
  std::string format_;
  std::vector<PendingList> lists_;
  std::unordered_map<std::string, std::size_t> by_path_;
};

}  // namespace krov
