#pragma once
// K-Rov beside a real mailer: binkd from the Debian package, run as the
// mailer of a test node. Every binkd here listens on 127.0.0.1 only, and
// every run is bounded in time: a client run ends by itself when its queue
// is empty, a server ends when its object goes or at its time bound,
// whichever comes first.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "support/run_krov.h"

namespace krov::test {

// The binkd program; empty when binkd is not installed.
std::string binkd_program();

// A TCP port of 127.0.0.1 that nothing listens on at the moment of the call.
int free_loopback_port();

// True when `path` holds `text` at or after byte `from` before `limit` has
// passed (the file is read again every 20 ms).
bool wait_for_text(const std::string& path, const std::string& text,
                   std::chrono::milliseconds limit, std::size_t from = 0);

// True when a file matching `name` (without regard to letter case, as K-Rov
// finds busy flags) exists in `dir` before `limit` has passed.
bool wait_for_file(const std::string& dir, const std::string& name,
                   std::chrono::milliseconds limit);

// A system that binkd is to talk to: its address, the port it listens on
// (0: it is never called) and the session password.
struct BinkdLink {
  std::string address;
  int port = 0;
  std::string password;
  std::string node_options;  // binkd node flags, e.g. "-bw 32k"
};

// binkd's part of a node directory: binkd.cfg, with the node's inbound as
// binkd's inbound, BINKOUT as its BinkleyTerm-style outbound, binkd.log,
// and the node's listening port on 127.0.0.1.
class BinkdConfig {
 public:
  // `dir` is the node directory, `address` its main address (zone 2).
  BinkdConfig(std::string dir, std::string address);

  int port() const { return port_; }
  std::string config_path() const { return dir_ + "/binkd.cfg"; }
  std::string log_path() const { return dir_ + "/binkd.log"; }
  std::string outbound() const { return dir_ + "/BINKOUT"; }
  std::string inbound() const { return dir_ + "/INBOUND"; }

  // Writes binkd.cfg with `links` as its node lines and `extra` lines
  // (such as an exec line) at the end.
  void write(const std::vector<BinkdLink>& links, const std::string& extra = "") const;

  // One client run: calls every link with something in the outbound, then
  // quits; killed after `limit`.
  RunResult call(std::chrono::seconds limit = std::chrono::seconds(30)) const;

  std::string log() const { return read_bytes(log_path()); }

 private:
  std::string dir_;
  std::string address_;
  int port_;
};

// A binkd process started in the background, ended (SIGTERM, then SIGKILL)
// when the object goes; `timeout` bounds it even when the test dies.
class BinkdProcess {
 public:
  BinkdProcess(const std::vector<std::string>& args, std::chrono::seconds limit);
  ~BinkdProcess();
  BinkdProcess(const BinkdProcess&) = delete;
  BinkdProcess& operator=(const BinkdProcess&) = delete;

  // Waits for the process to end by itself; its exit status, or -1 when
  // it was still running after `limit`.
  int wait(std::chrono::milliseconds limit);

 private:
  void stop();
  int pid_ = -1;
};

// binkd serving a node on its port, from construction until the object
// goes. listening() tells whether it came up.
class BinkdServer {
 public:
  explicit BinkdServer(const BinkdConfig& config,
                       std::chrono::seconds limit = std::chrono::seconds(60));

  bool listening() const { return listening_; }

 private:
  std::size_t log_size_;  // the log before this server, so that only its own lines count
  BinkdProcess process_;
  bool listening_ = false;
};

}  // namespace krov::test
