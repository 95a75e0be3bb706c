// The clock services: the time of day and a timed pause, on the clock of clock.h.
#pragma once

#include <cstdint>

#include "fieldkit/clock.h"

namespace brind {

// The local time of day in seconds since midnight, to a hundredth.
double SecondsOfDay();
double IntToReal(std::int32_t value);
// Waits ms milliseconds without using the processor. It sleeps on the monotonic
// clock, so it ends on time also across midnight. Keys typed meanwhile stay unread.
void Pause(std::uint16_t ms);

}  // namespace brind
