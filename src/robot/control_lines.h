#pragma once
// The addresses of an incoming request: the header's nets and nodes,
// completed and corrected by the INTL, MSGID, FMPT and TOPT control lines.

#include <cstdint>
#include <string_view>

#include "core/address.h"
#include "netmail/stored_message.h"
#include "robot/message_lines.h"

namespace krov {

struct RequestAddresses {
  Address origin;       // the requester
  Address destination;  // the address the request was sent to
  std::int64_t body_start = 0;  // offset of the first line after the control lines
};

// Reads the control lines at the start of the text. The header's zone and
// point words are not used: a zone no line gives is taken from the other
// side, and else from `main`; a point no line gives is 0.
RequestAddresses read_control_lines(MessageLines& lines, const MessageHeader& header,
                                    const Address& main);

}  // namespace krov
