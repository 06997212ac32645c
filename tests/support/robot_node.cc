/*
 * Writes and reads the 190-byte stored message header with its text, and sets up a node directory
 * with the control file, area table and netmail folders a run of k-rov uses. Requests are turned
 * into bytes by message_bytes and written into NETMAIL/IN; after run(), replies() reads
 * NETMAIL/OUT back through parse_reply, whose offsets mirror those of message_bytes. Reply's
 * helpers split the read text into its leading 0x01 control lines and the body after them.
 */
#include "support/robot_node.h"

#include <algorithm>
#include <filesystem>

namespace krov::test {

namespace {

// Writes at most `width` bytes and keeps the string's length; a shorter text leaves the field's
// remaining NULs, while a 36-byte name fills its 36-byte field with no NUL.
void put_text(std::string& bytes, std::size_t at, std::size_t width, const std::string& text) {
  bytes.replace(at, std::min(width, text.size()), text.substr(0, width));
}

// Little-endian: 5020 (0x139C) is stored as 0x9C then 0x13.
void put_word(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The field up to its first NUL, or all `width` bytes when it has none.
std::string text_at(const std::string& bytes, std::size_t at, std::size_t width) {
  std::string field = bytes.substr(at, width);
  return field.substr(0, field.find('\0'));
}

// Little-endian and signed: bytes FF FF read as -1.
std::int16_t word_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string address(int zone, int net, int node, int point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

}  // namespace

// Bytes 164-165, 170-171, 184-185 and 188-189 stay zero. The node words come destination first
// while the net words come origin first; parse_reply reads the same offsets.
std::string message_bytes(const StoredMessage& m) {
  std::string bytes(190, '\0');
  put_text(bytes, 0, 36, m.from_name);
  put_text(bytes, 36, 36, m.to_name);
  put_text(bytes, 72, 72, m.subject);
  put_text(bytes, 144, 20, m.date);
  put_word(bytes, 166, static_cast<std::uint16_t>(m.dest_node));
  put_word(bytes, 168, static_cast<std::uint16_t>(m.orig_node));
  put_word(bytes, 172, static_cast<std::uint16_t>(m.orig_net));
  put_word(bytes, 174, static_cast<std::uint16_t>(m.dest_net));
  put_word(bytes, 176, static_cast<std::uint16_t>(m.dest_zone));
  put_word(bytes, 178, static_cast<std::uint16_t>(m.orig_zone));
  put_word(bytes, 180, static_cast<std::uint16_t>(m.dest_point));
  put_word(bytes, 182, static_cast<std::uint16_t>(m.orig_point));
  put_word(bytes, 186, m.attribute);
  bytes += m.text;
  // With nul false a test can store a text that has no ending NUL.
  if (m.nul) bytes += '\0';
  return bytes;
}

std::string Reply::to() const { return address(dest_zone, dest_net, dest_node, dest_point); }
std::string Reply::from() const { return address(orig_zone, orig_net, orig_node, orig_point); }

// Skips each leading line that begins with 0x01, up to its CR: "\x01MSGID: x\rHello" gives
// "Hello". A control line without a CR yields an empty body; a 0x01 line after the body has begun
// stays in it.
std::string Reply::body() const {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '\x01') {
    std::size_t cr = text.find('\r', at);
    if (cr == std::string::npos) return {};
    at = cr + 1;
  }
  return text.substr(at);
}

// Returns the first control line that starts with `word`; a last control line without a CR runs to
// the end of the text. With "MSGID" and "\x01MSGID: 1:1/1 1\r" the result is "MSGID: 1:1/1 1".
std::string Reply::control(const std::string& word) const {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '\x01') {
    std::size_t cr = text.find('\r', at);
    std::string line =
        text.substr(at + 1, cr == std::string::npos ? std::string::npos : cr - at - 1);
    if (line.rfind(word, 0) == 0) return line;
    if (cr == std::string::npos) break;
    at = cr + 1;
  }
  return {};
}

// Bytes shorter than a header give a Reply with only `file` set. Only one trailing NUL is removed
// from the text.
Reply parse_reply(const std::string& file, const std::string& bytes) {
  Reply r;
  r.file = file;
  if (bytes.size() < 190) return r;
  r.from_name = text_at(bytes, 0, 36);
  r.to_name = text_at(bytes, 36, 36);
  r.subject = text_at(bytes, 72, 72);
  r.dest_node = word_at(bytes, 166);
  r.orig_node = word_at(bytes, 168);
  r.orig_net = word_at(bytes, 172);
  r.dest_net = word_at(bytes, 174);
  r.dest_zone = word_at(bytes, 176);
  r.orig_zone = word_at(bytes, 178);
  r.dest_point = word_at(bytes, 180);
  r.orig_point = word_at(bytes, 182);
  r.attribute = static_cast<std::uint16_t>(word_at(bytes, 186));
  r.text = bytes.substr(190);
  if (!r.text.empty() && r.text.back() == '\0') r.text.pop_back();
  return r;
}

// Three areas in CR LF lines separated by a blank line; only FILES has a Downlinks line.
std::string RobotNode::default_table() {
  return "Path AREAS/FILES/\r\nArea FILES\r\nGroup A\r\nComment Files for all\r\n"
         "Downlinks 2\r\n\r\n"
         "Path AREAS/BOOKS/\r\nArea BOOKS\r\nGroup B\r\nComment Books and texts\r\n\r\n"
         "Path AREAS/SECRET/\r\nArea SECRET\r\nGroup C\r\nComment Not for everyone\r\n";
}

// The extra `ctl` settings land after the fixed directory and log lines and before the Node lines.
RobotNode::RobotNode(const std::string& ctl, const std::string& table) {
  write("K-ROV.CTL",
        "ADDRESS 2:5020/100\r\n"
        "AKA 1:1/1\r\n"
        "INBOUND INBOUND/\r\n"
        "MAIL_IN NETMAIL/IN/\r\n"
        "MAIL_OUT NETMAIL/OUT/\r\n"
        "LogName K-ROV.LOG\r\n" +
            ctl +
            "Node 2:5020/1 SECRET AB +H\r\n"
            "Node 2:5020/1.5 POINTPW A\r\n"
            "Node 2:5020/2 OTHER A +D\r\n"
            "Node 2:5020/9 MODPASS A\r\n"
            "Node 1:1/2 ZONEONE A\r\n");
  write("K-ROV.TBL", table);
  std::filesystem::create_directories(path("NETMAIL/IN"));
  std::filesystem::create_directories(path("NETMAIL/OUT"));
}

void RobotNode::request(const std::string& name, const StoredMessage& m) const {
  request_bytes(name, message_bytes(m));
}

void RobotNode::request_bytes(const std::string& name, const std::string& bytes) const {
  write("NETMAIL/IN/" + name, bytes);
}

std::vector<std::string> RobotNode::inbox() const { return list_names(path("NETMAIL/IN")); }

RunResult RobotNode::run(const std::vector<std::string>& args) const {
  return run_krov(dir_.path(), args);
}

// Sorting on std::stoi of each name is numeric, so 2 comes before 10, unlike the text order of
// list_names; a name that does not start with a number makes std::stoi throw.
std::vector<Reply> RobotNode::replies() const {
  std::vector<std::pair<int, std::string>> numbered;
  for (const std::string& name : list_names(path("NETMAIL/OUT"))) {
    numbered.emplace_back(std::stoi(name), name);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<Reply> replies;
  for (const auto& [number, name] : numbered) {
    replies.push_back(parse_reply(name, read("NETMAIL/OUT/" + name)));
  }
  return replies;
}

}  // namespace krov::test
