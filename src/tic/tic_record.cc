/*
 * Fills and resets the reused in-memory TIC. Each text setter cuts its value to the field's width.
 * clear() empties everything between TICs. init_tic_record builds a record for an outgoing file
 * from an area entry. new_working_tic_record allocates the run's record with room reserved for
 * SEEN-BY.
 */
#include "tic/tic_record.h"

#include <new>

#include "core/ascii_case.h"

namespace krov {

namespace {

// A width beyond the value's length keeps the whole value.
void assign_cut(std::string& field, std::string_view value, std::size_t width) {
  field.assign(value.substr(0, width));
}

// Zone 2, net 5020, node 100 gives "2:5020/100", and point 3 makes it "2:5020/100.3".
std::string origin_text(const Address& a) {
  std::string text = std::to_string(a.zone) + ':' + std::to_string(a.net) + '/' +
                     std::to_string(a.node);
  if (a.point != 0) text += '.' + std::to_string(a.point);
  return text;
}

}  // namespace

void TicRecord::clear() {
  file_name.clear();
  description.clear();
  area.clear();
  magic.clear();
  crc = 0;
  origin.clear();
  from.clear();
  path.clear();
  password.clear();
  replaces.clear();
  to = Address{};
  receipt = Address{};
  size.reset();
  seen_by.clear();
}

void TicRecord::set_file_name(std::string_view value) {
  assign_cut(file_name, value, file_name_width);
  // The cut comes before upper-casing, so the width counts the bytes as received.
  file_name = upper_case(file_name);
}

void TicRecord::set_description(std::string_view value) {
  assign_cut(description, value, description_width);
}
void TicRecord::set_area(std::string_view value) { assign_cut(area, value, area_width); }
void TicRecord::set_magic(std::string_view value) { assign_cut(magic, value, magic_width); }
void TicRecord::set_origin(std::string_view value) { assign_cut(origin, value, origin_width); }
void TicRecord::set_from(std::string_view value) { assign_cut(from, value, from_width); }
void TicRecord::set_password(std::string_view value) {
  assign_cut(password, value, password_width);
}
void TicRecord::set_replaces(std::string_view value) {
  assign_cut(replaces, value, replaces_width);
}

bool TicRecord::append_path_line(std::string_view value) {
  // A path of 2000 characters takes a 35-character value (2035 < 2040) and grows to 2041. The
  // largest accepted sum, 2039, reaches exactly 2045.
  if (path.size() + value.size() >= path_fill_limit) return false;
  path.append("Path ").append(value).append("\n");
  return true;
}

void TicRecord::append_seen_by(std::string_view value) {
  // Has no length check; only the reserve in new_working_tic_record sizes it ahead.
  seen_by.append(value).append(" ");
}

void init_tic_record(TicRecord& record, std::string_view file_name, const AreaEntry& area) {
  // Cleared first, so no field of a previous TIC is carried over.
  record.clear();
  record.set_file_name(file_name);
  record.set_area(area.Area.value_or(""));
  record.set_origin(origin_text(area.AKA));
}

std::unique_ptr<TicRecord> new_working_tic_record(Log& log) {
  constexpr std::size_t seen_by_reserve = 8192;
  // A bad_alloc from either the allocation or the reserve is caught here.
  try {
    auto record = std::make_unique<TicRecord>();
    record->seen_by.reserve(seen_by_reserve);
    return record;
  } catch (const std::bad_alloc&) {
    log.message(" ? K-Rov Error: Not enough memory.\n");
    return nullptr;
  }
}

}  // namespace krov
