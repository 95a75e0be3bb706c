// The caller's time and the idle time, counted on the monotonic clock while the door waits.
#include "terminal/call_limits.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include "runtime/ctrl_break.h"
#include "runtime/write_fully.h"

namespace brind {
namespace {

// White on red, a whole row below everything the editor draws, and on a caller's window of
// 24 rows too.
constexpr std::uint8_t kNoticeAttribute = 0x4F;
constexpr int kNoticeRow = 24;

// Milliseconds on a clock that setting the system time does not move; only differences between two
// readings mean anything. 12 s and 345678901 ns give 12345.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::int64_t DoorMinuteMs() {
#ifdef BRIND_FAULT_SEAM
  // A build with this seam can shorten the minute, so that tests need not wait. atoll() gives 0
  // for text that is no number, which leaves the real minute in force.
  if (const char* setting = std::getenv("BRIND_DOOR_MINUTE_MS")) {
    const long long ms = std::atoll(setting);
    if (ms > 0) return ms;
  }
#endif
  return 60000;
}

CallLimits::CallLimits(std::unique_ptr<ConsoleBackend> inner, const CallLimitSettings& settings)
    : inner_(std::move(inner)), settings_(settings), minute_(DoorMinuteMs()), lastKey_(NowMs()) {
  // A negative minutesLeft means no time limit, and endAt_ stays empty. With 30 minutes left, the
  // end lies 1800000 ms after construction.
  if (settings_.minutesLeft >= 0) endAt_ = lastKey_ + settings_.minutesLeft * minute_;
}

void CallLimits::Present(const ScreenState& screen) {
  // The screen is kept without the notice, which is drawn into a copy below, so
  // Show(Notice::kNone) can bring back the row it covered.
  last_ = screen;
  presented_ = true;
  if (notice_ == Notice::kNone) {
    inner_->Present(screen);
    return;
  }
  std::string_view text;
  switch (notice_) {
    case Notice::kTimeWarning:
      text = " Your time is nearly up: this door ends in a minute without saving.";
      break;
    case Notice::kIdleWarning:
      text = " No key for a while: this door ends soon without saving.";
      break;
    case Notice::kTimeUp:
      text = " Time is up. The door has ended; nothing was saved.";
      break;
    case Notice::kIdleUp:
      text = " No key for too long. The door has ended; nothing was saved.";
      break;
    case Notice::kNone:
      break;
  }
  ScreenState shown = screen;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const auto at = static_cast<std::size_t>(column - 1);
    shown.At(column, kNoticeRow) = {static_cast<std::uint8_t>(at < text.size() ? text[at] : ' '),
                                    kNoticeAttribute};
  }
  inner_->Present(shown);
}

void CallLimits::Show(Notice notice) {
  notice_ = notice;
  // Before the first Present there is no screen to draw on; the notice is kept and appears with
  // that first screen.
  if (presented_) Present(last_);
}

// The earliest moment at which ActOnDue has something to do, or nothing without limits. Once a
// warning is given, its limit counts by its end; otherwise the past warning time would make
// WaitKey spin with waits of 0.
std::optional<std::int64_t> CallLimits::NextDue() const {
  std::optional<std::int64_t> due;
  auto consider = [&](std::int64_t at) { due = due ? std::min(*due, at) : at; };
  if (endAt_) consider(timeWarned_ ? *endAt_ : *endAt_ - minute_);
  if (settings_.idleMinutes > 0) {
    const std::int64_t idleEnd = lastKey_ + settings_.idleMinutes * minute_;
    // A minute before, or halfway for an idle time of a minute.
    const std::int64_t lead = std::min(minute_, settings_.idleMinutes * minute_ / 2);
    // With 10 idle minutes the warning is due 540000 ms after the last key and the end at 600000;
    // with 1 minute they are due at 30000 and 60000.
    consider(idleWarned_ ? idleEnd : idleEnd - lead);
  }
  return due;
}

bool CallLimits::ActOnDue(std::int64_t now) {
  // The notice is painted before the break is requested, so it is on the caller's screen before
  // the program starts to end.
  auto end = [&](Notice notice, std::string_view why) {
    Show(notice);
    const std::string line = std::string(program_invocation_short_name) + ": node " +
                             std::to_string(settings_.node) + ": " + std::string(why) +
                             "; nothing saved\n";
    WriteFully(STDERR_FILENO, line);
    RequestBreak();
    return true;
  };
  if (endAt_ && now >= *endAt_) return end(Notice::kTimeUp, "the caller's time is up");
  if (settings_.idleMinutes > 0) {
    const std::int64_t idleEnd = lastKey_ + settings_.idleMinutes * minute_;
    if (now >= idleEnd)
      return end(Notice::kIdleUp,
                 "no key in " + std::to_string(settings_.idleMinutes) + " minutes");
    const std::int64_t lead = std::min(minute_, settings_.idleMinutes * minute_ / 2);
    if (!idleWarned_ && now >= idleEnd - lead) {
      // Noted even when another notice keeps the row, so that NextDue moves on to the idle end.
      idleWarned_ = true;
      if (notice_ == Notice::kNone) Show(Notice::kIdleWarning);
    }
  }
  if (endAt_ && !timeWarned_ && now >= *endAt_ - minute_) {
    timeWarned_ = true;
    Show(Notice::kTimeWarning);  // the caller's time outranks the idle warning
  }
  return false;
}

std::optional<PcKey> CallLimits::WaitKey(int timeoutMs) {
  // The end is fixed once, so the shorter waits of the loop do not stretch the caller's timeout; a
  // negative timeout waits without one.
  const std::int64_t until = timeoutMs >= 0 ? NowMs() + timeoutMs : -1;
  for (;;) {
    std::int64_t now = NowMs();
    // Limits are tested before each wait, so a caller who keeps typing is still stopped when the
    // time is up.
    if (ActOnDue(now)) return std::nullopt;
    int waitMs = timeoutMs >= 0 ? static_cast<int>(std::max<std::int64_t>(0, until - now)) : -1;
    if (const std::optional<std::int64_t> due = NextDue()) {
      // The clamp keeps the wait within an int and turns a moment already past into 0, never into
      // a negative, endless wait.
      const int dueMs = static_cast<int>(std::clamp<std::int64_t>(*due - now, 0, 1 << 30));
      waitMs = waitMs < 0 ? dueMs : std::min(waitMs, dueMs);
    }
    std::optional<PcKey> key = inner_->WaitKey(waitMs);
    if (key) {
      // A key restarts the idle time only; endAt_ stays, and so does a time warning on the screen.
      lastKey_ = NowMs();
      if (idleWarned_) {
        idleWarned_ = false;
        if (notice_ == Notice::kIdleWarning) Show(Notice::kNone);
      }
      return key;
    }
    // Without this test, a wait cut short by a break would simply begin again.
    if (BreakRequested()) return std::nullopt;
    now = NowMs();
    if (until >= 0 && now >= until) return std::nullopt;
  }
}

}  // namespace brind
