/*
 * Checks ProgramFiles::from_argv0, which keeps argv[0] up to and including its last slash as the
 * program directory and appends each fixed upper-case K-ROV file name to it. With no slash, and
 * also for an empty argv[0], the directory is empty and the bare names resolve against the current
 * directory, while "./" is kept as given.
 */
#include "core/program_files.h"

#include <gtest/gtest.h>

namespace krov {
namespace {

TEST(ProgramFilesTest, NamesFollowTheProgramDirectory) {
  ProgramFiles files = ProgramFiles::from_argv0("/fido/k-rov/bin/k-rov");
  EXPECT_EQ(files.program_dir, "/fido/k-rov/bin/");
  EXPECT_EQ(files.ctl, "/fido/k-rov/bin/K-ROV.CTL");
  EXPECT_EQ(files.tbl, "/fido/k-rov/bin/K-ROV.TBL");
  EXPECT_EQ(files.hlp, "/fido/k-rov/bin/K-ROV.HLP");
  EXPECT_EQ(files.lst, "/fido/k-rov/bin/K-ROV.LST");
  EXPECT_EQ(files.que, "/fido/k-rov/bin/K-ROV.QUE");
  EXPECT_EQ(files.bin, "/fido/k-rov/bin/K-ROV.BIN");
  EXPECT_EQ(files.bl, "/fido/k-rov/bin/K-ROV.$BL");
  EXPECT_EQ(files.tb_new, "/fido/k-rov/bin/K-ROV.TB@");
  EXPECT_EQ(files.tb_old, "/fido/k-rov/bin/K-ROV.T@@");
}

TEST(ProgramFilesTest, NoSlashMeansCurrentDirectory) {
  EXPECT_EQ(ProgramFiles::from_argv0("k-rov").program_dir, "");
  EXPECT_EQ(ProgramFiles::from_argv0("k-rov").ctl, "K-ROV.CTL");
  EXPECT_EQ(ProgramFiles::from_argv0("./k-rov").tbl, "./K-ROV.TBL");
  EXPECT_EQ(ProgramFiles::from_argv0("").bin, "K-ROV.BIN");
}

}  // namespace
}  // namespace krov
