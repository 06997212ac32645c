/*
 * Starts and watches real binkd processes for tests on 127.0.0.1. BinkdConfig picks a free port
 * when built and writes binkd.cfg with the inbound, outbound and INSECURE directories. call runs
 * one bounded client pass, while BinkdServer starts a server through BinkdProcess and waits for
 * its log to show it listening. BinkdProcess runs binkd under timeout in its own process group and
 * ends that group when destroyed. The wait helpers poll a file or a directory every 20 ms until a
 * limit.
 */
#include "support/binkd_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/ascii_case.h"

namespace krov::test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Compares names ignoring case. A directory that can't be read sets the error code, yields no
// entries and so gives false.
bool dir_holds(const std::string& dir, const std::string& name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (equals_ignoring_case(entry.path().filename().string(), name)) return true;
  }
  return false;
}

template <typename Done>
bool wait_until(milliseconds limit, Done done) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

}  // namespace

std::string binkd_program() {
  for (const char* candidate : {"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd",
                                "/usr/local/bin/binkd"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

namespace {

// Binds without listening and closes at once, so the port is free after the call but may be taken
// by another process before it is used.
bool can_listen_on(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

int free_loopback_port() {
  // Below the system's range of ports for outgoing connections (32768 on),
  // so that no binkd calling out takes the port before the server has it;
  // drawn at random, so that tests running side by side rarely meet.
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> ports(20000, 32000);
  // Gives up with an exception after 100 ports that all fail to bind.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = ports(random);
    if (can_listen_on(port)) return port;
  }
  throw std::runtime_error("no free port on 127.0.0.1");
}

bool wait_for_text(const std::string& path, const std::string& text, milliseconds limit,
                   std::size_t from) {
  // Reads the whole file on each poll and searches only from byte from, so text logged before it
  // doesn't count.
  return wait_until(limit,
                    [&] { return read_bytes(path).find(text, from) != std::string::npos; });
}

bool wait_for_file(const std::string& dir, const std::string& name, milliseconds limit) {
  return wait_until(limit, [&] { return dir_holds(dir, name); });
}

BinkdConfig::BinkdConfig(std::string dir, std::string address)
    : dir_(std::move(dir)), address_(std::move(address)), port_(free_loopback_port()) {}

void BinkdConfig::write(const std::vector<BinkdLink>& links, const std::string& extra) const {
  fs::create_directories(outbound());
  fs::create_directories(inbound());
  fs::create_directories(dir_ + "/INSECURE");
  std::string text =
      "domain fidonet " + outbound() + " 2\n"
      "address " + address_ + "@fidonet\n"
      "sysname \"K-Rov test node " + address_ + "\"\n"
      "sysop \"Sysop\"\n"
      "location \"Loopback\"\n"
      "nodeinfo TCP,BINKP\n"
      "log " + log_path() + "\n"
      "loglevel 6\n"
      "conlog 0\n"
      "listen 127.0.0.1:" + std::to_string(port_) + "\n"
      "inbound " + inbound() + "\n"
      "inbound-nonsecure " + dir_ + "/INSECURE\n";
  for (const BinkdLink& link : links) {
    // Port 0 writes - as the host, so binkd never calls that link; node options go before the
    // host.
    const std::string host = link.port ? "127.0.0.1:" + std::to_string(link.port) : "-";
    text += "node " + link.address + "@fidonet ";
    if (!link.node_options.empty()) text += link.node_options + " ";
    text += host + " " + link.password + "\n";
  }
  write_bytes(config_path(), text + extra);
}

RunResult BinkdConfig::call(std::chrono::seconds limit) const {
  return run_program(dir_, "timeout",
                     {std::to_string(limit.count()), binkd_program(), "-p", config_path()});
}

BinkdProcess::BinkdProcess(const std::vector<std::string>& args, std::chrono::seconds limit) {
  std::vector<std::string> words = {"timeout", std::to_string(limit.count()), binkd_program()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into words, which stays alive until exec replaces the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start binkd");
  if (pid_ == 0) {
    // A group of its own, so that stopping it reaches binkd's session
    // children as well and nothing else.
    setpgid(0, 0);
    // The child's standard streams go to /dev/null, so binkd writes only to its log.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    // Reached only when exec fails.
    _exit(127);
  }
  // Also set from the parent, so the group exists before any kill of -pid_ even if the child has
  // not run yet.
  setpgid(pid_, pid_);
}

BinkdProcess::~BinkdProcess() { stop(); }

int BinkdProcess::wait(milliseconds limit) {
  if (pid_ < 0) return -1;
  int status = 0;
  int result = -1;
  wait_until(limit, [&] {
    // Polls without blocking. Once the child is reaped pid_ becomes -1, so later waits and stop do
    // nothing; an end by signal gives 255.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    pid_ = -1;
    return true;
  });
  return result;
}

void BinkdProcess::stop() {
  if (pid_ < 0) return;
  // SIGTERM goes to the whole group, then binkd gets up to 5 s to end. If it hasn't, SIGKILL and a
  // blocking waitpid follow, so no zombie stays.
  kill(-pid_, SIGTERM);
  if (wait(milliseconds(5000)) != -1 || pid_ < 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

BinkdServer::BinkdServer(const BinkdConfig& config, std::chrono::seconds limit)
    : log_size_(read_bytes(config.log_path()).size()),
      process_({"-s", config.config_path()}, limit) {
  // log_size_ is declared before process_, so it is read before binkd starts and only a listen
  // line from this server counts.
  listening_ = wait_for_text(config.log_path(), "listen on", milliseconds(10000), log_size_);
}

}  // namespace krov::test
