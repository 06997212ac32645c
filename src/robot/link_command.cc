/*
 * Decides group access and applies link and unlink commands to the file area table held in
 * RunState. link_command walks every in-use area, filters it by tag and by group through
 * group_allowed, then edits the area's Downlinks and Uplinks text lists with append_link and
 * list_without. Results sends every outcome line to the log and, when given, to the report file.
 * The lists are plain address strings read with the area's AKA as context, so every match, append
 * and rewrite passes that AKA. Changes are made in place on run.areas, and nothing here writes
 * them out.
 */
#include "robot/link_command.h"

#include <cstdint>
#include <string>

#include "areas/area_paths.h"
#include "core/address.h"
#include "core/option_flags.h"
#include "robot/robot_text.h"

namespace krov {

bool group_allowed(std::string_view area_group, std::string_view node_groups,
                   bool group_names_mode) {
  // An area without a group is open to every node, even one that lists no groups.
  if (area_group.empty()) return true;
  // A grouped area is closed to a node that lists no groups at all.
  if (node_groups.empty()) return false;
  // In letter mode a one-letter group passes if that letter appears anywhere in the node's string,
  // compared with case: group "B" passes against "ABC" but not against "abc".
  if (!group_names_mode && area_group.size() == 1) {
    return node_groups.find(area_group[0]) != std::string_view::npos;
  }
  // Otherwise the node string is cut at commas and each piece is compared whole, ignoring case:
  // area group "fido" against "Net,FIDO" matches on the second piece.
  while (true) {
    std::size_t comma = node_groups.find(',');
    if (equals_ignoring_case(node_groups.substr(0, comma), area_group)) return true;
    // The last piece has no comma after it, so once it fails there is nothing left to try.
    if (comma == std::string_view::npos) return false;
    node_groups.remove_prefix(comma + 1);
  }
}

namespace {

// Where the result lines of one command go.
class Results {
 public:
  Results(RunState& run, ReportFile* report) : run_(run), report_(report) {}

  void change(const std::string& text) {
    run_.log.message(" \x10 K-Rov Mgr: %s", text.c_str());
    if (report_) report_->write(text);
  }
  void warning(const std::string& text) {
    run_.log.message(" ? K-Rov Warning: %s", text.c_str());
    if (report_) report_->write(text);
  }

 private:
  RunState& run_;
  // Null when no report is open; result lines then go only to the log.
  ReportFile* report_;
};

// An absent list holds nobody; otherwise the list text is matched against the address, with the
// area's AKA as context.
bool in_list(const AreaText& list, const Address& address, const Address& aka) {
  return list && match_address_list(*list, address, aka);
}

// An absent list is treated as empty, so the first link gives a list that starts with a blank.
void append_link(AreaText& list, const Address& address, const Address& aka) {
  std::string links = list.value_or("");
  links += ' ';
  links += format_address(address, aka);
  list = std::move(links);
}

// The list without `address`: every entry is read with the area's AKA as
// context; the node's own entries and unreadable ones are dropped, every
// other one is written back in its short form followed by one blank, in
// list order, the whole list however long.
std::string list_without(RunState& run, std::string_view list, const Address& address,
                         const Address& aka) {
  std::string kept;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t start = i;
    while (i < list.size() && list[i] != ' ') ++i;
    // Trailing blanks leave no word, which ends the scan.
    if (i == start) break;
    std::optional<Address> entry = parse_address(list.substr(start, i - start), aka);
    // An entry that cannot be read as an address is dropped from the result.
    if (!entry) continue;
    run.log.debug_stdout("Analysing %d:%d/%d.%d\n", entry->zone, entry->net, entry->node,
                         entry->point);
    // Every entry equal to the node is dropped, so duplicates of it go as well.
    if (*entry == address) continue;
    kept += format_address(*entry, aka);
    kept += ' ';
  }
  // The text ends in a blank when anything is kept, and is empty when the node was the only entry;
  // the caller stores it as a present but empty list.
  return kept;
}

// The node's flags are evaluated from 0, and the area's Flags then start from that result. Both
// use the node address and the area's AKA.
std::uint32_t area_flags(const NodeEntry& node, const AreaEntry& area) {
  std::uint32_t flags = evaluate_flags(node.flags, 0, node.address, area.AKA);
  return evaluate_flags(area.Flags.value_or(""), flags, node.address, area.AKA);
}

}  // namespace

