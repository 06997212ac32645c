#pragma once
// The values of K-ROV.CTL, one member per keyword, named as the keyword is
// written in the file. Read-only once the configuration has been read.
//
// The main address and the AKA addresses live in OwnAddresses
// (core/address.h), the Node and Passive lines in the NodeTable
// (core/node_table.h). An empty text means the setting was not given: the
// reader skips lines with an empty value, so a given value is never empty.
// Directory settings end with '/' once set.

#include <cstddef>
#include <string>
#include <vector>

namespace krov {

struct Settings {
  static constexpr int max_names = 16;  // Alias, IgnoreMsgFrom
  static constexpr std::size_t max_arc_text = 79;  // TossArc, ScanArc

  std::vector<std::string> Alias;          // robot names besides the usual
  std::vector<std::string> IgnoreMsgFrom;  // senders the robot leaves alone
  std::string INBOUND;
  std::string OutBOUND;      // default: program directory + "OUTBOUND/"
  std::string BinkOutBOUND;
  std::string FlagsDir;
  bool KillDupFiles = false;
  bool KillMsg = true;
  bool KillDupTics = false;
  long WaitPrompt = 7;       // seconds
  // Opt-in settings for the software found beside K-Rov; off, K-Rov does
  // what it always did.
  bool TakeSentMsg = false;  // the robot also reads requests marked Sent
  bool CheckCrc = false;     // the scan refuses a whole file whose CRC differs from its TIC's
  std::string CreatPath;     // also spelled CreatePath; default: program directory
  std::string CreatGroup;    // also spelled CreateGroup
  std::string LogName;       // path of the log file, program directory applied
  std::string Security;      // path of the password file, program directory applied
  std::string TossArc;       // kept, at most 79 characters
  std::string ScanArc;       // kept, at most 79 characters
  std::string FileBoxes;     // default: program directory
  std::string MAIL_IN;
  std::string MAIL_OUT;
  std::string SwapPath;      // kept; default: program directory
  std::string NewAreaNotify;
  std::string DefaultDownlink;
  std::string FilelistComments = ";*";  // a configured value gets ';' appended
  std::string TICExtension = ".TIC";
  std::string FileListFormat;
  std::string FlagRescanNetmail;
  std::string FileList;
  std::string DefaultFlags = "+T +D +C +S";
  std::string DefaultGroups;
  std::string DefaultExclude;
  std::string DefaultNotifyFile;
  std::string Moderator;     // also spelled Moderators

  // Working directories below the program directory (not keywords).
  std::string DELAYED;       // program directory + "DELAYED/"
  std::string TICS;          // program directory + "TICS/"
  std::string BADTICS;       // program directory + "BADTICS/"

  // Whether the FileBoxes directory takes names longer than 8.3; tested once
  // at the end of reading the configuration.
  bool file_boxes_long_names = false;

  // The start-up values, some of which are named from the program directory.
  static Settings defaults(const std::string& program_dir) {
    Settings s;
    s.OutBOUND = program_dir + "OUTBOUND/";
    s.CreatPath = program_dir;
    s.FileBoxes = program_dir;
    s.SwapPath = program_dir;
    s.DELAYED = program_dir + "DELAYED/";
    s.TICS = program_dir + "TICS/";
    s.BADTICS = program_dir + "BADTICS/";
    return s;
  }
};

}  // namespace krov
