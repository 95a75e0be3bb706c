// The character time of the serial line behind a terminal, from its modes.
#pragma once

#include <termios.h>

#include <cstdint>

namespace brind {

// Microseconds one character takes on the line the modes describe: start bit, data bits,
// parity bit and stop bits at the input speed (the output speed where the input speed is
// not set). 0 at 38400 bit/s and above, the speed pseudo-terminals and network logins
// report: such a terminal is no slow serial line.
std::int64_t SerialCharacterTimeUs(const termios& modes);

}  // namespace brind
