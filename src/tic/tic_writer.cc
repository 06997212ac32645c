#include "tic/tic_writer.h"

#include <cstdio>

#include "core/crlf.h"
#include "core/fts_date.h"
#include "core/version.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "platform/process.h"

namespace krov {
namespace {

// Compact SeenBy lines are closed once they pass this length.
constexpr std::size_t compact_line_limit = 65;

std::string address_text(const Address& a) {
  char text[32];
  if (a.point != 0) {
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  } else {
    std::snprintf(text, sizeof text, "%d:%d/%d", a.zone, a.net, a.node);
  }
  return text;
}

std::string address_text_4d(const Address& a) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  return text;
}

void add_line(std::string& out, std::string_view keyword, std::string_view value) {
  out.append(keyword).append(" ").append(value).append("\n");
}

void add_seen_by_4d(std::string& out, const std::vector<Address>& seen_by) {
  for (const Address& a : seen_by) {
    if (a.zone != 0) add_line(out, "SeenBy", address_text(a));
  }
}

// Net/node words, the net left out while it repeats; lines are closed
// after the word that takes them past the limit, and one line end follows
// the last word whatever the state of its line.
void add_seen_by_compact(std::string& out, const std::vector<Address>& seen_by) {
  bool line_open = false;
  std::size_t length = 0;
  const Address* previous = nullptr;
  for (const Address& a : seen_by) {
    if (a.zone == 0) continue;
    if (!line_open) {
      out += "SeenBy";
      length = 6;
    }
    const std::string word = (!line_open || previous->net != a.net)
                                 ? " " + std::to_string(a.net) + "/" + std::to_string(a.node)
                                 : " " + std::to_string(a.node);
    out += word;
    length += word.size();
    line_open = true;
    previous = &a;
    if (length > compact_line_limit) {
      out += "\n";
      line_open = false;
    }
  }
  out += "\n";
}

}  // namespace

TicStamp current_tic_stamp(platform::Clock& clock) {
  TicStamp stamp;
  stamp.seconds = clock.now_seconds();
  stamp.date = fts_date_string(platform::local_time(stamp.seconds));
  stamp.tz = platform::get_env("TZ").value_or("");
  return stamp;
}

std::string format_tic(const TicRecord& record, const Address& to, const Address& from,
                       bool four_d, const std::vector<Address>& seen_by,
                       std::string_view password, const TicStamp& stamp) {
  std::string out;
  out.reserve(512 + record.path.size() + seen_by.size() * 8);
  out.append("Created ").append(stamp.date).append(" by K-Rov.");
  out.append(krov_platform).append(" ").append(krov_version).append("\n");
  add_line(out, "File", record.file_name);
  if (!record.description.empty()) add_line(out, "Desc", record.description);
  add_line(out, "Area", record.area);
  if (!record.magic.empty()) add_line(out, "Magic", record.magic);
  if (!record.replaces.empty()) add_line(out, "Replaces", record.replaces);
  if (record.crc != 0) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX", static_cast<unsigned long>(record.crc));
    add_line(out, "Crc", crc);
  }
  if (!record.origin.empty()) add_line(out, "Origin", record.origin);
  add_line(out, "From", address_text(from));
  add_line(out, "To", address_text(to));
  out += record.path;
  const bool addressed = to.zone != 0;
  if (addressed) {
    add_line(out, "Path",
             address_text(from) + " " + std::to_string(stamp.seconds) + " " + stamp.date +
                 " " + stamp.tz);
  }
  if (four_d) {
    add_seen_by_4d(out, seen_by);
  } else {
    add_seen_by_compact(out, seen_by);
  }
  if (addressed) {
    add_line(out, "Pw", password);
    if (record.receipt.zone != 0) add_line(out, "RRQ", address_text_4d(record.receipt));
  }
  return with_crlf(out);
}

