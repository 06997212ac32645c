#include "core/fts_date.h"

#include <cstdio>

namespace krov {

namespace {

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Keeps a field inside its two digits, whatever the caller passes.
int two_digits(int value) { return ((value % 100) + 100) % 100; }

}  // namespace

std::string fts_date_string(const platform::LocalTime& time) {
  int month = time.month >= 1 && time.month <= 12 ? time.month - 1 : 0;
  char text[32];
  // Two-digit year: 1999 gives 99, 2000 gives 00.
  std::snprintf(text, sizeof text, "%02d %3.3s %02d  %02d:%02d:%02d", two_digits(time.day),
                month_names[month], two_digits(time.year), two_digits(time.hour),
                two_digits(time.minute), two_digits(time.second));
  return text;
}

std::string fts_date_string(platform::Clock& clock) {
  return fts_date_string(platform::local_time(clock.now_seconds()));
}

}  // namespace krov
