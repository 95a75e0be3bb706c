// The character time of the serial line behind a terminal, from its modes.
#include "terminal/line_speed.h"

#include <cstdint>

namespace brind {
namespace {

// The B constants are codes that need not equal the rate, so each is paired with its bits per
// second for the division.
struct Speed {
  speed_t code;
  std::int64_t bitsPerSecond;
};
// The speeds below 38400 bit/s.
constexpr Speed kSlowSpeeds[] = {
    {B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},     {B150, 150},
    {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200},   {B1800, 1800},
    {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200},
};

// CSIZE masks a field of several bits, so the sizes are compared whole; CS8 takes the default.
std::int64_t DataBits(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

}  // namespace

std::int64_t SerialCharacterTimeUs(const termios& modes) {
  speed_t speed = cfgetispeed(&modes);
  // In termios an input speed of B0 means the same speed as output.
  if (speed == B0) speed = cfgetospeed(&modes);
  for (const Speed& slow : kSlowSpeeds) {
    if (slow.code != speed) continue;
    const std::int64_t parity = (modes.c_cflag & PARENB) != 0 ? 1 : 0;
    const std::int64_t stop = (modes.c_cflag & CSTOPB) != 0 ? 2 : 1;
    const std::int64_t bits = 1 + DataBits(modes.c_cflag) + parity + stop;
    // Rounds up: 8 data bits, no parity and one stop bit make 10 bits, at 9600 bit/s 1042 rather
    // than 1041.
    return (bits * 1'000'000 + slow.bitsPerSecond - 1) / slow.bitsPerSecond;
  }
  // Also the result when both speeds are B0.
  return 0;
}

}  // namespace brind
