#pragma once
// Everything a run shares between its modes. The driver builds one RunState
// and passes it by reference; there are no mutable globals. The disk and
// the clock are the run's way to the operating system: code reaches the
// file system and the time through them only.

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>
#include <map>
#include <string>

#include "areas/area_table.h"
#include "areas/file_index.h"
#include "core/address.h"
#include "core/command_line.h"
#include "core/guard_dirs.h"
#include "core/link_list_cache.h"
#include "core/log.h"
#include "core/node_table.h"
#include "core/program_files.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "core/template_values.h"
#include "platform/clock.h"
#include "platform/disk.h"

namespace krov {

struct RunState {
  RunState(platform::Disk& run_disk, platform::Clock& run_clock)
      : disk(run_disk), clock(run_clock) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  platform::Disk& disk;
  platform::Clock& clock;

  Log log;
  CommandLine command_line;
  ProgramFiles files;
  // Read from K-ROV.CTL by read_config; read-only afterwards, except that
  // group names mode may only be switched on.
  Settings settings;
  OwnAddresses own;
  NodeTable nodes;
  bool group_names_mode = false;  // node groups are comma-separated names

  AreaTable areas;       // K-ROV.TBL, read at start-up, written at the end
  FileIndex file_index;  // K-ROV.BIN, held open (the run lock) for the whole run
  TempNames temp_names;

  // Set by each caller before it expands a template; kept until set again.
  TemplateValues template_values;
  // Stored messages written completely in this run (FlagRescanNetmail).
  std::uint16_t message_count = 0;
  // The number of the last message this run took in MAIL_OUT; 0 before
  // the first. Spares listing the directory for every message.
  int last_message_number = 0;
  // MSGID serials given in this run: no two messages of a run share one.
  std::unordered_set<std::uint32_t> msgid_serials;

  // K-ROV.T@@ holds the table as this run found it; later saves of the
  // table in the same run leave it so.
  bool old_table_kept = false;

  // Uplinks and Downlinks lists as the area reports ask them.
  LinkListCache link_lists;

  // The warning that FileBoxes takes no long names has been logged.
  bool box_long_names_warned = false;

  // Nodes whose unresolved '*' password has been logged as an error.
  std::vector<Address> unresolved_passwords_logged;
  // The file in each outbound directory that holds "<pid> K-Rov", to
  // which every busy flag this run takes there is linked: a flag then
  // costs a name and no file. Removed at the end of the toss.
  std::map<std::string, std::string> busy_flag_texts;
  // TICs moved into file boxes under their unfinished names, with the real
  // names they take once the batch that wrote them is synced
  // (name_box_tics): a cut before leaves no part of a TIC under a name the
  // mailer sends.
  std::vector<std::pair<std::string, std::string>> box_tics_to_name;
  // The guards that stand in outbound directories over one file's
  // deliveries (held by the toss around them).
  GuardDirs flow_guards;
};

}  // namespace krov
