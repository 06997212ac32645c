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
// 0 when the file was read to its end; -1 when the path is empty or the
// file cannot be opened (nothing logged). The file is closed and left where
// it is.
int read_tic(platform::Disk& disk, const std::string& path, TicRecord& record,
             const OwnAddresses& own, Log& log);

}  // namespace krov
