// The interface between the console model and whatever shows it and delivers keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen.h"

namespace brind {

// One key as the PC keyboard gives it: a character code, or code 0 and a scan code.
struct PcKey {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;

  bool operator==(const PcKey&) const = default;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // The attribute the console starts with: the one under the cursor, where the device can tell.
  virtual std::uint8_t StartAttribute() { return 0x07; }
  // Brings the display up to date with the model. Called when the program is
  // about to wait and at the end, never per character.
  virtual void Present(const ScreenState& screen) = 0;
  // Waits up to timeoutMs (negative: without limit) for one key. Returns nothing
  // on time-out, and at once when a Ctrl-Break is requested (see ctrl_break.h).
  virtual std::optional<PcKey> WaitKey(int timeoutMs) = 0;
  // True when a whole key has already arrived, so that WaitKey returns it at once: the
  // keys of a burst (a paste, a fast typist on a slow link) are then all handled before the
  // display is brought up to date, once.
  virtual bool KeyReady() { return false; }
  // Drops keys typed ahead (after Ctrl-Break).
  virtual void DropTypeAhead() {}
  // Writes a line where the device's own cursor is, for a program that has drawn nothing
  // yet: what the device showed before stays, and the line follows below it.
  virtual void WriteLine(std::string_view) {}
  virtual void Beep() {}
  // Gives the device back as it was found; called once on every way out.
  virtual void Shutdown() {}
};

// Shows nothing and has no keys: a program without a terminal.
class NullBackend final : public ConsoleBackend {
 public:
  void Present(const ScreenState&) override {}
  std::optional<PcKey> WaitKey(int) override;
};

}  // namespace brind