namespace {

std::string tic_text(RunState& run, const TicRecord& record, const Address& to,
                     const Address& from, bool four_d, const std::vector<Address>& seen_by) {
  std::string password;
  if (to.zone != 0) {
    if (const NodeEntry* node = run.nodes.find_node(to)) password = node->password;
  }
  return format_tic(record, to, from, four_d, seen_by, password, current_tic_stamp(run.clock));
}

// Writes `text` into the opened `file`; a TIC cut short is removed (it
// would carry a partial SEEN-BY or no password).
TicWrite write_tic_text(RunState& run, platform::File& file, const std::string& path,
                        const std::string& text) {
  if (!file.write(text)) {
    file.close();
    static_cast<void>(run.disk.remove_file(path));  // cleanup; the failure is the result
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return TicWrite::failed;
  }
  file.close();
  return TicWrite::written;
}

// `text` whole on the disk under the unfinished name of `path`, then
// renamed to `path`. One left by a run cut off is stale and replaced.
TicWrite write_then_name(RunState& run, const std::string& dir, const std::string& path,
                         const std::string& text) {
  const std::string unfinished = dir + unfinished_name(path.substr(dir.size()));
  platform::File file;
  const bool opened =
      file.open(run.disk, unfinished, platform::OpenMode::create_new, platform::Share::deny_none) ||
      (run.disk.remove_file(unfinished) &&
       file.open(run.disk, unfinished, platform::OpenMode::create_new, platform::Share::deny_none));
  const bool whole = opened && file.write(text) && file.sync();
  file.close();
  if (!whole || run.disk.rename_path(unfinished, path) != platform::RenameResult::ok) {
    if (opened) static_cast<void>(run.disk.remove_file(unfinished));  // the failure is the result
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return TicWrite::failed;
  }
  return TicWrite::written;
}

}  // namespace

TicWrite write_tic(RunState& run, const std::string& path, const TicRecord& record,
                   const Address& to, const Address& from, bool four_d,
                   const std::vector<Address>& seen_by) {
  run.log.debug("Creating tic %s\n", path.c_str());
  if (!path.empty() && run.disk.exists(path)) {
    run.log.message(" ? K-Rov warning: Tic file %s exist", path.c_str());
  }
  const std::string text = tic_text(run, record, to, from, four_d, seen_by);
  platform::File file;
  if (!file.open(run.disk, path, platform::OpenMode::write, platform::Share::deny_write)) {
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
    return TicWrite::failed;
  }
  return write_tic_text(run, file, path, text);
}

NewTic write_new_tic(RunState& run, const std::string& dir, std::string_view extension,
                     const TicRecord& record, const Address& to, const Address& from,
                     bool four_d, const std::vector<Address>& seen_by, bool durable) {
  std::string text;
  // Bounded, so that a directory crowded with such names cannot hold the
  // run for ever.
  for (long draw = 0; draw <= 0xFFFF; ++draw) {
    std::string path = dir + temp_name(run.temp_names, run.clock, extension);
    if (draw == 0) text = tic_text(run, record, to, from, four_d, seen_by);
    if (durable) {
      if (run.disk.exists(path) || run.disk.is_symlink(path)) continue;
      run.log.debug("Creating tic %s\n", path.c_str());
      if (write_then_name(run, dir, path, text) != TicWrite::written) return {};
      return {.path = path};
    }
    // Created exclusively: one call both finds the name free and takes it.
    // No lock: nobody else has the new name yet, and no list names it
    // before it is written whole.
    platform::File file;
    const bool created =
        file.open(run.disk, path, platform::OpenMode::create_new, platform::Share::deny_none);
    // A dangling link takes its name too: the TIC is not written through it.
    if (!created && (run.disk.exists(path) || run.disk.is_symlink(path))) continue;
    run.log.debug("Creating tic %s\n", path.c_str());
    if (!created) {
      run.log.message(" ? K-Rov Error: Cannot write file %s\n", path.c_str());
      return {};
    }
    if (write_tic_text(run, file, path, text) != TicWrite::written) return {};
    return {.path = path};
  }
  NewTic none;
  none.no_free_name = true;
  return none;
}

void clear_unfinished_tics(platform::Disk& disk, const std::string& dir) {
  for (const platform::DirEntry& left : disk.list_dir(dir, kUnfinishedPattern)) {
    static_cast<void>(disk.remove_file(dir + left.name));  // the next run tries again
  }
}

std::string free_temp_path(platform::Disk& disk, platform::Clock& clock, TempNames& names,
                           const std::string& dir, std::string_view extension) {
  // Bounded, so that a directory crowded with such names cannot hold the
  // run for ever.
  for (long draw = 0; draw <= 0xFFFF; ++draw) {
    std::string path = dir + temp_name(names, clock, extension);
    // A dangling link takes its name too: the TIC is not written through it.
    if (!disk.exists(path) && !disk.is_symlink(path)) return path;
  }
  return {};
}

}  // namespace krov
