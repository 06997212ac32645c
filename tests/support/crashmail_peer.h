#pragma once
// K-Rov beside a real netmail tosser: crashmail from the Debian package,
// keeping the node's netmail as *.msg in one directory, which is K-Rov's
// MAIL_IN and MAIL_OUT. crashmail tosses the packets binkd leaves in the
// inbound and packs the netmail of that directory into binkd's outbound.

#include <string>

#include "support/run_krov.h"

namespace krov::test {

// The crashmail and crashwrite programs; empty when not installed.
std::string crashmail_program();
std::string crashwrite_program();

// crashmail's part of a node directory: crashmail.prefs, the netmail area
// NETMAIL (with the 1.msg that crashmail never exports, so that K-Rov's
// messages start at 2), a BAD area and working directories, all below the
// node directory. Inbound and outbound are binkd's.
class CrashmailNode {
 public:
  // `dir` is the node directory, `address` its one address (zone 2),
  // `link` the one system it exchanges netmail with, straight.
  CrashmailNode(std::string dir, std::string address, std::string link);

  std::string prefs_path() const { return dir_ + "/crashmail.prefs"; }
  std::string netmail() const { return dir_ + "/NETMAIL"; }
  std::string log() const { return read_bytes(dir_ + "/crashmail.log"); }

  // Writes crashmail.prefs and makes its directories; `inbound` and
  // `outbound` are binkd's (the outbound of the main zone).
  void write(const std::string& inbound, const std::string& outbound) const;

  // The command that runs crashmail on this node with `words` ("TOSS",
  // "SCAN"), for binkd's exec lines.
  std::string command(const std::string& words) const;
  RunResult run(const std::string& words) const;

  // The sysop's netmail as crashwrite writes it, routed by crashmail into
  // the outbound for the link: from `from_name` at this node to `to_name`
  // at the link, `text` with CR line ends.
  RunResult write_netmail(const std::string& from_name, const std::string& to_name,
                          const std::string& subject, const std::string& text) const;

 private:
  std::string dir_;
  std::string address_;
  std::string link_;
};

}  // namespace krov::test
