#include "platform/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>

namespace platform {

int run_command(const std::string& command_line) {
  // Whatever we have written so far must come before the command's output.
  std::fflush(nullptr);
  // system() is /bin/sh -c, and it keeps SIGINT and SIGQUIT for the child
  // while we wait, as a command processor should.
  int status = std::system(command_line.c_str());
  if (status == -1 || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

long current_process_id() { return static_cast<long>(::getpid()); }

bool process_exists(long id) {
  if (id <= 0) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace platform
