// The clock seam on POSIX clocks.
#include "fieldkit/clock.h"

#include <time.h>

#include <cerrno>

namespace brind {
namespace {

class PosixClock final : public Clock {
 public:
  TimeOfDay LocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second can make tm_sec 60, which is held at 59. The fraction is cut to hundredths:
    // 987,654,321 ns gives 98.
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  double MonotonicSeconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  // The target is a point on the scale of MonotonicSeconds, not a duration: 12.25 becomes 12 s and
  // 250,000,000 ns.
  void SleepUntil(double target) override {
    timespec at{};
    at.tv_sec = static_cast<time_t>(target);
    at.tv_nsec = static_cast<long>((target - static_cast<double>(at.tv_sec)) * 1e9);
    if (at.tv_nsec >= 1'000'000'000) at.tv_nsec = 999'999'999;
    // With an absolute deadline, a sleep resumed after a signal does not run longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
};

// Program-wide, as the clocks it stands for are.
PosixClock systemClock;
Clock* activeClock = &systemClock;

}  // namespace

Clock& ActiveClock() {
  return *activeClock;
}

// Null brings back the system clock, so activeClock is never null. The caller keeps ownership and
// must keep the clock alive while it is set.
void SetClock(Clock* clock) {
  activeClock = clock != nullptr ? clock : &systemClock;
}

}  // namespace brind
