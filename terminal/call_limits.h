// The limits of a door call: the caller's time and the idle time, each with a warning line a
// minute before the door ends without saving.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/backend.h"

namespace brind {

struct CallLimitSettings {
  int minutesLeft = -1;  // the caller's time from the drop file; -1: no limit
  int idleMinutes = 0;   // without a key this long the call ends; 0: never
  int node = 0;          // for the sysop's log
};

// How long a minute of the door's limits lasts, in milliseconds: 60000. Test builds let the
// environment shorten it (BRIND_DOOR_MINUTE_MS), so that the ends can be tried quickly.
std::int64_t DoorMinuteMs();

// Wraps the backend the console shows the door on. The warning is a line of its own on row
// 24, over the model and outside it; once the time is up, the end's line
// replaces it, the sysop's log (standard error) gets a line, and a Ctrl-Break is requested:
// the program ends at once, saving nothing.
class CallLimits final : public ConsoleBackend {
 public:
  CallLimits(std::unique_ptr<ConsoleBackend> inner, const CallLimitSettings& settings);

  std::uint8_t StartAttribute() override { return inner_->StartAttribute(); }
  void Present(const ScreenState& screen) override;
  std::optional<PcKey> WaitKey(int timeoutMs) override;
  bool KeyReady() override { return inner_->KeyReady(); }
  void DropTypeAhead() override { inner_->DropTypeAhead(); }
  void WriteLine(std::string_view text) override { inner_->WriteLine(text); }
  void Beep() override { inner_->Beep(); }
  void Shutdown() override { inner_->Shutdown(); }

 private:
  enum class Notice : std::uint8_t { kNone, kTimeWarning, kIdleWarning, kTimeUp, kIdleUp };

  void Show(Notice notice);
  // The next moment something is due, given the last key at `lastKey`; nothing when never.
  std::optional<std::int64_t> NextDue() const;
  // Acts on what is due at `now`; true when the call has ended.
  bool ActOnDue(std::int64_t now);

  std::unique_ptr<ConsoleBackend> inner_;
  CallLimitSettings settings_;
  std::int64_t minute_;
  std::optional<std::int64_t> endAt_;  // the caller's time ends
  std::int64_t lastKey_ = 0;           // the last key (or the start)
  bool timeWarned_ = false;
  bool idleWarned_ = false;
  Notice notice_ = Notice::kNone;
  ScreenState last_;
  bool presented_ = false;
};

}  // namespace brind
