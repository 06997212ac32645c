#pragma once
// The BinkleyTerm-style outbound under BinkOutBOUND: entry names of an
// address, flow file lines, and the two busy tests made before K-Rov
// touches a downlink's outbound.

#include <cstdint>
#include <string>
#include <string_view>

#include "areas/run_state.h"
#include "platform/disk.h"
#include "core/address.h"

namespace krov {

// Appends `line` to the list file at `path` (a flow file, TOBESENT.$$$),
// created when missing, without locking others out, in one write so that
// a mailer reading it meanwhile sees the line whole or not at all.
enum class [[nodiscard]] ListAppend {
  appended,
  cannot_open,  // nothing logged
  cut_short,    // the line did not go in whole (logged; the file is cut back)
};

ListAppend append_list_line(RunState& run, const std::string& path, const std::string& line);

// ".HLO" for hold, else ".DLO" for direct, else ".FLO": hold wins.
const char* flow_extension(bool hold, bool direct);

// The path of `address`'s outbound entry with `suffix` (".FLO", ".BSY" or
// empty) under `base_dir` (BinkOutBOUND, ending with '/'). Addresses outside
// `home_zone` go to the zone directory base_dir + ".ZZZ" (the zone in at
// least three hex digits); points go to an NNNNFFFF.PNT directory there.
// With `create`, the directory of the entry is made first, with the guard
// directory inside it; failures show later, when the entry is opened.
std::string outbound_name(platform::Disk& disk, const Address& address, const std::string& base_dir,
                          int home_zone, std::string_view suffix, bool create);

// Appends one line, "^" first with `delete_mark`, to the flow file of
// `address` (flavour by `hold` and `direct`), while the guard directory
// stands in the directory that holds it: the run's held guard (one over a
// file's deliveries, run.flow_guards) or one of its own. `path` is written
// as given. failed when the flow file cannot be opened (nothing logged) or
// the line cannot be written whole (logged, and the flow file cut back to
// what it held before).
enum class [[nodiscard]] FlowWrite { written, failed };

FlowWrite append_flow_line(RunState& run, const Address& address, bool hold, bool delete_mark,
                           bool direct, const std::string& path);

// The same for whole lines (each ended by CR LF), written in one go: a
// file's line and its TIC's go in together or not at all.
FlowWrite append_flow_lines(RunState& run, const Address& address, bool hold, bool direct,
                            const std::string& lines);

// A flow file or TOBESENT.$$$ line for `path`, "^" first with `delete_mark`.
std::string list_line(bool delete_mark, const std::string& path);

// The busy flag of `address` in the outbound, held while K-Rov writes the
// address's flow file so that the mailer neither sends nor deletes the
// flow file half way. It is created exclusively, under the lower-case name
// binkd gives it (139c0001.bsy; 00000007.bsy in the point directory), and
// holds "<process id> K-Rov", so that a flag left by a K-Rov run that died
// can be told from the mailer's. Released when the object goes.
class BusyFlag {
 public:
  enum class Take {
    held,    // the flag is ours until release()
    busy,    // another program holds it (the busy warning is logged)
    failed,  // it cannot be created (logged)
  };

  BusyFlag() = default;
  ~BusyFlag() { release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  Take take(RunState& run, const Address& address);
  void release();
  bool held() const { return !path_.empty(); }

 private:
  platform::Disk* disk_ = nullptr;  // the disk the flag was taken on
  std::string path_;
};

// Removes the files that this run's busy flags were linked to.
void release_busy_flag_texts(RunState& run);

// The path of the flag BusyFlag takes for `address`.
std::string busy_flag_path(const Address& address, const std::string& base_dir, int home_zone);

// Clears what a K-Rov run that died while writing flow files left in the
// outbound (BinkOutBOUND, its zone directories and their point
// directories): busy flags holding the id of a K-Rov process that no longer
// runs, and guard directories beside which no live K-Rov holds a flag.
void clear_outbound_leftovers(RunState& run);

// Whether the ".BSY" flag of `address` exists in the outbound (the busy
// warning is logged). The flag is found in any letter case.
[[nodiscard]] bool bso_busy(RunState& run, const Address& address);

// The eight hex digits that name `address`'s busy flags in FlagsDir: the
// complement of the CRC-32 of the address text ("2:5020/1", or
// "2:5020/1.7" for a point).
std::string flagsdir_flag_base(const Address& address);

// Whether FlagsDir holds a file named flagsdir_flag_base with an extension
// that begins with '`' (the busy warning is logged). Never when FlagsDir
// is not set.
[[nodiscard]] bool flagsdir_busy(RunState& run, const Address& address);

}  // namespace krov
