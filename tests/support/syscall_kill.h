#pragma once
// Running a program under ptrace and killing it with SIGKILL just before
// its n-th system call that changes the disk: the state it leaves is
// exactly the one a crash at that step would leave, and every such step
// can be chosen one by one. Linux only; the tests that use it say so.

#include <string>
#include <vector>

namespace krov::test {

struct TracedRun {
  bool started = false;  // false: the program could not be started or traced
  bool killed = false;   // killed at the chosen call
  int exit_status = -1;  // when it ended by itself
  long changing_calls = 0;  // changing calls made (the killed one not counted)
  std::string killed_at;    // the killed call and what it names, e.g. "rename INBOUND/A.ZIP"
  // With KillAt::record: every changing call made, described as killed_at
  // is, with the second name of a rename or link ("link A -> B") and
  // " exclusive" after a create that fails when the name exists.
  std::vector<std::string> calls;
};

// Where to kill: before the n-th changing call (n > 0), or before the
// first call whose description (as in `killed_at`) starts with `call`.
// Neither set: the program runs to its end and its calls are only counted.
struct KillAt {
  long nth = 0;
  std::string call;
  bool record = false;  // keep TracedRun::calls
};

// Runs `program` (argv[0] as given) with `args` in `dir`, standard input
// empty, output discarded, and kills it as it enters the chosen call
// (which so never happens). Paths in `killed_at` are relative to `dir`
// when they lie under it.
TracedRun run_traced(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, const KillAt& at);

}  // namespace krov::test
