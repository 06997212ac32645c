#pragma once
// One file area of K-ROV.TBL. The field names are the table's keywords.
// Every keyword field holds a text or nothing, and beside it the comment
// that followed ';' on its line (without the ';'), or nothing: "Area x ;"
// has an empty comment, which the rewrite keeps as a lone ';'.

#include <optional>
#include <string>

#include "core/address.h"

namespace krov {

using AreaText = std::optional<std::string>;

struct AreaEntry {
  // The area's own address: the context of its link lists and masks.
  Address AKA;
  AreaText AKA_comment;

  AreaText Path;  // blank-separated file masks, or '@' and a path list file
  AreaText Path_comment;
  AreaText Exclude;  // masks left out of the area
  AreaText Exclude_comment;
  AreaText Downlinks;  // address list of the systems that receive the files
  AreaText Downlinks_comment;
  AreaText Uplinks;  // address list of the systems files are accepted from
  AreaText Uplinks_comment;
  AreaText Comment;  // the area's description
  AreaText Comment_comment;
  AreaText Template;  // body file of file-attach netmails
  AreaText Template_comment;
  AreaText Area;  // the area tag
  AreaText Area_comment;
  AreaText Semaphore;  // created when a file arrives
  AreaText Semaphore_comment;
  AreaText Flags;  // option flag string
  AreaText Flags_comment;
  AreaText Exec;  // command run when a file arrives
  AreaText Exec_comment;
  AreaText Notify;  // new-file notifications are appended to this file
  AreaText Notify_comment;
  AreaText Group;
  AreaText Group_comment;

  // Comment lines that followed the entry's lines, verbatim: each is
  // CR LF, ';' and the comment text. Empty when there are none.
  std::string trailing_text;

  bool in_use() const { return Path.has_value(); }
};

}  // namespace krov
