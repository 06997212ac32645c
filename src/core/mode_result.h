#pragma once
// What an operating mode tells the driver. A mode that fails has logged
// why; the run goes on with the next mode either way, so the driver only
// passes the result over, and tests read it.

namespace krov {

enum class [[nodiscard]] ModeResult {
  done,
  failed,  // the mode could not do its work; its log lines say why
};

}  // namespace krov
