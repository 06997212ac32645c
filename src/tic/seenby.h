#pragma once
// Who still needs a file, and the SEEN-BY its outgoing TICs carry: the
// area's downlinks less the systems that have seen the file or sent it, and
// the old SEEN-BY plus those downlinks plus this node, sorted, no repeats.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "core/log.h"

namespace krov {

// The two tables of one file being sent. Slots whose zone is 0 are empty;
// neither table ever holds more than `slots` entries.
struct SeenByTables {
  static constexpr std::size_t slots = 512;

  // One slot per parsed downlink, in list order; a slot emptied because
  // its system has seen the file or originated it keeps its place.
  std::vector<Address> downlinks;
  // The new SEEN-BY, sorted by compare_addresses; a repeat taken out has
  // zone 0 and stays in place.
  std::vector<Address> seen_by;

  void clear() {
    downlinks.clear();
    seen_by.clear();
  }
};

// Fills `tables` for one file.
// - seen_by_text: the TIC's blank-separated SEEN-BY words, or nullptr for a
//   file without a TIC (every downlink then keeps its slot and the SEEN-BY
//   stays empty). A given text is emptied at the end.
// - downlinks: the area's Downlinks, relative words completed from
//   area_address; nothing: no downlinks and an empty SEEN-BY.
// - origin: the TIC's Origin (or the area's address for a hatched file),
//   completed from main_address; its system gets no slot.
// - four_d: the area's "+S" bit. On: points are kept in the SEEN-BY, and
//   point downlinks receive the file but are not listed. Off: old SEEN-BY
//   words and this node are taken with point 0.
// - area_address: the area's AKA, this node's address for the area; it is
//   always listed, in a full table in the place of the last entry.
// - main_address: the node's main address; the SEEN-BY words start from its
//   zone and net.
// Debug lines go to `log`. It cannot fail.
void build_seenby(SeenByTables& tables, std::string* seen_by_text,
                  std::optional<std::string_view> downlinks,
                  std::optional<std::string_view> origin, bool four_d,
                  const Address& area_address, const Address& main_address, Log& log);

}  // namespace krov
