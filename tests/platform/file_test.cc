/*
 * Tests platform::File on the real disk: line pieces read up to a length limit, a position that
 * stays right across buffered reads, writes and seeks, the open modes, refusal to write through
 * symbolic links, moves, and share locks inside the process and across a fork. Each test writes
 * its fixtures through ScratchDir, opens through real_disk(), and checks the outcome by reading
 * the files back outside File. Several opens spell a name in another case than it was stored in,
 * so they also rely on the disk finding names without regard to case.
 */
#include "platform/file.h"
#include "support/test_disk.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace krov {
namespace {

using platform::File;
using platform::OpenMode;
using platform::Share;
using test::ScratchDir;

// Collects pieces until read_piece returns false; the piece from that last call is dropped, since
// at end of file it comes back empty.
std::vector<std::string> all_pieces(File& file, std::size_t max_chars) {
  std::vector<std::string> pieces;
  std::string piece;
  while (file.read_piece(piece, max_chars)) pieces.push_back(piece);
  return pieces;
}

// With a limit of 5, "one\r\n" fits exactly, and "longerline\n" splits into "longe", "rline" and a
// lone "\n". The empty line is its own "\n", and "last", lacking a line end, comes whole at end of
// file.
TEST(FileReadPiece, StopsAfterTheLineEndOrAtTheLimit) {
  ScratchDir dir;
  dir.write_file("t.tic", "one\r\ntwo\nlongerline\n\nlast");
  File file;
  ASSERT_TRUE(
      file.open(krov::test::real_disk(), dir.dir() + "T.TIC", OpenMode::read, Share::deny_write));
  EXPECT_EQ(all_pieces(file, 5), (std::vector<std::string>{"one\r\n", "two\n", "longe", "rline",
                                                           "\n", "\n", "last"}));
  // Preset so the check shows read_piece empties its output at end of file instead of keeping the
  // old value.
  std::string piece = "stale";
  EXPECT_FALSE(file.read_piece(piece, 5));
  EXPECT_EQ(piece, "");
}

TEST(FileReadPiece, LinesCrossingTheReadBufferComeWhole) {
  ScratchDir dir;
  std::string content;
  for (int i = 0; content.size() < 50'000; ++i)
    content += std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26) + "\r\n";
  dir.write_file("big", content);
  File file;
  ASSERT_TRUE(
      file.open(krov::test::real_disk(), dir.dir() + "big", OpenMode::read, Share::deny_none));
  std::string joined;
  for (const std::string& piece : all_pieces(file, 256)) {
    EXPECT_EQ(piece.back(), '\n');
    joined += piece;
  }
  EXPECT_EQ(joined, content);
}

TEST(FilePosition, TellSeekReadAndWriteAgreeWithTheReadBuffer) {
  ScratchDir dir;
  dir.write_file("f", "head\nbody\ntail\n");
  File file;
  ASSERT_TRUE(
      file.open(krov::test::real_disk(), dir.dir() + "f", OpenMode::update, Share::deny_all));
  std::string piece;
  // read_piece may hold bytes past the line it returns, yet tell() gives 5, the caller's place
  // after "head\n". read() then takes "body" from the same buffer and reaches 9.
  ASSERT_TRUE(file.read_piece(piece, 80));
  EXPECT_EQ(file.tell(), 5);

  char bytes[4];
  ASSERT_EQ(file.read(bytes, 4), 4);  // continues inside the buffer
  EXPECT_EQ(std::string(bytes, 4), "body");
  EXPECT_EQ(file.tell(), 9);

  // The write lands at 9 over the line feed after "body". The next read_piece returns "tail\n"
  // rather than stale buffered bytes, and the size stays 15.
  ASSERT_TRUE(file.write("!"));  // lands where the caller stands
  EXPECT_EQ(file.tell(), 10);
  ASSERT_TRUE(file.read_piece(piece, 80));
  EXPECT_EQ(piece, "tail\n");
  EXPECT_FALSE(file.read_piece(piece, 80));

  ASSERT_TRUE(file.seek(5));
  ASSERT_TRUE(file.read_all(piece));
  EXPECT_EQ(piece, "body!tail\n");
  EXPECT_EQ(file.size(), 15);
  file.close();
  EXPECT_EQ(dir.read_file("f"), "head\nbody!tail\n");
}

TEST(FileModes, CreateTruncateAppendAndUpdate) {
  ScratchDir dir;
  const std::string path = dir.dir() + "f.dat";
  File file;
  // read and update both need an existing file, and create_new refuses one that already exists.
  EXPECT_FALSE(file.open(krov::test::real_disk(), path, OpenMode::read, Share::deny_none));
  EXPECT_FALSE(file.open(krov::test::real_disk(), path, OpenMode::update, Share::deny_none));

  ASSERT_TRUE(file.open(krov::test::real_disk(), path, OpenMode::create_new, Share::deny_all));
  ASSERT_TRUE(file.write("0123456789"));
  file.close();
  EXPECT_FALSE(file.open(krov::test::real_disk(), path, OpenMode::create_new, Share::deny_all));

  ASSERT_TRUE(file.open(krov::test::real_disk(), path, OpenMode::append, Share::deny_write));
  ASSERT_TRUE(file.write("ab"));
  file.close();
  EXPECT_EQ(dir.read_file("f.dat"), "0123456789ab");

  ASSERT_TRUE(
      file.open(krov::test::real_disk(), path, OpenMode::update_or_create, Share::deny_write));
  // truncate(4) keeps "0123", and the write at 4 after the seek adds X. The write-mode open below
  // then cuts the file to nothing.
  ASSERT_TRUE(file.truncate(4));
  EXPECT_EQ(file.size(), 4);
  ASSERT_TRUE(file.seek(4));
  ASSERT_TRUE(file.write("X"));
  ASSERT_TRUE(file.sync());
  file.close();
  EXPECT_EQ(dir.read_file("f.dat"), "0123X");

  ASSERT_TRUE(file.open(krov::test::real_disk(), path, OpenMode::write, Share::deny_write));
  file.close();
  EXPECT_EQ(dir.read_file("f.dat"), "");

  ASSERT_TRUE(file.open(krov::test::real_disk(), dir.dir() + "new.dat", OpenMode::update_or_create,
                        Share::deny_none));
  EXPECT_EQ(file.size(), 0);
  // The File still held new.dat; the failed open of a directory leaves it closed rather than
  // keeping the old file.
  EXPECT_FALSE(file.open(krov::test::real_disk(), dir.dir(), OpenMode::read,
                         Share::deny_none));  // a directory
  EXPECT_FALSE(file.is_open());
}

// Whoever can write a directory K-Rov writes in must not steer a write
// elsewhere with a link; a link is still read through.
TEST(FileModes, EveryWritingModeRefusesASymbolicLinkReadFollowsIt) {
  // Each writing mode must refuse both the link to an existing file and the dangling one, also
  // under another spelling. The target must still hold "decoy" and the dangling link's target must
  // never be made, while a read open follows the link.
  ScratchDir dir;
  dir.write_file("target", "decoy");
  ASSERT_EQ(symlink((dir.dir() + "target").c_str(), (dir.dir() + "link").c_str()), 0);
  ASSERT_EQ(symlink((dir.dir() + "made").c_str(), (dir.dir() + "dangling").c_str()), 0);
  File file;
  for (OpenMode mode : {OpenMode::write, OpenMode::create_new, OpenMode::append, OpenMode::update,
                        OpenMode::update_or_create}) {
    for (const char* name : {"link", "dangling", "LINK", "Dangling"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(file.open(krov::test::real_disk(), dir.dir() + name, mode, Share::deny_none)) << static_cast<int>(mode);
    }
  }
  EXPECT_EQ(dir.read_file("target"), "decoy");
  EXPECT_EQ(access((dir.dir() + "made").c_str(), F_OK), -1);
  ASSERT_TRUE(file.open(krov::test::real_disk(), dir.dir() + "link", OpenMode::read, Share::deny_none));
  std::string text;
  ASSERT_TRUE(file.read_all(text));
  EXPECT_EQ(text, "decoy");
}

TEST(FileModes, MovingHandsTheOpenFileOver) {
  ScratchDir dir;
  dir.write_file("f", "abc\ndef\n");
  File first;
  ASSERT_TRUE(
      first.open(krov::test::real_disk(), dir.dir() + "f", OpenMode::read, Share::deny_all));
  std::string piece;
  ASSERT_TRUE(first.read_piece(piece, 80));
  // The move carries the read position and buffered data, so second goes on with "def\n" and first
  // reports closed.
  File second = std::move(first);
  EXPECT_FALSE(first.is_open());
  ASSERT_TRUE(second.read_piece(piece, 80));
  EXPECT_EQ(piece, "def\n");
}

TEST(FileSharing, ALockedFileRefusesOtherLockingOpensAndStaysUntouched) {
  ScratchDir dir;
  dir.write_file("K-ROV.BIN", "index");
  File holder;
  // While holder denies writers, a further deny_write or deny_all open is refused, and the refused
  // write open must not truncate the file. A deny_none read takes no lock and succeeds, and
  // deny_write opens succeed again once holder closes.
  ASSERT_TRUE(holder.open(krov::test::real_disk(), dir.dir() + "k-rov.bin", OpenMode::update,
                          Share::deny_write));

  File other;
  EXPECT_FALSE(other.open(krov::test::real_disk(), dir.dir() + "K-ROV.BIN", OpenMode::read,
                          Share::deny_write));
  EXPECT_FALSE(other.open(krov::test::real_disk(), dir.dir() + "K-ROV.BIN", OpenMode::write,
                          Share::deny_all));
  EXPECT_EQ(dir.read_file("K-ROV.BIN"), "index");  // the refused write open did not truncate
  EXPECT_TRUE(other.open(krov::test::real_disk(), dir.dir() + "K-ROV.BIN", OpenMode::read,
                         Share::deny_none));
  other.close();

  holder.close();
  EXPECT_TRUE(other.open(krov::test::real_disk(), dir.dir() + "K-ROV.BIN", OpenMode::read,
                         Share::deny_write));
}

// Whether a freshly forked process can open `path` denying writers.
bool child_can_open(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    File file;
    // _exit skips atexit handlers and static destructors, so the child leaves the parent's test
    // state alone and reports only through its exit status.
    _exit(file.open(krov::test::real_disk(), path, OpenMode::read, Share::deny_write) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lock holds across processes: the child is refused while holder denies writers, and succeeds
// once holder goes out of scope. A deny_none reader does not block it.
TEST(FileSharing, ASecondProcessCannotOpenALockedFile) {
  ScratchDir dir;
  dir.write_file("K-ROV.BIN", "index");
  const std::string path = dir.dir() + "K-ROV.BIN";
  {
    File holder;
    ASSERT_TRUE(holder.open(krov::test::real_disk(), path, OpenMode::read, Share::deny_write));
    EXPECT_FALSE(child_can_open(path));
  }
  EXPECT_TRUE(child_can_open(path));
  {
    File reader;
    ASSERT_TRUE(reader.open(krov::test::real_disk(), path, OpenMode::read, Share::deny_none));
    EXPECT_TRUE(child_can_open(path));
  }
}

}  // namespace
}  // namespace krov
