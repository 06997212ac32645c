#include "tic/passthrough.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "core/ascii_case.h"
#include "core/crc32.h"
#include "filelist/filelist.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "tic/tic_reader.h"
#include "tic/tic_record.h"

namespace krov {
namespace {

// Records read and written per system call.
constexpr std::size_t kRecordsPerChunk = 1024;

std::string field_text(const unsigned char* field, std::size_t width) {
  // The last byte always ends the text.
  const unsigned char* end = field + width - 1;
  const unsigned char* nul = std::find(field, end, 0);
  return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(nul - field));
}

void put_field(std::string_view text, unsigned char* field, std::size_t width) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// The file's name followed directly by its area tag, upper-cased: the same
// text for a TIC and for the record of the file it travels with.
std::uint32_t pending_key(std::string_view file_name, std::string_view area_tag) {
  std::string text(file_name);
  text.append(area_tag);
  return crc32_string(upper_case(text));
}

using PendingKeys = std::unordered_set<std::uint32_t>;

// The keys of every TIC that waits in OutBOUND for the mailer. False when a
// TIC cannot be read: its file must not count as sent.
[[nodiscard]] bool collect_pending_keys(RunState& run, PendingKeys& keys) {
  const Settings& settings = run.settings;
  TicRecord tic;
  for (const platform::DirEntry& entry :
       run.disk.list_dir(settings.OutBOUND, "*" + settings.TICExtension)) {
    if (read_tic(run.disk, settings.OutBOUND + entry.name, tic, run.own, run.log) !=
        TicRead::read)
      return false;
    keys.insert(pending_key(tic.file_name, tic.area));
  }
  return true;
}

// Reads up to `count` whole records; a short piece at the end of the file
// is left unread. The number of records read.
std::size_t read_records(platform::File& file, std::vector<unsigned char>& buffer,
                         std::size_t count) {
  const std::size_t want = count * kPassthroughRecordSize;
  buffer.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const long n = file.read(buffer.data() + got, want - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got / kPassthroughRecordSize;
}

// Deletes a relayed file whose TICs have all been sent, and its file-list
// entry. A read-only file is protected, as on Windows. False when the file
// could not be deleted (logged): its record stays for the next clean-up.
bool delete_relayed_file(RunState& run, const PassthroughRecord& record) {
  run.log.message(" \x10 K-Rov Passthrough area '%s': deleting file %s\n", record.tag.c_str(),
                  record.path.c_str());
  const auto info = run.disk.stat_path(record.path);
  if (!info || info->read_only) return true;
  if (!run.disk.remove_file(record.path)) {
    run.log.message(" ? K-Rov Error: Cannot delete file %s\n", record.path.c_str());
    return false;
  }

  const Settings& settings = run.settings;
  if (!filelists_in_use(settings)) return true;
  const std::size_t slash = record.path.rfind('/');
  // A list that could not be written has been logged; the file is gone.
  static_cast<void>(filelist_remove(filelist_context(run.disk, run.log, settings),
                                    settings.FileListFormat, record.path.substr(slash + 1),
                                    record.path.substr(0, slash + 1) + settings.FileList));
  return true;
}

// Goes through PASSTH.BIN, writing the records to keep into `kept`. False
// when a write to `kept` failed.
bool filter_records(RunState& run, platform::File& records, platform::File& kept,
                    const PendingKeys& pending) {
  std::vector<unsigned char> chunk;
  std::vector<unsigned char> out;
  std::size_t count;
  while ((count = read_records(records, chunk, kRecordsPerChunk)) > 0) {
    out.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const PassthroughRecord record =
          read_passthrough_record(chunk.data() + i * kPassthroughRecordSize);
      const std::size_t slash = record.path.rfind('/');
      if (slash == std::string::npos) continue;
      if (pending.count(pending_key(std::string_view(record.path).substr(slash + 1),
                                    record.tag)) != 0 ||
          !delete_relayed_file(run, record)) {
        const std::size_t at = out.size();
        out.resize(at + kPassthroughRecordSize);
        write_passthrough_record(record, out.data() + at);
      }
    }
    if (!out.empty() && !kept.write(out.data(), out.size())) return false;
    if (count < kRecordsPerChunk) break;
  }
  return true;
}

}  // namespace

PassthroughRecord read_passthrough_record(const unsigned char* bytes) {
  PassthroughRecord record;
  record.path = field_text(bytes, PassthroughRecord::path_field);
  record.tag = field_text(bytes + PassthroughRecord::path_field, PassthroughRecord::tag_field);
  return record;
}

void write_passthrough_record(const PassthroughRecord& record, unsigned char* bytes) {
  put_field(record.path, bytes, PassthroughRecord::path_field);
  put_field(record.tag, bytes + PassthroughRecord::path_field, PassthroughRecord::tag_field);
}

std::string passthrough_file(const RunState& run) {
  return run.files.program_dir + "PASSTH.BIN";
}

std::string passthrough_new_file(const RunState& run) {
  return run.files.program_dir + "PASSTH.BI$";
}

PassthroughAdd passthrough_add(RunState& run, std::string_view area_tag,
                               std::string_view file_path) {
  const PassthroughRecord record{std::string(file_path), std::string(area_tag)};
  if (!record.fits()) {
    run.log.message(
        " ? K-Rov Error: Cannot record passthrough file %s of area '%s': name too long\n",
        record.path.c_str(), record.tag.c_str());
    return PassthroughAdd::not_added;
  }
  const std::string path = passthrough_file(run);
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::append, platform::Share::deny_none)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return PassthroughAdd::not_added;
  }
  unsigned char bytes[kPassthroughRecordSize];
  write_passthrough_record(record, bytes);
  const std::int64_t length = file.size();
  if (!file.write(bytes, sizeof bytes)) {
    // A piece of a record would shift every later record out of place.
    if (length >= 0) static_cast<void>(file.truncate(length));  // the write failure is logged
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return PassthroughAdd::not_added;
  }
  return PassthroughAdd::added;
}

PassthroughClean passthrough_clean(RunState& run) {
  PendingKeys pending;
  try {
    if (!collect_pending_keys(run, pending)) return PassthroughClean::stopped;
  } catch (const std::bad_alloc&) {
    run.log.message(" ? K-Rov Error: Not enough memory.\n");
    return PassthroughClean::stopped;
  }

  const std::string bin = passthrough_file(run);
  const std::string bin_new = passthrough_new_file(run);
  platform::File kept;
  if (!kept.open(run.disk, bin_new, platform::OpenMode::write, platform::Share::deny_all)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", bin_new.c_str());
    return PassthroughClean::list_kept;
  }
  platform::File records;
  if (!records.open(run.disk, bin, platform::OpenMode::update, platform::Share::deny_all)) {
    kept.close();
    static_cast<void>(run.disk.remove_file(bin_new));  // cleanup; the failure is the result
    return PassthroughClean::list_kept;
  }

  const bool written = filter_records(run, records, kept, pending) && kept.sync();
  records.close();
  kept.close();
  // Until the new list is whole, the old one stays: a record too many only
  // makes a later clean-up look for a file that is gone.
  if (!written) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", bin_new.c_str());
    static_cast<void>(run.disk.remove_file(bin_new));  // cleanup; the failure is the result
    return PassthroughClean::list_kept;
  }
  if (run.disk.rename_path(bin_new, bin) != platform::RenameResult::ok) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", bin.c_str());
    static_cast<void>(run.disk.remove_file(bin_new));  // cleanup; the failure is the result
    return PassthroughClean::list_kept;
  }
  return PassthroughClean::cleaned;
}

}  // namespace krov
