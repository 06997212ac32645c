/*
 * Fills a TIC record for a file of an area that came without one, in a fixed order. The record is
 * started by init_tic_record, and the directory's file list can supply a description. A preset
 * overrides that description, and an operator prompt fills it only when it is still empty. A
 * description that was not taken from the list is written back into it. The replaces and magic
 * names then come from presets or prompts, each cut to its field width, and the area's Notify file
 * is told last.
 */
#include "outbound/hatch.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "filelist/filelist.h"
#include "platform/clock.h"
#include "tic/area_creation.h"

namespace krov {
namespace {

// How much of an answer or preset each field takes.
constexpr std::size_t kDescriptionWidth = 255;
constexpr std::size_t kReplacesWidth = 39;
constexpr std::size_t kMagicWidth = 79;

const char* const kNoDescription = "(Description not available)";

// Cuts by bytes: a 300-character answer keeps its first 255.
std::string cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// " [Waiting N seconds]" and the arrow that ends every prompt.
std::string waiting(long seconds) {
  return " [Waiting " + std::to_string(seconds) + " seconds]\n --> ";
}

// Clamps rather than wrapping: a 5 GB file is reported as 2147483647 bytes, not as a negative
// size.
std::int32_t notified_size(std::uint64_t size) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// The description, and whether the file list has to learn it.
bool take_description(RunState& run, TossKeyboard& keyboard, const PutPresets& presets,
                      TicRecord& record) {
  // A preset wins even over the file list's description, and true makes the list be rewritten with
  // the preset.
  if (!presets.description.empty()) {
    record.set_description(cut(presets.description, kDescriptionWidth));
    return true;
  }
  // The description came from the file list, so the list needs no update.
  if (!record.description.empty()) return false;
  const std::optional<std::string> answer =
      keyboard.ask(" ! Enter the description" + waiting(run.settings.WaitPrompt));
  // Only a time-out gives the placeholder; an empty line typed is an answer and leaves an empty
  // description.
  if (answer) {
    record.set_description(cut(*answer, kDescriptionWidth));
  } else {
    record.set_description(kNoDescription);
    keyboard.echo(std::string(" ") + kNoDescription + "\n");
  }
  return true;
}

void take_replaces(RunState& run, TossKeyboard& keyboard, const AreaFile& file,
                   const PutPresets& presets, TicRecord& record) {
  if (!presets.replaces.empty()) {
    record.set_replaces(cut(presets.replaces, kReplacesWidth));
    return;
  }
  const std::optional<std::string> answer =
      keyboard.ask(" ! File " + file.name + " replaces" + waiting(run.settings.WaitPrompt));
  if (answer) {
    record.set_replaces(cut(*answer, kReplacesWidth));
  } else {
    // On time-out the file is said to replace its own name, echoed so the console shows the
    // choice.
    record.set_replaces(record.file_name);
    keyboard.echo(" " + record.replaces + "\n");
  }
}

void take_magic(RunState& run, TossKeyboard& keyboard, const AreaFile& file,
                const PutPresets& presets, TicRecord& record) {
  if (!presets.magic.empty()) {
    record.set_magic(cut(presets.magic, kMagicWidth));
    return;
  }
  const std::optional<std::string> answer =
      keyboard.ask(" ! Magic word (Alias) for file " + file.name +
                   waiting(run.settings.WaitPrompt));
  if (answer) {
    record.set_magic(cut(*answer, kMagicWidth));
  } else {
    // On time-out the magic name stays as init_tic_record left it; only the prompt line is ended.
    keyboard.echo("\n");
  }
}

}  // namespace

std::string file_list_of(const RunState& run, const AreaFile& file) {
  if (!filelists_in_use(run.settings)) return {};
  return file.dir + run.settings.FileList;
}

void hatch_file(RunState& run, TossKeyboard& keyboard, const AreaFile& file,
                const std::string& file_list, const PutPresets& presets, TicRecord& record) {
  const AreaEntry& area = file.area;
  const FilelistContext lists = filelist_context(run.disk, run.log, run.settings);
  init_tic_record(record, file.name, area);
  if (!file_list.empty()) {
    std::string listed;
    if (filelist_lookup(lists, file_list, file.name, listed) == FilelistResult::done)
      record.set_description(listed);
  }
  run.log.message(" \x04 K-Rov is putting new file %s in area %s\n", file.name.c_str(),
                  area.Area.value_or("").c_str());

  // The file's old list line is removed before the new one is added, so the list gets the current
  // description and size.
  if (take_description(run, keyboard, presets, record) && !file_list.empty()) {
    const std::string& format = run.settings.FileListFormat;
    // A list that could not be written has been logged; the file goes out.
    static_cast<void>(filelist_remove(lists, format, file.name, file_list));
    static_cast<void>(filelist_add(lists, format, record.description, file.name,
                                   static_cast<std::int64_t>(file.info.size),
                                   platform::to_dos_time(file.info.mtime).date, file_list));
  }
  take_replaces(run, keyboard, file, presets, record);
  take_magic(run, keyboard, file, presets, record);
  // The file goes out whether or not the Notify file could be told.
  static_cast<void>(notify_new_file(run, record, area, notified_size(file.info.size)));
}

}  // namespace krov
