/*
 * Creates a file area for the sender of a TIC record, and writes the notices for new areas and new
 * files. create_area checks for table space, then the sender's address, create permission and
 * password. It then makes a fresh directory under CreatPath, fills a free table entry and notifies
 * the NewAreaNotify targets. Both kinds of notice read run.template_values, so set_new_area_values
 * or set_new_file_values must fill those values before a template is expanded. Each notice expands
 * nanotify.tpl or nfnotify.tpl from the program directory.
 */
#include "tic/area_creation.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "areas/created_comment.h"
#include "core/address.h"
#include "core/ascii_case.h"
#include "core/dir_utils.h"
#include "core/fts_date.h"
#include "core/option_flags.h"
#include "netmail/netmail_writer.h"
#include "netmail/template.h"
#include "platform/file.h"
#include "platform/disk.h"

namespace krov {

namespace {

// A directory name keeps at most this many characters of the tag.
constexpr std::size_t directory_name_width = 8;
// Suffixes run from .000 to .998, so up to 1000 names are tried, counting the plain one.
constexpr int last_directory_number = 998;
// Only this many characters of the target list are read; targets beyond them are ignored.
constexpr std::size_t max_targets_text = 499;

constexpr std::uint16_t notify_attribute = 0x0181;  // Private, KillSent, Local

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// There is room when the table is below capacity or holds an unused entry. create_area uses
// free_entry() unchecked after this test.
bool has_free_entry(const AreaTable& table) {
  return table.entries.size() < AreaTable::capacity ||
         std::any_of(table.entries.begin(), table.entries.end(),
                     [](const AreaEntry& e) { return !e.in_use(); });
}

// The first eight characters of the tag, made safe to stand as one
// directory level: a dot would read as an extension, and a slash,
// backslash, colon, blank or control character would climb out of
// CreatPath, nest, or split the Path mask list.
std::string directory_name(std::string_view tag) {
  // For example, the tag "NEW.FILES.X" gives "NEW.FILE", which becomes "NEW_FILE".
  std::string name(tag.substr(0, directory_name_width));
  for (char& c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '.' || c == '/' || c == '\\' || c == ':' || c == ' ' || u < 0x20 || u == 0x7F)
      c = '_';
  }
  return name;
}

bool make_new_dir(platform::Disk& disk, const std::string& path) {
  // A path that already exists counts as taken, so an existing directory is never reused for a new
  // area.
  return !disk.exists(path) && make_dir_tree(disk, path, false) == DirResult::done;
}

// The plain form first, then name.000 up to name.998; the first that does
// not exist yet and can be made. Nothing when none can (logged).
std::optional<std::string> make_area_directory(RunState& run, const std::string& name) {
  const std::string& base = run.settings.CreatPath;
  // CreatPath is joined as given, with no separator added between it and the name.
  std::string path = base + name + "/";
  if (make_new_dir(run.disk, path)) return path;
  for (int number = 0; number <= last_directory_number; ++number) {
    char suffix[16];
    // For example, name NEWFILES and number 7 give "NEWFILES.007/".
    std::snprintf(suffix, sizeof suffix, ".%03d/", number);
    path = base + name + suffix;
    if (make_new_dir(run.disk, path)) return path;
  }
  // The path logged is the last one tried, the one ending in ".998/".
  run.log.message(" ? K-Rov Error: Unable to create %s\n", path.c_str());
  return std::nullopt;
}

// Whether the sender may create areas; logs the refusal.
bool may_create(RunState& run, const TicRecord& record, const Address& sender) {
  const char* tag = record.area.c_str();
  const char* from = record.from.c_str();
  const NodeEntry* node = run.nodes.find_node(sender);
  if (!node) {
    run.log.message(" ? K-Rov Error: Unknown node %s\n", from);
    return false;
  }
  // Evaluated with the main address as context, since the area and its AKA do not exist yet.
  std::uint32_t flags = evaluate_flags(node->flags, 0, sender, run.own.main);
  if (!(flags & flag::create_areas)) {
    run.log.message(" ? K-Rov Error: Creating area (%s) not permited for %s\n", tag, from);
    return false;
  }
  // A node with no password can never create areas, whatever the TIC carries.
  if (node->password.empty()) {
    run.log.message(
        " ? K-Rov Error: Creating area (%s) not permited for %s with blank password \n", tag,
        from);
    return false;
  }
  // The TIC password must equal the node's password, ignoring letter case.
  if (!equals_ignoring_case(record.password, node->password)) {
    run.log.message(" ? K-Rov Error: Creating area (%s) not permited for %s with password %s\n",
                    tag, from, record.password.c_str());
    return false;
  }
  return true;
}

// Uplinks and Downlinks of a new area. With automatic subscription ("+Y"
// in DefaultFlags for the sender) the sender is linked both ways beside
// the default downlinks; otherwise it is the only uplink.
void set_links(const RunState& run, const Address& sender, AreaEntry& entry) {
  const std::string& defaults = run.settings.DefaultDownlink;
  std::string sender_text = format_address(sender, entry.AKA);
  // Evaluated against entry.AKA, so fill_new_area must set the AKA before it calls this.
  std::uint32_t flags = evaluate_flags(run.settings.DefaultFlags, 0, sender, entry.AKA);
  if (flags & flag::two_way) {
    std::string links = defaults;
    // The sender is appended only when it is not already among the defaults, so it is not listed
    // twice.
    if (!match_address_list(links, sender, entry.AKA)) links += " " + sender_text;
    entry.Uplinks = links;
    entry.Downlinks = links;
  } else {
    entry.Uplinks = sender_text;
    // With no defaults Downlinks stays unset, and create_area then logs no subscription.
    if (!defaults.empty()) entry.Downlinks = defaults;
  }
}

void fill_new_area(const RunState& run, const TicRecord& record, const Address& sender,
                   const std::string& directory, AreaEntry& entry) {
  // The TIC's To address becomes the AKA only when it has a zone and is one of this system's own
  // addresses; otherwise the main address is used.
  entry.AKA = record.to.zone != 0 && is_own_address(record.to, run.own) ? record.to : run.own.main;
  entry.Path = directory;
  entry.Flags = run.settings.DefaultFlags;
  // table_report recognises comments of this kind and marks them so that their '~' characters come
  // out as written.
  entry.Comment = created_area_comment(record.area, fts_date_string(run.clock));
  entry.Area = record.area;
  if (!run.settings.DefaultNotifyFile.empty()) entry.Notify = run.settings.DefaultNotifyFile;
  entry.Group = run.settings.CreatGroup;
  // Called last because set_links reads the AKA set above.
  set_links(run, sender, entry);
}

void set_new_area_values(RunState& run, const TicRecord& record, const AreaEntry& area) {
  TemplateValues& v = run.template_values;
  v.file_name = record.file_name;
  v.area_tag = record.area;
  v.description = record.description;
  v.magic = record.magic;
  // A new area has no file yet; set_new_file_values overwrites the size.
  v.file_size = 0;
  v.area_comment = area.Comment.value_or("");
  v.sender = record.from;
  v.origin = record.origin;
  v.replaces = record.replaces;
}

void set_new_file_values(RunState& run, const TicRecord& record, const AreaEntry& area,
                         std::int32_t file_size) {
  set_new_area_values(run, record, area);
  run.template_values.file_size = file_size;
  // With no From line, the Origin stands as the sender.
  if (record.from.empty()) run.template_values.sender = record.origin;
}

// Expands the template into the open `out`; a short write is logged.
ExpandResult expand_into(RunState& run, platform::File& tpl, platform::File& out,
                         const std::string& out_name, const Address& aka) {
  const ExpandResult result = expand_template(
      tpl, out, aka, template_context_now(run.disk, run.clock, run.template_values, run.own.main));
  if (result == ExpandResult::write_failed)
    run.log.message(" ? K-Rov Error: Cannot write file %s\n", out_name.c_str());
  return result;
}

void notify_by_netmail(RunState& run, const AreaEntry& area, const Address& to,
                       const std::string& template_path) {
  run.log.message(" \x10 K-Rov: Creating New Area (%s) notify message to %d:%d/%d.%d\n",
                  area.Area.value_or("").c_str(), to.zone, to.net, to.node, to.point);
  Netmail m;
  m.destination = to;
  m.origin = run.own.main;
  m.to_name = "SysOp";
  m.subject = "K-Rov New Area Notification";
  m.body_file = template_path;
  m.attribute = notify_attribute;
  // These notices always go direct, whatever the node flags say.
  m.flags = netmail_flags::dir;
  static_cast<void>(create_netmail(run, m));  // a failure is logged by the writer
}

void notify_by_file(RunState& run, const AreaEntry& area, const std::string& file_name,
                    const std::string& template_path) {
  run.log.message(" ? K-Rov: Creating New Area (%s) notify message to file %s\n",
                  area.Area.value_or("").c_str(), file_name.c_str());
  platform::File out;
  // If either the file or the template cannot be opened, that target is skipped with only the log
  // line above.
  if (!out.open(run.disk, file_name, platform::OpenMode::append, platform::Share::deny_none))
    return;
  platform::File tpl;
  if (!tpl.open(run.disk, template_path, platform::OpenMode::read, platform::Share::deny_none))
    return;
  static_cast<void>(expand_into(run, tpl, out, file_name, area.AKA));  // a failure is logged
}

}  // namespace

