#include "tic/bad_tic.h"

#include "core/move_file.h"

namespace krov {

void move_to_badtics(RunState& run, const std::string& tic_name, const std::string& tic_path,
                     BadTicMessage message) {
  switch (message) {
    case BadTicMessage::none:
      break;
    case BadTicMessage::short_text:
      run.log.message(" ? K-Rov Warning: Tic file %s moved to BADTICS\n", tic_name.c_str());
      break;
    case BadTicMessage::long_text:
      run.log.message(" ? K-Rov Warning: Tic file %s moved to BADTICS directory\n",
                      tic_name.c_str());
      break;
  }
  std::string destination = run.settings.BADTICS + tic_name;
  // The line above has told where the TIC goes; when it cannot go there, say
  // so. It stays in the inbound, where the next scan looks at it again.
  if (move_file(run.disk, destination, tic_path) == MoveResult::not_moved)
    run.log.message(" ? K-Rov Error: Unable to move file to %s\n", destination.c_str());
}

}  // namespace krov
