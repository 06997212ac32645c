/*
 * Tests console input: read_line, input_waiting and end_of_input, plus a KeyboardSession that
 * reads single keys and can keep one key to start the next line. Input comes from a file or from a
 * pseudo-terminal. Each case runs in a death-test child or a forked child, so swapping standard
 * input or terminal modes never touches the test process. Inside a child each check exits with its
 * own code, so a failing exit status names the step that failed. The terminal tests also check
 * that key mode is undone by the destructor, by std::exit and by a fatal signal.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"

#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// Each test runs in a child process (a death test) whose standard input is
// replaced by a file, so the test binary's own input is left alone.
void feed_standard_input(const std::string& path) {
  // Exit code 90 means standard input could not be swapped. That keeps it apart from the check
  // codes.
  if (!std::freopen(path.c_str(), "r", stdin)) std::_Exit(90);
}

// gtest assertions cannot report from inside the child. A distinct exit code per check does that
// job, and the test passes only on exit code 0.
void expect(bool condition, int code) {
  if (!condition) std::_Exit(code);
}

TEST(ReadLine, GivesLinesWithoutTheirEndsThenNothing) {
  test::ScratchDir dir;
  dir.write_file("in", "first line\r\nsecond\n\nlast without end");
  // The lines end in CR LF, in LF, with nothing between two LFs, and with no end at all. Each
  // comes back without its end, and after the last one read_line gives no value.
  EXPECT_EXIT(
      {
        feed_standard_input(dir.dir() + "in");
        expect(platform::input_waiting(), 1);
        expect(platform::read_line(1000) == "first line", 2);
        expect(platform::read_line(-1) == "second", 3);
        expect(platform::read_line(1000) == "", 4);
        expect(platform::read_line(1000) == "last without end", 5);
        expect(!platform::read_line(1000).has_value(), 6);
        expect(!platform::input_waiting(), 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KeyboardSession, ReadsKeysAndSeesNoKeyAtEndOfInput) {
  test::ScratchDir dir;
  // Escape (27) and q are read as keys. The newline left after them comes back from read_line as
  // an empty line.
  dir.write_file("in", "\x1bq\n");
  EXPECT_EXIT(
      {
        feed_standard_input(dir.dir() + "in");
        platform::KeyboardSession keys;
        expect(keys.key_pressed(), 1);
        expect(keys.key_pressed(), 2);  // testing takes no key away
        expect(keys.read_key() == 27, 3);
        expect(keys.read_key() == 'q', 4);
        expect(platform::read_line(1000) == "", 5);  // the key test and lines share input
        expect(!keys.key_pressed(), 6);
        expect(!keys.read_key().has_value(), 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KeyboardSession, AKeptKeyStartsTheNextLine) {
  test::ScratchDir dir;
  // The kept 'T' is put back before the rest of its line, so read_line gives "Typed".
  dir.write_file("in", "Typed\n\x1bx");
  EXPECT_EXIT(
      {
        feed_standard_input(dir.file("in"));
        platform::KeyboardSession keys;
        expect(keys.read_key() == 'T', 1);
        keys.keep_key('T');
        expect(keys.key_pressed(), 2);  // the next key, not the kept one
        expect(platform::input_waiting(), 3);
        expect(platform::read_line(1000) == "Typed", 4);
        expect(keys.read_key() == 27, 5);
        expect(keys.read_key() == 'x', 6);
        keys.keep_key('x');
        expect(!keys.key_pressed(), 7);  // input has ended; the kept key is left
        expect(!platform::end_of_input(), 8);
        expect(platform::input_waiting(), 9);
        expect(platform::read_line(1000) == "x", 10);
        expect(platform::end_of_input(), 11);
        expect(!platform::read_line(1000).has_value(), 12);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KeyboardSession, EndOfInputIsKnownOnceMet) {
  test::ScratchDir dir;
  dir.write_file("in", "line\n");
  EXPECT_EXIT(
      {
        feed_standard_input(dir.file("in"));
        expect(!platform::end_of_input(), 1);
        expect(platform::read_line(1000) == "line", 2);
        expect(!platform::input_waiting(), 3);
        expect(platform::end_of_input(), 4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KeyboardSession, EmptyInputHasNoKey) {
  EXPECT_EXIT(
      {
        feed_standard_input("/dev/null");
        platform::KeyboardSession keys;
        expect(!keys.key_pressed(), 1);
        expect(!keys.read_key().has_value(), 2);
        expect(!platform::read_line(1000).has_value(), 3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A pseudo-terminal whose modes the test can watch from outside.
class PseudoTerminal {
 public:
  // If any step fails, slave_ stays -1, ok() is false and the terminal tests skip.
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  // What the user types.
  void type(const std::string& text) const {
    // Exit code 91 marks a typed string that was not written whole.
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(91);
  }
  // Line mode means both canonical input and echo are on. A key session must turn at least one of
  // them off.
  bool in_line_mode() const {
    struct termios modes;
    return tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

enum class Ending { destructor, exit_call, fatal_signal };

// Runs a key session in a child whose standard input is the terminal and
// ends it the given way. The child's exit status is 3 when the session did
// not switch the terminal to key mode.
int run_session(const PseudoTerminal& terminal, Ending ending) {
  // A fork rather than a death test, so the parent can read the terminal's modes after the child
  // has ended.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(terminal.slave(), STDIN_FILENO);
    {
      platform::KeyboardSession keys;
      // Exit code 3 means the session did not leave line mode.
      if (terminal.in_line_mode()) _exit(3);
      // std::exit does not run destructors of automatic objects. The modes must therefore come
      // back by another path.
      if (ending == Ending::exit_call) std::exit(0);
      if (ending == Ending::fatal_signal) raise(SIGTERM);
    }
    // _exit skips exit handlers, so in the destructor case only the destructor can have restored
    // the modes.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(KeyboardSession, TerminalModesComeBackOnEveryWayOut) {
  PseudoTerminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(terminal.in_line_mode());

  int status = run_session(terminal, Ending::destructor);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(terminal.in_line_mode());

  status = run_session(terminal, Ending::exit_call);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(terminal.in_line_mode());

  status = run_session(terminal, Ending::fatal_signal);
  // The child must still die of SIGTERM after its modes are restored, which shows the signal was
  // raised again.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;  // re-raised
  EXPECT_TRUE(terminal.in_line_mode());
}

TEST(KeyboardSession, OnATerminalKeysCountWithoutALineEnd) {
  PseudoTerminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
  // Nothing has been typed yet, so read_line(100) times out and gives no value.
  EXPECT_EXIT(
      {
        dup2(terminal.slave(), STDIN_FILENO);
        expect(!platform::read_line(100).has_value(), 1);  // nothing typed: time-out
        terminal.type("typed\n");
        expect(platform::read_line(1000) == "typed", 2);

        platform::KeyboardSession keys;
        expect(!keys.key_pressed(), 3);
        terminal.type("\x1b");
        krov::test::real_clock().sleep_ms(20);
        expect(keys.key_pressed(), 4);
        expect(keys.read_key() == 27, 5);
        // A prompt inside the session still reads a whole line.
        terminal.type("ab\n");
        expect(platform::read_line(1000) == "ab", 6);
        expect(!keys.key_pressed(), 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A key kept on a terminal starts the line that read_line returns next, just as it does with file
// input.
TEST(KeyboardSession, OnATerminalAKeptKeyStartsTheAnswer) {
  PseudoTerminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EXIT(
      {
        dup2(terminal.slave(), STDIN_FILENO);
        platform::KeyboardSession keys;
        terminal.type("T");
        krov::test::real_clock().sleep_ms(20);
        expect(keys.key_pressed(), 1);
        expect(keys.read_key() == 'T', 2);
        keys.keep_key('T');
        expect(!keys.key_pressed(), 3);
        expect(platform::input_waiting(), 4);
        expect(!platform::end_of_input(), 5);
        terminal.type("yped\n");
        expect(platform::read_line(1000) == "Typed", 6);
        expect(!platform::input_waiting(), 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace krov
