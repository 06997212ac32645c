#pragma once
// Guard directories held over several flow-file writes: the flow files that
// one forwarded file's deliveries write into one outbound directory share
// one guard, made before the first of them and removed after the last,
// where each write would otherwise make and remove a guard of its own.
// Held only around those writes, never across a prompt or a wait.

#include <string>
#include <vector>

#include "platform/disk.h"

namespace krov {

class GuardDirs {
 public:
  // While held, guards made by stand() stay until release().
  bool held() const { return held_; }
  void hold() { held_ = true; }

  // Makes `directory` (with every missing level) and the guard inside it,
  // unless this hold made that guard already. False when the guard could
  // not be made: the writer then guards its write alone.
  [[nodiscard]] bool stand(platform::Disk& disk, const std::string& directory);

  // Removes every guard this hold made, and ends the hold.
  void release(platform::Disk& disk);

 private:
  bool held_ = false;
  std::vector<std::string> standing_;  // directories whose guard we made
};

// Holds `guards` for the scope: released on every way out.
class GuardHold {
 public:
  GuardHold(GuardDirs& guards, platform::Disk& disk) : guards_(guards), disk_(disk) {
    guards_.hold();
  }
  ~GuardHold() { guards_.release(disk_); }
  GuardHold(const GuardHold&) = delete;
  GuardHold& operator=(const GuardHold&) = delete;

 private:
  GuardDirs& guards_;
  platform::Disk& disk_;
};

}  // namespace krov
