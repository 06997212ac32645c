// Templates as the sysop writes them, and the area lines and reports that
// pass through the expander too. Include names are kept inside the scratch
// directory ('/' becomes '_'), where two include files wait.

#include <string>

#include "fuzz/fuzz_support.h"
#include "netmail/template.h"

using krov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = [] {
    krov::fuzz::write_scratch_file("INC.TXT", "included ~N\x1a\x8d line\r\n");
    krov::fuzz::write_scratch_file("EMPTY", "");
    return true;
  }();
  (void)prepared;
  static const krov::TemplateValues values = [] {
    krov::TemplateValues made;
    made.file_name = "FOO.ZIP";
    made.description = "A file ~N with a tilde";
    made.area_tag = "AREA";
    made.file_size = 1234;
    return made;
  }();
  static const krov::Address main{2, 5020, 100, 0};
  const krov::TemplateContext context{values, main, {2026, 12, 12, 12, 0, 0}, krov::fuzz::disk()};

  std::string text(krov::fuzz::as_text(data, size));
  for (char& c : text)
    if (c == '/') c = '_';
  const std::string out = krov::expand_template_text(text, krov::Address{1, 2, 3, 4}, context);
  // Every byte out comes from the template, a value or an include; nothing
  // reads beyond the end, so one '~' code yields a bounded text.
  check(out.size() <= text.size() * 64 + 64, "the expansion grew without bound");
  return 0;
}
