#include "outbound/put.h"

#include <optional>
#include <unordered_set>

#include "areas/file_index.h"
#include "core/ascii_case.h"
#include "core/config_line.h"
#include "outbound/area_walk.h"
#include "platform/file.h"
#include "tic/kept_tic.h"
#include "tic/statistics.h"
#include "tic/tic_reader.h"
#include "tic/tic_writer.h"

namespace krov {
namespace {

// The line's value from position `start` on, leading blanks skipped.
std::string value_from(const std::string& line, std::size_t start) {
  if (start >= line.size()) return {};
  const std::size_t first = line.find_first_not_of(' ', start);
  return first == std::string::npos ? std::string() : line.substr(first);
}

struct DescriptionKeyword {
  const char* keyword;
  std::size_t value_start;
  std::string PutPresets::*preset;
};

// Tried in this order: the first keyword the line begins with takes it.
const DescriptionKeyword kDescriptionKeywords[] = {
    {"Desc", 5, &PutPresets::description},
    {"Alias", 6, &PutPresets::magic},
    {"Area", 5, &PutPresets::area},
    {"Replace", 8, &PutPresets::replaces},
};

class Put {
 public:
  Put(RunState& run, TossKeyboard& keyboard, const PutPresets& presets)
      : run_(run), keyboard_(keyboard), presets_(presets) {}

  void handle(const AreaFile& file);

 private:
  RunState& run_;
  TossKeyboard& keyboard_;
  const PutPresets& presets_;
  TicRecord record_;
  // Name keys of the files put in this run: a file met again (two masks
  // or two areas over one directory) is put once, also when its record was
  // appended and the held index cannot show it.
  std::unordered_set<std::uint32_t> put_;
};

void Put::handle(const AreaFile& file) {
  const AreaEntry& area = file.area;
  if (area_tag(area).empty()) return;
  const std::uint32_t key = index_name_key(file.path);
  if (put_.count(key)) return;

  IndexLookup found;
  const bool had_record = index_lookup(run_.file_index, file.path, found) == IndexFind::found;
  // A file whose TIC still waits in TICS is put already.
  if (!found.saved_tic.empty() &&
      read_tic(run_.disk, found.saved_tic, record_, run_.own, run_.log) == TicRead::read) {
    return;
  }
  hatch_file(run_, keyboard_, file, file_list_of(run_, file), presets_, record_);

  const std::string tic =
      draw_kept_tic_name(run_.disk, run_.clock, run_.settings.TICS, run_.settings.TICExtension);
  if (write_tic(run_, tic, record_, Address{}, area.AKA, true, {}) != TicWrite::written) return;
  put_.insert(key);

  FileIndex& index = run_.file_index;
  // The lookup aims the update; a failed write has been logged.
  if (had_record) static_cast<void>(index_lookup(index, file.path, found));
  static_cast<void>(index_update(index, run_.log, file.path, tic, 0, 0, !had_record, record_.crc));
  // Statistics decide nothing; a write that failed has been logged.
  static_cast<void>(record_traffic(run_, area.AKA, record_.file_name, record_.area,
                                   file.info.size, record_.crc));
}

}  // namespace

DescriptionRead read_description_file(platform::Disk& disk, const std::string& name,
                                      PutPresets& presets) {
  platform::File file;
  if (!file.open(disk, name, platform::OpenMode::read, platform::Share::deny_none))
    return DescriptionRead::cannot_open;
  while (const std::optional<std::string> line = read_config_line(file, config_line_length)) {
    for (const DescriptionKeyword& k : kDescriptionKeywords) {
      if (starts_with_ignoring_case(*line, k.keyword)) {
        presets.*k.preset = value_from(*line, k.value_start);
        break;
      }
    }
  }
  return DescriptionRead::read;
}

PutPresets put_presets(platform::Disk& disk, const CommandLine& line) {
  PutPresets presets;
  for (const auto& [letter, text] : line.put_options) {
    switch (letter) {
      case 'T':
        // One that cannot be opened sets nothing; the put goes on.
        static_cast<void>(read_description_file(disk, text, presets));
        break;
      case 'D': presets.description = text; break;
      case 'A': presets.magic = text; break;
      case 'R': presets.replaces = text; break;
      case 'E': presets.area = text; break;
      default: break;
    }
  }
  for (char& c : presets.description) {
    if (c == '_') c = ' ';
  }
  return presets;
}

void put_files(RunState& run, const std::string& mask, const PutPresets& presets) {
  TossKeyboard keyboard(run.log, run.clock, run.settings.WaitPrompt);
  put_files(run, mask, presets, keyboard);
}

void put_files(RunState& run, const std::string& mask, const PutPresets& presets,
               TossKeyboard& keyboard) {
  WalkScope scope;
  if (!presets.area.empty()) scope.area_tag = presets.area;
  scope.name_mask = mask;
  Put put(run, keyboard, presets);
  walk_area_files(run, keyboard, scope, [&put](const AreaFile& file) { put.handle(file); });
}

}  // namespace krov