LinkResult link_command(RunState& run, const NodeEntry& node, std::string_view tag, bool link,
                        ReportFile* report, bool moderator) {
  Results results(run, report);
  const Address& who = node.address;
  // Only the first word of the tag is used: "FILES extra" looks for FILES.
  std::string wanted(tag.substr(0, tag.find(' ')));
  const bool every = equals_ignoring_case(wanted, "All") || wanted == "*";
  if (every) moderator = false;  // a moderator's "All" keeps to its groups

  // Stays area_not_found until some area passes the tag filter; an unlink with All never passes
  // that filter, so it sets the result only by changing something.
  LinkResult result = LinkResult::area_not_found;
  bool changed = false;
  for (AreaEntry& area : run.areas.in_use()) {
    const std::string name = area.Area.value_or("");
    const std::string group = area.Group.value_or("");
    // Unlinking from every area looks at every area, whatever its group.
    if (link || !every) {
      if (area_tag(area).empty()) continue;
      if (!every && !equals_ignoring_case(name, wanted)) continue;
      // A matching area counts as refused until something is actually done to it.
      result = LinkResult::refused;
      if (!moderator && !group_allowed(group, node.groups, run.group_names_mode)) {
        // With All, areas outside the node's groups are passed over silently. A single named area
        // is refused with a warning, and the command ends there.
        if (every) continue;
        results.warning(format_text("Area %s (group %-.40s) is not accessable.\n",
                                    name.c_str(), group.c_str()));
        return LinkResult::refused;
      }
    }

    if (link) {
      if (in_list(area.Downlinks, who, area.AKA)) {
        if (every) continue;
        results.warning(format_text("Area %s is already linked.\n", name.c_str()));
        return LinkResult::refused;
      }
      append_link(area.Downlinks, who, area.AKA);
      // A two-way flag, from the node or the area, also makes the node an uplink unless it already
      // is one.
      if ((area_flags(node, area) & flag::two_way) && !in_list(area.Uplinks, who, area.AKA)) {
        append_link(area.Uplinks, who, area.AKA);
      }
      results.change(format_text("Area %s (group %s) linked for %d:%d/%d.%d\n", name.c_str(),
                                 group.c_str(), who.zone, who.net, who.node, who.point));
      result = LinkResult::linked;
      changed = true;
      // A moderator may link outside its groups, but a warning line says the group is beyond it.
      if (moderator && !group_allowed(group, node.groups, run.group_names_mode)) {
        results.warning(format_text("Group %-.40s could not be managed by %d:%d/%d.%d.\n",
                                    group.c_str(), who.zone, who.net, who.node, who.point));
      }
      continue;
    }

    // Uplinks and Downlinks are cleared separately, and only one change line is written even when
    // the node was in both.
    bool was_uplink = false;
    if (in_list(area.Uplinks, who, area.AKA)) {
      area.Uplinks = list_without(run, *area.Uplinks, who, area.AKA);
      run.log.debug_stdout("New uplink list %s\n", area.Uplinks->c_str());
      result = LinkResult::unlinked;
      was_uplink = true;
    }
    const std::string unlinked_text = format_text("Area %s unlinked for %d:%d/%d.%d\n",
                                                  name.c_str(), who.zone, who.net, who.node,
                                                  who.point);
    if (in_list(area.Downlinks, who, area.AKA)) {
      area.Downlinks = list_without(run, *area.Downlinks, who, area.AKA);
      run.log.debug_stdout("New downlink list %s\n", area.Downlinks->c_str());
      results.change(unlinked_text);
      result = LinkResult::unlinked;
      changed = true;
      // For a single tag, further areas of the same name are still handled.
      continue;
    }
    if (was_uplink) {
      results.change(unlinked_text);
      changed = true;
    }
    // A named area the node was not in at all is refused with a warning. One where it was only an
    // uplink returns refused after its change line.
    if (!every) {
      if (!was_uplink) results.warning(format_text("Area %s is not linked.\n", name.c_str()));
      return LinkResult::refused;
    }
  }

  // Reached only for All, or for a linked single tag. Gives "not found" when no area passed the
  // filter, and "Nothing to do" when areas matched but none changed, such as All when every area
  // is already linked.
  if (result == LinkResult::area_not_found) {
    results.warning(format_text("Area %s not found.\n", wanted.c_str()));
  } else if (!changed) {
    results.warning(format_text("Nothing to do with %s.\n", wanted.c_str()));
  }
  return result;
}

}  // namespace krov
