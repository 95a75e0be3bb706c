// The clock services: time of day and a timed pause.
#pragma once

#include <cstdint>

namespace brind {

// One reading of the local time of day.
struct TimeOfDay {
  int hours = 0;       // 0 to 23
  int minutes = 0;     // 0 to 59
  int seconds = 0;     // 0 to 59
  int hundredths = 0;  // 0 to 99
};

// Where the clock services get their time; tests give a fake one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay LocalTime() = 0;
  // Seconds on a clock that never jumps nor restarts at midnight.
  virtual double MonotonicSeconds() = 0;
  // Sleeps until MonotonicSeconds() reaches target (it may return early on a signal).
  virtual void SleepUntil(double target) = 0;
};

Clock& SystemClock();
void SetClock(Clock* clock);  // nullptr restores the system clock

// The local time of day in seconds since midnight, to a hundredth.
double SecondsOfDay();
double IntToReal(std::int32_t value);
// Waits ms milliseconds without using the processor. It sleeps on the monotonic
// clock, so it ends on time also across midnight. Keys typed meanwhile stay unread.
void Pause(std::uint16_t ms);

}  // namespace brind
