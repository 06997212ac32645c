#include "support/syscall_kill.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace krov::test {
namespace {

// How a changing call names what it changes.
enum class Target { none, path0, path1, fd0 };

struct CallKind {
  long nr;
  const char* name;
  Target target;
};

// Calls that change what lies on the disk. Opens count only when they may
// create or truncate; writes only to files (not the three standard streams).
const CallKind kChangingCalls[] = {
    {SYS_openat, "create", Target::path1},
    {SYS_write, "write", Target::fd0},
    {SYS_pwrite64, "write", Target::fd0},
    {SYS_writev, "write", Target::fd0},
    {SYS_ftruncate, "truncate", Target::fd0},
    {SYS_truncate, "truncate", Target::path0},
    {SYS_renameat, "rename", Target::path1},
    {SYS_renameat2, "rename", Target::path1},
    {SYS_unlinkat, "unlink", Target::path1},
    {SYS_mkdirat, "mkdir", Target::path1},
    {SYS_linkat, "link", Target::path1},
    {SYS_utimensat, "utime", Target::path1},
    {SYS_fchmod, "chmod", Target::fd0},
    {SYS_fchmodat, "chmod", Target::path1},
#ifdef SYS_open
    {SYS_open, "create", Target::path0},
    {SYS_creat, "create", Target::path0},
    {SYS_rename, "rename", Target::path0},
    {SYS_unlink, "unlink", Target::path0},
    {SYS_mkdir, "mkdir", Target::path0},
    {SYS_rmdir, "rmdir", Target::path0},
    {SYS_link, "link", Target::path0},
    {SYS_chmod, "chmod", Target::path0},
#endif
};

const CallKind* changing_kind(const __ptrace_syscall_info& info) {
  const long nr = static_cast<long>(info.seccomp.nr);
  for (const CallKind& kind : kChangingCalls) {
    if (kind.nr != nr) continue;
    if (nr == SYS_openat && !(info.seccomp.args[2] & (O_CREAT | O_TRUNC))) return nullptr;
#ifdef SYS_open
    if (nr == SYS_open && !(info.seccomp.args[1] & (O_CREAT | O_TRUNC))) return nullptr;
#endif
    if ((nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev) && info.seccomp.args[0] <= 2)
      return nullptr;
    return &kind;
  }
  return nullptr;
}

std::string read_tracee_string(pid_t pid, std::uint64_t address) {
  std::string text;
  while (text.size() < PATH_MAX) {
    errno = 0;
    const long word = ptrace(PTRACE_PEEKDATA, pid, address + text.size(), nullptr);
    if (errno != 0) break;
    char bytes[sizeof word];
    std::memcpy(bytes, &word, sizeof word);
    for (char c : bytes) {
      if (c == '\0') return text;
      text += c;
    }
  }
  return text;
}

std::string fd_path(pid_t pid, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string("fd") : std::string(target, static_cast<std::size_t>(n));
}

// A path as the test sees it: relative to `dir` when it lies under it.
std::string under(const std::string& dir, std::string what) {
  char real[PATH_MAX];
  const std::string prefix = std::string(realpath(dir.c_str(), real) ? real : dir.c_str()) + "/";
  if (what.compare(0, prefix.size(), prefix) == 0) what.erase(0, prefix.size());
  return what;
}

std::string describe(pid_t pid, const CallKind& kind, const __ptrace_syscall_info& info,
                     const std::string& dir);

// The fuller description kept for a recorded run.
std::string describe_fully(pid_t pid, const CallKind& kind, const __ptrace_syscall_info& info,
                           const std::string& dir) {
  std::string call = describe(pid, kind, info, dir);
  const long nr = static_cast<long>(info.seccomp.nr);
  const auto arg = [&](int i) { return read_tracee_string(pid, info.seccomp.args[i]); };
  if (nr == SYS_linkat || nr == SYS_renameat || nr == SYS_renameat2) {
    call += " -> " + under(dir, arg(3));
  }
  if (nr == SYS_openat && (info.seccomp.args[2] & O_EXCL)) call += " exclusive";
#ifdef SYS_open
  if (nr == SYS_link || nr == SYS_rename) call += " -> " + under(dir, arg(1));
  if (nr == SYS_open && (info.seccomp.args[1] & O_EXCL)) call += " exclusive";
#endif
  return call;
}

std::string describe(pid_t pid, const CallKind& kind, const __ptrace_syscall_info& info,
                     const std::string& dir) {
  std::string what;
  switch (kind.target) {
    case Target::none: break;
    case Target::path0: what = read_tracee_string(pid, info.seccomp.args[0]); break;
    case Target::path1: what = read_tracee_string(pid, info.seccomp.args[1]); break;
    case Target::fd0: what = fd_path(pid, info.seccomp.args[0]); break;
  }
  return std::string(kind.name) + " " + under(dir, what);
}

// The filter that makes the kernel stop the traced program only at the
// calls that may change the disk: stopping at every call would make a run
// many times slower.
std::vector<sock_filter> changing_call_filter() {
  std::vector<sock_filter> filter;
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const CallKind& kind : kChangingCalls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(kind.nr), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filter;
}

// In the child: only calls that are safe after a fork in a process with
// threads (no allocation), everything else prepared before.
[[noreturn]] void exec_traced(const char* dir, char* const* argv, char* const* envp,
                              const sock_fprog& filter) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || chdir(dir) != 0) _exit(127);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
  // Stopped until the tracer has set its options: a seccomp stop before
  // that would kill the program.
  raise(SIGSTOP);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
    _exit(125);
  execve(argv[0], argv, envp);
  _exit(127);
}

// The environment for the traced program. A sanitizer build's leak check
// stops the program's threads by tracing them itself, which it cannot do
// while this harness traces it: it would spin at the exit for ever.
std::vector<std::string> traced_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    env.emplace_back(*entry);
    if (env.back().rfind("ASAN_OPTIONS=", 0) == 0) env.back() += ":detect_leaks=0";
  }
  return env;
}

}  // namespace

TracedRun run_traced(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, const KillAt& at) {
  TracedRun run;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = traced_environment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<sock_filter> filter = changing_call_filter();
  const sock_fprog program_filter{static_cast<unsigned short>(filter.size()), filter.data()};
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) exec_traced(dir.c_str(), argv.data(), envp.data(), program_filter);

  int status = 0;
  // The first stop is the one the child makes for the options.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  run.started = true;
  int pass_signal = 0;
  for (;;) {
    if (ptrace(PTRACE_CONT, pid, nullptr, pass_signal) != 0) break;
    pass_signal = 0;
    if (waitpid(pid, &status, 0) != pid) break;
    if (WIFEXITED(status)) {
      run.exit_status = WEXITSTATUS(status);
      return run;
    }
    if (WIFSIGNALED(status)) return run;
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      // Exec events and the like stop with SIGTRAP; real signals go on.
      if (signal != SIGTRAP && signal != SIGSTOP) pass_signal = signal;
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    if (info.op != PTRACE_SYSCALL_INFO_SECCOMP) continue;
    const CallKind* kind = changing_kind(info);
    if (!kind) continue;
    const bool chosen_by_number = at.nth > 0 && run.changing_calls + 1 == at.nth;
    std::string call;
    if (chosen_by_number || !at.call.empty()) call = describe(pid, *kind, info, dir);
    if (chosen_by_number || (!at.call.empty() && call.compare(0, at.call.size(), at.call) == 0)) {
      run.killed_at = call;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.killed = true;
      return run;
    }
    if (at.record) run.calls.push_back(describe_fully(pid, *kind, info, dir));
    ++run.changing_calls;
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return run;
}

}  // namespace krov::test
