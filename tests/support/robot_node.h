#pragma once
// A node directory for whole runs of the file manager robot: its own
// K-ROV.CTL and K-ROV.TBL, request messages written byte for byte as
// stored FTS-0001 messages into its MAIL_IN, and the replies read back
// from its MAIL_OUT.

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_krov.h"

namespace krov::test {

// One stored message, field by field; the texts are written into their
// fields as they are (a text as wide as its field has no NUL).
struct StoredMessage {
  std::string from_name = "Sysop One";
  std::string to_name = "K-Rov";
  std::string subject;
  std::string date = "01 Jan 24  10:00:00";
  std::int16_t orig_net = 5020, orig_node = 1;
  std::int16_t dest_net = 5020, dest_node = 100;
  // The words that some programs use for zones and points.
  std::int16_t dest_zone = 0, orig_zone = 0, dest_point = 0, orig_point = 0;
  std::uint16_t attribute = 0x0001;
  std::string text;  // control lines and body, CR line ends
  bool nul = true;   // the NUL that ends the text
};

std::string message_bytes(const StoredMessage& m);

// A message read back: header fields and text (without its NUL).
struct Reply {
  std::string file;
  std::string from_name, to_name, subject;
  std::int16_t dest_zone = 0, dest_net = 0, dest_node = 0, dest_point = 0;
  std::int16_t orig_zone = 0, orig_net = 0, orig_node = 0, orig_point = 0;
  std::uint16_t attribute = 0;
  std::string text;

  // "zone:net/node.point" of the header's fields.
  std::string to() const;
  std::string from() const;
  // The text after the control lines.
  std::string body() const;
  // The control line that begins with `word` (without its 0x01 and CR);
  // empty when there is none.
  std::string control(const std::string& word) const;
};

Reply parse_reply(const std::string& file, const std::string& bytes);

class RobotNode {
 public:
  // Node 2:5020/100 (AKA 1:1/1); the settings in `ctl` are added to the
  // directories, the log and the Node lines every test uses.
  explicit RobotNode(const std::string& ctl = "", const std::string& table = default_table());

  static std::string default_table();

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return read_bytes(path(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    write_bytes(path(name), bytes);
  }
  // Writes NETMAIL/IN/<name>.
  void request(const std::string& name, const StoredMessage& m) const;
  void request_bytes(const std::string& name, const std::string& bytes) const;
  std::vector<std::string> inbox() const;  // names left in MAIL_IN

  RunResult run(const std::vector<std::string>& args) const;
  std::string log() const { return read("K-ROV.LOG"); }
  // The messages in MAIL_OUT in the order of their numbers.
  std::vector<Reply> replies() const;

 private:
  ScratchDir dir_;
};

}  // namespace krov::test
