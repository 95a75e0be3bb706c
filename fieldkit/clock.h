// The clock seam: where the clock services read the time and sleep.
#pragma once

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

// The clock in use: the system's clocks unless SetClock gave another.
Clock& ActiveClock();
void SetClock(Clock* clock);  // nullptr restores the system's clocks

}  // namespace brind
