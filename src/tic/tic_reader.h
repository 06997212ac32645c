#pragma once
// Reads a TIC file into a TIC record.

#include <string>

#include "core/address.h"
#include "core/log.h"
#include "platform/disk.h"
#include "tic/tic_record.h"

namespace krov {

// Clears the record, then fills it from the TIC file at `path`. The file is
// opened for update with sharing denied, so a TIC that another program still
// holds open, or that is read-only, is not read (and stays for a later run).
// Relative To and Destination addresses are completed from own.main;
// Destination counts only when it names one of `own`.
// The file is closed and left where it is. Nothing is logged either way.
enum class [[nodiscard]] TicRead {
  read,         // the file was read to its end
  cannot_open,  // an empty path, or a file missing, read-only or held open
};

TicRead read_tic(platform::Disk& disk, const std::string& path, TicRecord& record,
                 const OwnAddresses& own, Log& log);

}  // namespace krov
