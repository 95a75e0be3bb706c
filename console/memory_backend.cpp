// The memory backend of the console tests.
#include "console/memory_backend.h"

#include "runtime/ctrl_break.h"

namespace brind {

// Queues scripted keys for WaitKey to hand out in order, and records each presented screen and
// requested time-out for tests to inspect.
void MemoryBackend::AddKeys(std::string_view codes) {
  Script(codes, false);
}

void MemoryBackend::AddBurst(std::string_view codes) {
  Script(codes, true);
}

void MemoryBackend::Script(std::string_view codes, bool burst) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const bool arrived = burst && i > 0;
    const auto code = static_cast<std::uint8_t>(codes[i]);
    // Codes 0, 75 make one key with scan 75; a final 0 stands alone with scan 0.
    if (code == 0 && i + 1 < codes.size()) {
      keys_.push_back({PcKey{0, static_cast<std::uint8_t>(codes[++i])}, arrived});
      continue;
    }
    keys_.push_back({PcKey{code, 0}, arrived});
  }
}

void MemoryBackend::Present(const ScreenState& screen) {
  history_.push_back(screen);
}

std::optional<PcKey> MemoryBackend::WaitKey(int timeoutMs) {
  waits_.push_back(timeoutMs);
  if (keys_.empty()) {
    // Without the break, GetKey would loop forever on empty answers.
    RequestBreak();
    return std::nullopt;
  }
  const PcKey key = keys_.front().key;
  keys_.pop_front();
  return key;
}

}  // namespace brind