AreaCreate create_area(RunState& run, const TicRecord& record) {
  // The cheap checks come first, so no directory is made when the table is full or the tag is
  // empty.
  if (!has_free_entry(run.areas)) return AreaCreate::not_created;
  if (record.area.empty()) return AreaCreate::not_created;
  std::string name = directory_name(record.area);

  std::optional<Address> sender = parse_address(record.from, run.own.main);
  if (!sender) {
    run.log.message(" ? K-Rov Error: Illegal address %s\n", record.from.c_str());
    return AreaCreate::not_created;
  }
  if (!may_create(run, record, *sender)) return AreaCreate::not_created;

  // The directory is made only after every permission check has passed.
  std::optional<std::string> directory = make_area_directory(run, name);
  if (!directory) return AreaCreate::not_created;

  // has_free_entry above ensures that a free entry exists.
  AreaEntry& entry = *run.areas.free_entry();
  fill_new_area(run, record, *sender, *directory, entry);

  run.log.message(" \x10 K-Rov: New area %s created by %d:%d/%d.%d (%s)\n", record.area.c_str(),
                  sender->zone, sender->net, sender->node, sender->point, entry.Path->c_str());
  if (entry.Downlinks)
    run.log.message(" \x10 K-Rov: Automatically subscribed: %s\n", entry.Downlinks->c_str());

  // The template values must be set before notify_new_area expands nanotify.tpl.
  set_new_area_values(run, record, entry);
  // The area stands whether or not anyone could be told (failures logged).
  static_cast<void>(notify_new_area(run, run.settings.NewAreaNotify, entry));
  return AreaCreate::created;
}

