#pragma once
// Template expansion: a template is copied with each '~' and its code
// letter replaced by a value of the current event (the run-wide template
// values, the date and time, an address, an included file).

#include <string>
#include <string_view>

#include "core/address.h"
#include "core/template_values.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace krov {

// What the codes print besides the address of the call.
struct TemplateContext {
  const TemplateValues& values;
  const Address& main_address;  // ~A when the call's address has zone 0
  platform::LocalTime now;      // ~D, ~T
  platform::Disk& disk;         // ~I reads its file from it
};

// Text from another system is written into a generated report with each
// '~' as this pair, which the expander prints as one '~'. The second byte
// is a Ctrl-Z, a code that otherwise prints nothing and that no template
// of the sysop's holds after a '~'.
inline constexpr char literal_tilde_mark = 0x1A;

// `text` with every '~' made the pair above: it comes out of the expander
// as it went in.
std::string literal_text(std::string_view text);

// A context at the clock's current local time.
TemplateContext template_context_now(platform::Disk& disk, platform::Clock& clock,
                                     const TemplateValues& values, const Address& main_address);

// The expansion of `text`.
std::string expand_template_text(std::string_view text, const Address& address,
                                 const TemplateContext& context);

// What expand_template did. Nothing is logged: the caller, which named
// the files, reports a failed write.
enum class [[nodiscard]] ExpandResult {
  expanded,
  not_open,      // either file is not open; nothing is written
  write_failed,  // writing to `out` failed
};

// Expands `in` from its current position to its end into `out` at its
// current position; the caller opens, positions and closes both.
ExpandResult expand_template(platform::File& in, platform::File& out, const Address& address,
                             const TemplateContext& context);

}  // namespace krov
