#pragma once
// The names of K-Rov's own files, all in the program directory.

#include <string>
#include <string_view>

namespace krov {

struct ProgramFiles {
  std::string program_dir;  // argv[0] up to its last '/', or empty
  std::string ctl;          // K-ROV.CTL  configuration
  std::string tbl;          // K-ROV.TBL  area table
  std::string hlp;          // K-ROV.HLP  help text of the file manager
  std::string lst;          // K-ROV.LST  head of LIST reports
  std::string que;          // K-ROV.QUE  head of QUERY reports
  std::string bin;          // K-ROV.BIN  file index
  std::string bl;           // K-ROV.$BL  index out of date
  std::string tb_new;       // K-ROV.TB@  the area table being written
  std::string tb_old;       // K-ROV.T@@  the area table before the rewrite

  static ProgramFiles from_argv0(std::string_view argv0);
};

}  // namespace krov