NotifyResult notify_new_area(RunState& run, std::string_view targets, const AreaEntry& area) {
  // Empty or all-blank targets send nothing.
  if (std::all_of(targets.begin(), targets.end(), is_blank)) return NotifyResult::no_target;
  std::string_view list = targets.substr(0, max_targets_text);
  const std::string template_path = run.files.program_dir + "nanotify.tpl";

  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_blank(list[i])) ++i;
    std::size_t start = i;
    while (i < list.size() && !is_blank(list[i])) ++i;
    if (i == start) break;
    std::string word(list.substr(start, i - start));
    // A word that is not shaped like an address is taken as a file name, and the notice is
    // appended to that file.
    if (!looks_like_address(word)) {
      notify_by_file(run, area, word, template_path);
      continue;
    }
    std::optional<Address> to = parse_address(word, run.own.main);
    // Only a whole address can be written to; anything else (0:0/0, a
    // wildcard) is passed over.
    if (to && to->zone > 0 && to->net > 0 && to->node >= 0 && to->point >= 0)
      notify_by_netmail(run, area, *to, template_path);
  }
  // Returns notified even when every target failed or was passed over.
  return NotifyResult::notified;
}

NotifyResult notify_new_file(RunState& run, const TicRecord& record, const AreaEntry& area,
                             std::int32_t file_size) {
  // An area without a Notify value gets no file notice.
  if (!area.Notify || area.Notify->empty()) return NotifyResult::no_target;
  const std::string& notify = *area.Notify;
  // A Notify value without '/' names a file in the program directory; one with '/' is used as
  // written.
  std::string path =
      notify.find('/') != std::string::npos ? notify : run.files.program_dir + notify;

  platform::File out;
  if (!out.open(run.disk, path, platform::OpenMode::append, platform::Share::deny_none))
    return NotifyResult::failed;
  platform::File tpl;
  if (!tpl.open(run.disk, run.files.program_dir + "nfnotify.tpl", platform::OpenMode::read,
                platform::Share::deny_none))
    return NotifyResult::failed;
  // The values are set only once both files are open, so an early failure leaves
  // run.template_values as they were.
  set_new_file_values(run, record, area, file_size);
  return expand_into(run, tpl, out, path, area.AKA) == ExpandResult::expanded
             ? NotifyResult::notified
             : NotifyResult::failed;
}

}  // namespace krov
