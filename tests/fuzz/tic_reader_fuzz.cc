// A TIC file as a sender may write it: every field stays within the width
// of the record, and the same file reads the same way twice.

#include "fuzz/fuzz_support.h"
#include "tic/tic_reader.h"

using krov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A main address and two AKAs.
  static const krov::OwnAddresses own = [] {
    krov::OwnAddresses made;
    made.main = {2, 5020, 100, 0};
    made.akas = {{2, 5020, 100, 1}, {1, 1, 1, 0}};
    return made;
  }();
  // The file is truncated and rewritten on each run.
  const std::string path =
      krov::fuzz::write_scratch_file("IN.TIC", krov::fuzz::as_text(data, size));
  krov::TicRecord record;
  // Every input, however damaged, must be read.
  check(krov::read_tic(krov::fuzz::disk(), path, record, own, krov::fuzz::quiet_log()) ==
            krov::TicRead::read,
        "the TIC was not read");

  using R = krov::TicRecord;
  check(record.file_name.size() <= R::file_name_width, "File too long");
  check(record.description.size() <= R::description_width, "Desc too long");
  check(record.area.size() <= R::area_width, "Area too long");
  check(record.magic.size() <= R::magic_width, "Magic too long");
  check(record.origin.size() <= R::origin_width, "Origin too long");
  check(record.from.size() <= R::from_width, "From too long");
  check(record.path.size() <= R::path_width, "Path text too long");
  check(record.password.size() <= R::password_width, "PW too long");
  check(record.replaces.size() <= R::replaces_width, "Replaces too long");
  // Replaces must keep no '/' or '\' that could point outside the inbound directory.
  check(record.replaces.find_first_of("/\\") == std::string::npos, "Replaces holds a path");
  // A receipt address counts only if its zone is above zero.
  check(!record.receipt.valid() || record.receipt.zone > 0, "RRQ address with a bad zone");

  // A fresh record, so nothing carries over from the first read.
  krov::TicRecord again;
  check(krov::read_tic(krov::fuzz::disk(), path, again, own, krov::fuzz::quiet_log()) ==
            krov::TicRead::read,
        "the TIC was not read again");
  // Both reads of the same bytes must give the same name, path, SEEN-BYs, recipient and CRC.
  check(again.file_name == record.file_name && again.path == record.path &&
            again.seen_by == record.seen_by && again.to == record.to && again.crc == record.crc,
        "the same TIC read differently");
  return 0;
}
