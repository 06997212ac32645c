/*
 * Prefixes each fixed file name with argv0's directory, up to and including its last '/'. Without
 * a '/' the names stay bare and so name files in the current directory.
 */
#include "core/program_files.h"

namespace krov {

ProgramFiles ProgramFiles::from_argv0(std::string_view argv0) {
  ProgramFiles files;
  const std::size_t slash = argv0.rfind('/');
  if (slash != std::string_view::npos) files.program_dir = std::string(argv0.substr(0, slash + 1));
  const std::string& dir = files.program_dir;
  files.ctl = dir + "K-ROV.CTL";
  files.tbl = dir + "K-ROV.TBL";
  files.hlp = dir + "K-ROV.HLP";
  files.lst = dir + "K-ROV.LST";
  files.que = dir + "K-ROV.QUE";
  files.bin = dir + "K-ROV.BIN";
  files.bl = dir + "K-ROV.$BL";
  files.tb_new = dir + "K-ROV.TB@";
  files.tb_old = dir + "K-ROV.T@@";
  return files;
}

}  // namespace krov
