// A *.MSG file in MAIL_IN as another system's tools wrote it: the header,
// the control lines and the lines of the body the file manager reads.

#include "fuzz/fuzz_support.h"
#include "netmail/stored_message.h"
#include "platform/file.h"
#include "robot/control_lines.h"
#include "robot/message_lines.h"

using krov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = krov::fuzz::as_text(data, size);
  const std::optional<krov::MessageHeader> header = krov::parse_message_header(bytes);
  if (!header) {
    check(size < krov::MessageHeader::size, "a full header refused");
    return 0;
  }
  using H = krov::MessageHeader;
  // A damaged header's texts may fill their fields without a NUL.
  check(header->from_user_name.size() <= H::name_width, "from name beyond its field");
  check(header->to_user_name.size() <= H::name_width, "to name beyond its field");
  check(header->subject.size() <= H::subject_width, "subject beyond its field");
  check(header->date_time.size() <= H::date_width, "date beyond its field");
  // Written, the texts keep room for their NUL; after that it reads back
  // as written.
  const std::string formatted = krov::format_message_header(*header);
  check(formatted.size() == H::size, "a header of the wrong size");
  const std::optional<H> written = krov::parse_message_header(formatted);
  check(written.has_value(), "a written header does not read");
  check(written->subject == header->subject.substr(0, H::subject_width - 1) &&
            written->from_user_name == header->from_user_name.substr(0, H::name_width - 1) &&
            written->dest == header->dest && written->orig == header->orig &&
            written->attribute == header->attribute,
        "a header does not read back as written");
  check(krov::format_message_header(*written) == formatted, "a header is written differently");

  const std::string path = krov::fuzz::write_scratch_file("1.MSG", bytes);
  platform::File file;
  check(file.open(krov::fuzz::disk(), path, platform::OpenMode::read, platform::Share::deny_none),
        "cannot open");
  krov::MessageLines lines(file, H::size);
  const krov::RequestAddresses addresses =
      krov::read_control_lines(lines, *header, krov::Address{2, 5020, 100, 0});
  check(addresses.body_start >= static_cast<std::int64_t>(H::size) &&
            addresses.body_start <= static_cast<std::int64_t>(size),
        "the body starts outside the message");
  lines.restart(addresses.body_start);
  std::string line;
  while (lines.next(line)) check(line.size() <= krov::MessageLines::max_line, "a line too long");
  return 0;
}
