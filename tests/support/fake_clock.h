// The one fake clock of the tests: it moves only when slept on.
#pragma once

#include <vector>

#include "fieldkit/clock.h"

namespace brind::test {

// Time stands still until the program sleeps; a sleep then ends at once at its
// target. The time of day follows the sleeps and restarts at midnight, as a wall
// clock does.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimeOfDay start = {}, double monotonic = 100.0)
      : hundredths_(((start.hours * 60L + start.minutes) * 60 + start.seconds) * 100 +
                    start.hundredths),
        monotonic_(monotonic) {}

  TimeOfDay LocalTime() override {
    const long h = hundredths_;
    return TimeOfDay{static_cast<int>(h / 360000), static_cast<int>(h / 6000 % 60),
                     static_cast<int>(h / 100 % 60), static_cast<int>(h % 100)};
  }
  double MonotonicSeconds() override { return monotonic_; }
  void SleepUntil(double target) override {
    sleeps.push_back(target);
    double until = target;
    if (earlyWakes > 0) {  // a signal cuts the sleep short half-way
      --earlyWakes;
      until = monotonic_ + (target - monotonic_) / 2;
    }
    slept_ += until - monotonic_;
    hundredths_ = (hundredths_ + static_cast<long>((until - monotonic_) * 100 + 0.5)) % kPerDay;
    monotonic_ = until;
  }

  double Now() const { return monotonic_; }
  double Slept() const { return slept_; }  // seconds, all sleeps together

  int earlyWakes = 0;          // sleeps still to be cut short
  std::vector<double> sleeps;  // the target of every sleep, in order

 private:
  static constexpr long kPerDay = 24L * 60 * 60 * 100;
  long hundredths_;  // time of day
  double monotonic_;
  double slept_ = 0.0;
};

}  // namespace brind::test
