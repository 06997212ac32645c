#include "areas/file_index.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/ascii_case.h"
#include "core/crc32.h"
#include "core/log.h"
#include "core/program_files.h"
#include "platform/disk.h"

namespace krov {
namespace {

// Records read or written per system call.
constexpr std::size_t kRecordsPerChunk = 4096;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number that the last path component starts with, read as up to eight
// hexadecimal digits; 0 when it starts otherwise.
std::uint32_t saved_tic_number(std::string_view saved_tic) {
  const std::size_t slash = saved_tic.rfind('/');
  if (slash != std::string_view::npos) saved_tic.remove_prefix(slash + 1);
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < saved_tic.size() && i < 8; ++i) {
    const int digit = hex_digit(saved_tic[i]);
    if (digit < 0) break;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

std::string saved_tic_path(const SavedTicNaming& tics, std::uint32_t number) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(number));
  return tics.dir + hex + tics.extension;
}

// Writes the records from offset 0 on, in large pieces. True when all were
// written.
bool write_records_at_start(platform::File& bin, const std::vector<IndexRecord>& records) {
  bool written = bin.seek(0);
  std::vector<unsigned char> chunk(kRecordsPerChunk * kIndexRecordSize);
  for (std::size_t first = 0; written && first < records.size(); first += kRecordsPerChunk) {
    const std::size_t n = std::min(kRecordsPerChunk, records.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
      write_index_record(records[first + i], chunk.data() + i * kIndexRecordSize);
    }
    written = bin.write(chunk.data(), n * kIndexRecordSize);
  }
  return written;
}

IndexWrite written_as(bool written) { return written ? IndexWrite::written : IndexWrite::failed; }

}  // namespace

std::uint32_t index_name_key(std::string_view path) {
  return ~crc32_string(upper_case(path));
}

