// K-ROV.TBL as a sysop may edit it: whatever is read, writing it, reading
// that back and writing again gives the same table and the same bytes.

#include <vector>

#include "areas/area_table.h"
#include "fuzz/fuzz_support.h"

using krov::fuzz::check;

namespace {

using Field = krov::AreaText krov::AreaEntry::*;

// The values an entry's code reads: an empty value acts as an absent one,
// and the writer gives every keyword a line, so the two are one here.
const std::vector<Field>& value_fields() {
  using E = krov::AreaEntry;
  static const std::vector<Field> fields = {&E::Exclude, &E::Downlinks, &E::Uplinks,
                                            &E::Comment, &E::Template,  &E::Area,
                                            &E::Semaphore, &E::Flags,   &E::Exec,
                                            &E::Notify,  &E::Group};
  return fields;
}

// The comments after ';', where a lone ';' differs from none.
const std::vector<Field>& comment_fields() {
  using E = krov::AreaEntry;
  static const std::vector<Field> fields = {
      &E::AKA_comment,      &E::Path_comment,      &E::Exclude_comment, &E::Downlinks_comment,
      &E::Uplinks_comment,  &E::Comment_comment,   &E::Template_comment, &E::Area_comment,
      &E::Semaphore_comment, &E::Flags_comment,    &E::Exec_comment,    &E::Notify_comment,
      &E::Group_comment};
  return fields;
}

bool same_entry(const krov::AreaEntry& a, const krov::AreaEntry& b) {
  if (!(a.AKA == b.AKA) || a.Path != b.Path || a.trailing_text != b.trailing_text) return false;
  for (Field field : value_fields())
    if ((a.*field).value_or("") != (b.*field).value_or("")) return false;
  for (Field field : comment_fields())
    if (a.*field != b.*field) return false;
  return true;
}

// A stand-in for the disk: names ending in "DIR" are directories.
bool is_directory(const std::string& path) {
  return path.size() >= 3 && path.compare(path.size() - 3, 3, "DIR") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const krov::Address main{2, 5020, 100, 0};
  krov::AreaTable first;
  const krov::TableRead read =
      krov::read_area_table(krov::fuzz::as_text(data, size), first, main, is_directory);
  check(read == krov::TableRead::read || read == krov::TableRead::too_many_entries,
        "unexpected result of the reader");
  check(first.entries.size() <= krov::AreaTable::capacity, "more entries than the capacity");
  const std::string written = krov::write_area_table(first);

  krov::AreaTable second;
  check(krov::read_area_table(written, second, main, is_directory) == krov::TableRead::read,
        "the written table does not read");
  const std::string rewritten = krov::write_area_table(second);
  check(first.header_text == second.header_text, "the header comments changed");
  check(first.in_use().size() == second.in_use().size(), "the number of areas changed");
  for (std::size_t i = 0; i < first.in_use().size(); ++i)
    check(same_entry(first.in_use()[i], second.in_use()[i]), "an area changed on rereading");
  check(written == rewritten, "the table is not written the same twice");
  return 0;
}
