/*
 * Sets up and drives a crashmail node for tests. write lays out the working directories and the
 * netmail area, then writes crashmail.prefs from the node's address and link; it has to run before
 * crashmail is started. run turns a string of words into separate arguments and starts crashmail
 * from the node directory. command gives the same call as one line of text instead. write_netmail
 * has crashwrite make a packet in the WRITE directory and then tosses it with run.
 */
#include "support/crashmail_peer.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

namespace krov::test {

namespace fs = std::filesystem;

namespace {

std::string installed(const char* name) {
  // /usr/bin is tried before /usr/local/bin, and only an executable file counts. The result is
  // empty when neither directory has the program.
  for (const std::string dir : {"/usr/bin/", "/usr/local/bin/"}) {
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  }
  return {};
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  // Splitting is on whitespace alone, so quote marks in the input do not keep a word together.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string crashmail_program() { return installed("crashmail"); }
std::string crashwrite_program() { return installed("crashwrite"); }

CrashmailNode::CrashmailNode(std::string dir, std::string address, std::string link)
    : dir_(std::move(dir)), address_(std::move(address)), link_(std::move(link)) {}

void CrashmailNode::write(const std::string& inbound, const std::string& outbound) const {
  const std::string work = dir_ + "/CRASHMAIL";
  for (const std::string sub : {"/TMP", "/PKT", "/BAD", "/WRITE"})
    fs::create_directories(work + sub);
  fs::create_directories(netmail());
  // crashmail keeps 1.msg for itself and never exports it; K-Rov numbers
  // after the highest message present, so its first one is 2.msg.
  write_bytes(netmail() + "/1.msg", "");
  // Every path is quoted in the settings, and the route sends netmail for the link straight to the
  // link, from this node's address.
  const std::string prefs =
      "SYSOP \"Sysop " + address_ + "\"\n"
      "LOGFILE " + quoted(dir_ + "/crashmail.log") + "\n"
      "LOGLEVEL 5\n"
      "DUPEFILE " + quoted(work + "/dupes") + " 200\n"
      "DUPEMODE BAD\n"
      "DEFAULTZONE 2\n"
      "INBOUND " + quoted(inbound) + "\n"
      "OUTBOUND " + quoted(outbound) + "\n"
      "TEMPDIR " + quoted(work + "/TMP") + "\n"
      "CREATEPKTDIR " + quoted(work + "/TMP") + "\n"
      "PACKETDIR " + quoted(work + "/PKT") + "\n"
      "STATSFILE " + quoted(work + "/stats") + "\n"
      "FORCEINTL\n"
      "AKA " + address_ + "\n"
      "DOMAIN \"fidonet\"\n"
      "NODE " + link_ + " \"\" \"\"\n"
      "ROUTE " + quoted(link_) + " " + quoted(link_) + " " + address_ + "\n"
      "NETMAIL \"NETMAIL\" " + address_ + " MSG " + quoted(netmail()) + "\n"
      "AREA \"BAD\" " + address_ + " MSG " + quoted(work + "/BAD") + "\n";
  write_bytes(prefs_path(), prefs);
}

std::string CrashmailNode::command(const std::string& words) const {
  // The parts are joined with single spaces for a command line; run builds an argument list
  // instead.
  return crashmail_program() + " SETTINGS " + prefs_path() + " " + words;
}

RunResult CrashmailNode::run(const std::string& words) const {
  std::vector<std::string> args = {"SETTINGS", prefs_path()};
  for (const std::string& word : words_of(words)) args.push_back(word);
  return run_program(dir_, crashmail_program(), args);
}

RunResult CrashmailNode::write_netmail(const std::string& from_name, const std::string& to_name,
                                       const std::string& subject,
                                       const std::string& text) const {
  const std::string packets = dir_ + "/CRASHMAIL/WRITE";
  const std::string text_file = dir_ + "/CRASHMAIL/netmail.txt";
  write_bytes(text_file, text);
  const RunResult written = run_program(
      dir_, crashwrite_program(),
      {"DIR", packets, "FROMNAME", from_name, "FROMADDR", address_, "TONAME", to_name, "TOADDR",
       link_, "SUBJECT", subject, "TEXT", text_file});
  // When crashwrite fails, its result is handed back and no toss is run.
  if (written.exit_status != 0) return written;
  // Tossed here, the netmail for the link is routed to its outbound.
  return run("TOSSDIR " + packets + " NOSECURITY");
}

}  // namespace krov::test