// Reads `count` records from the start of K-ROV.BIN. A short read keeps the
// records read so far: writing back fewer records than the file holds
// leaves the rest of it as it is.
void FileIndex::read_table(std::size_t count) {
  records_.reserve(count);
  first_of_key_.reserve(count);
  std::vector<unsigned char> chunk(kRecordsPerChunk * kIndexRecordSize);
  if (!bin_.seek(0)) return;  // nothing read: as a read that fails at once
  std::size_t remaining = count;
  while (remaining > 0) {
    const std::size_t want = std::min(remaining, kRecordsPerChunk) * kIndexRecordSize;
    std::size_t got = 0;
    while (got < want) {
      const long n = bin_.read(chunk.data() + got, want - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    for (std::size_t offset = 0; offset + kIndexRecordSize <= got; offset += kIndexRecordSize) {
      const IndexRecord record = read_index_record(chunk.data() + offset);
      first_of_key_.emplace(record.name_key, records_.size());
      records_.push_back(record);
    }
    if (got < want) return;
    remaining -= want / kIndexRecordSize;
  }
}

void FileIndex::release_table() {
  records_.clear();
  records_.shrink_to_fit();
  first_of_key_.clear();
  last_found_.reset();
}

// Keeps the hash equal to "first record of each key" when a replacement
// changes the key at `position` (the callers replace a record by one of the
// same name, so this is rare).
void FileIndex::replace_record(std::size_t position, const IndexRecord& record) {
  const std::uint32_t old_key = records_[position].name_key;
  records_[position] = record;
  if (record.name_key == old_key) return;

  auto old_first = first_of_key_.find(old_key);
  if (old_first != first_of_key_.end() && old_first->second == position) {
    auto next = std::find_if(records_.begin() + static_cast<std::ptrdiff_t>(position) + 1,
                             records_.end(),
                             [&](const IndexRecord& r) { return r.name_key == old_key; });
    if (next == records_.end()) {
      first_of_key_.erase(old_first);
    } else {
      old_first->second = static_cast<std::size_t>(next - records_.begin());
    }
  }
  auto [new_first, inserted] = first_of_key_.emplace(record.name_key, position);
  if (!inserted && new_first->second > position) new_first->second = position;
}

bool FileIndex::report_write(bool written, Log& log) {
  if (written) {
    write_failure_reported_ = false;
  } else if (!write_failure_reported_) {
    log.message(" ? K-Rov Error: Cannot write file %s\n", bin_path_.c_str());
    write_failure_reported_ = true;
  }
  return written;
}

IndexOpen open_index(FileIndex& index, platform::Disk& disk, const ProgramFiles& files,
                     bool rebuilding, SavedTicNaming tics) {
  index.bin_.close();
  index.release_table();
  index.bin_path_ = files.bin;
  index.tics_ = std::move(tics);

  if (!rebuilding && disk.exists(files.bl)) return IndexOpen::needs_rebuild;

  if (!index.bin_.open(disk, files.bin, platform::OpenMode::update_or_create,
                       platform::Share::deny_write)) {
    // Tell a sharing refusal from a file we could not have had anyway.
    platform::File probe;
    if (probe.open(disk, files.bin, platform::OpenMode::update, platform::Share::deny_none)) {
      return IndexOpen::in_use;
    }
    return IndexOpen::cannot_open;
  }

  const std::int64_t length = index.bin_.size();
  if (length < 0) {
    index.bin_.close();
    return IndexOpen::cannot_open;
  }
  if (!rebuilding && length % static_cast<std::int64_t>(kIndexRecordSize) != 0) {
    index.bin_.close();
    return IndexOpen::needs_rebuild;
  }
  return IndexOpen::ok;
}

IndexLoad load_index(FileIndex& index, Log& log) {
  // A failed write-back has been logged; the file keeps what it had.
  if (!index.records_.empty()) static_cast<void>(save_index(index, log));
  index.release_table();
  if (!index.is_open()) return IndexLoad::not_open;

  const std::int64_t length = std::max<std::int64_t>(index.bin_.size(), 0);
  const long count = static_cast<long>(length / static_cast<std::int64_t>(kIndexRecordSize));
  log.debug(" Allocated %ld entries.\n", count);
  if (count == 0) return IndexLoad::loaded;

  try {
    index.read_table(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    index.release_table();
    log.message(" ? K-Rov Error: Not enough memory.\n");
    return IndexLoad::out_of_memory;
  }
  return IndexLoad::loaded;
}

IndexWrite save_index(FileIndex& index, Log& log) {
  if (index.records_.empty() || !index.is_open()) return IndexWrite::written;
  const bool written = write_records_at_start(index.bin_, index.records_);
  return written_as(index.report_write(written, log));
}

IndexWrite close_index(FileIndex& index, Log& log) {
  const IndexWrite result = save_index(index, log);
  index.bin_.close();
  index.release_table();
  return result;
}

IndexWrite truncate_index(FileIndex& index, Log& log) {
  index.release_table();
  if (!index.is_open()) return IndexWrite::failed;
  return written_as(index.report_write(index.bin_.truncate(0), log));
}

IndexWrite rewrite_index(FileIndex& index, Log& log, const std::vector<IndexRecord>& records) {
  if (truncate_index(index, log) != IndexWrite::written) return IndexWrite::failed;
  const bool written = write_records_at_start(index.bin_, records);
  return written_as(index.report_write(written, log));
}

IndexFind index_lookup(FileIndex& index, std::string_view path, IndexLookup& found) {
  found = IndexLookup{};
  index.last_found_.reset();
  const auto first = index.first_of_key_.find(index_name_key(path));
  if (first == index.first_of_key_.end()) return IndexFind::not_found;

  const IndexRecord& record = index.records_[first->second];
  found.file_date = record.file_date;
  found.file_time = record.file_time;
  found.content_crc = record.content_crc;
  if (record.tic_number != 0) found.saved_tic = saved_tic_path(index.tics_, record.tic_number);
  index.last_found_ = first->second;
  return IndexFind::found;
}

IndexWrite index_update(FileIndex& index, Log& log, std::string_view path,
                        std::string_view saved_tic, std::uint16_t file_date,
                        std::uint16_t file_time, bool append, std::uint32_t content_crc) {
  IndexRecord record;
  record.name_key = index_name_key(path);
  record.tic_number = saved_tic_number(saved_tic);
  record.file_time = file_time;
  record.file_date = file_date;
  record.content_crc = content_crc;

  if (append) {
    if (!index.is_open()) return IndexWrite::failed;
    unsigned char bytes[kIndexRecordSize];
    write_index_record(record, bytes);
    const std::int64_t end = index.bin_.size();
    const bool written = end >= 0 && index.bin_.seek(end) && index.bin_.write(bytes, sizeof bytes);
    return written_as(index.report_write(written, log));
  }
  if (index.last_found_ && *index.last_found_ < index.records_.size()) {
    const std::size_t position = *index.last_found_;
    index.replace_record(position, record);
    // Written through at once as well: a run that dies before its end must
    // not leave the file with a record that names a kept TIC already gone.
    if (index.is_open()) {
      unsigned char bytes[kIndexRecordSize];
      write_index_record(record, bytes);
      const auto offset = static_cast<std::int64_t>(position * kIndexRecordSize);
      const bool written = index.bin_.seek(offset) && index.bin_.write(bytes, sizeof bytes);
      if (!index.report_write(written, log)) return IndexWrite::failed;
    }
  }
  return IndexWrite::written;
}

}  // namespace krov
