// The console backend of the fuzz targets: the memory backend's scripted keys,
// with only the first and the last presented screen kept. The targets check no
// other screen, and copying every screen of a long key run into a history was
// most of a run's time. The console presents its own screen every time, and
// presents it once more just before it shuts the backend down, so the last one
// is copied then instead of at every key.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/backend.h"
#include "console/memory_backend.h"

namespace brind::fuzz {

class FuzzBackend final : public ConsoleBackend {
 public:
  explicit FuzzBackend(std::uint8_t startAttribute) : keys_(startAttribute) {}

  void AddKeys(std::string_view codes) { keys_.AddKeys(codes); }

  std::uint8_t StartAttribute() override { return keys_.StartAttribute(); }
  void Present(const ScreenState& screen) override {
    if (presents_++ == 0) first_ = screen;
    latest_ = &screen;
  }
  std::optional<PcKey> WaitKey(int timeoutMs) override { return keys_.WaitKey(timeoutMs); }
  void DropTypeAhead() override { keys_.DropTypeAhead(); }
  void WriteLine(std::string_view text) override { keys_.WriteLine(text); }
  void Beep() override { keys_.Beep(); }
  void Shutdown() override {
    if (latest_ != nullptr) last_ = *latest_;
    keys_.Shutdown();
  }

  int presents() const { return presents_; }
  // The first and the last screen presented; blank ones when none was.
  const ScreenState& firstPresented() const { return first_; }
  const ScreenState& lastPresented() const { return last_; }

 private:
  MemoryBackend keys_;  // the scripted keys and what is not drawn
  ScreenState first_;
  ScreenState last_;
  const ScreenState* latest_ = nullptr;  // the console's screen, once it was presented
  int presents_ = 0;
};

}  // namespace brind::fuzz
