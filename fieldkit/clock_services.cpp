// The clock services.
#include "fieldkit/clock_services.h"

#include "console/console.h"

namespace brind {

// All four parts come from one reading, so they belong to the same moment: 01:02:03.50 gives 3600
// + 120 + 3 + 0.5 = 3723.5.
double SecondsOfDay() {
  const TimeOfDay t = ActiveClock().LocalTime();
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
  Clock& clock = ActiveClock();
  const double target = clock.MonotonicSeconds() + duration;
  // An early return from SleepUntil leads to another sleep toward the same target; with ms 0 the
  // first check already returns.
  for (;;) {
    const double now = clock.MonotonicSeconds();
    if (now >= target) return;
    clock.SleepUntil(target);
  }
}

}  // namespace brind
