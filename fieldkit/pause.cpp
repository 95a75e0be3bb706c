// The clock services on POSIX clocks.
#include "fieldkit/pause.h"

#include <time.h>

#include <cerrno>

#include "console/console.h"

namespace brind {
namespace {

class PosixClock final : public Clock {
 public:
  TimeOfDay LocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second can give tm_sec 60, cut to 59 to keep the range of TimeOfDay; hundredths are
    // cut, not rounded: 987654321 ns gives 98.
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  double MonotonicSeconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  void SleepUntil(double target) override {
    timespec at{};
    at.tv_sec = static_cast<time_t>(target);
    // The fraction of target becomes nanoseconds: 12.25 gives 12 s and 250000000 ns.
    at.tv_nsec = static_cast<long>((target - static_cast<double>(at.tv_sec)) * 1e9);
    if (at.tv_nsec >= 1'000'000'000) at.tv_nsec = 999'999'999;
    // The deadline is absolute, so sleeping again after a signal does not lengthen the wait; the
    // error is the return value, not errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
};

PosixClock systemClock;
Clock* activeClock = &systemClock;

}  // namespace

Clock& SystemClock() {
  return systemClock;
}
// Only the pointer is kept, so the clock must live until another SetClock replaces it.
void SetClock(Clock* clock) {
  activeClock = clock != nullptr ? clock : &systemClock;
}

double SecondsOfDay() {
  const TimeOfDay t = activeClock->LocalTime();
  const double q = t.hundredths / 100.0;
  const double p = t.minutes * 60.0;
  const double r = t.hours * 3600.0;
  return ((r + p) + t.seconds) + q;
}

double IntToReal(std::int32_t value) {
  return static_cast<double>(value);
}

void Pause(std::uint16_t ms) {
  const double duration = IntToReal(ms) / 1000.0;
  UpdateScreen();  // the screen must be complete while the program waits
  const double target = activeClock->MonotonicSeconds() + duration;
  // A sleep may end just before target, whose nanoseconds are cut, so the clock reading decides
  // when to return.
  for (;;) {
    const double now = activeClock->MonotonicSeconds();
    if (now >= target) return;
    activeClock->SleepUntil(target);
  }
}

}  // namespace brind
