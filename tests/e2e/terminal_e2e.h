// Shared pieces of the end-to-end tests of cfgedit on terminals: the bytes of the hand-back,
// the terminal's modes, code page 437 bytes on the wire.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/e2e/pty_session.h"

namespace brind::e2e {

// The end of the hand-back: colours reset, the cursor's shape as the terminal's own (or a
// steady block), autowrap on, the cursor shown.
inline const std::string kHandBack = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";
inline const std::string kSteadyHandBack = "\x1b[0m\x1b[2 q\x1b[?7h\x1b[?25h";

// The terminal's modes are those the program found.
inline bool ModesAsFound(const PtySession& s) {
  const termios& found = s.StartModes();
  const termios now = s.Modes();
  return now.c_lflag == found.c_lflag && now.c_iflag == found.c_iflag &&
         now.c_oflag == found.c_oflag;
}

// The terminal is in the raw mode the program reads keys in.
inline bool InRawMode(const PtySession& s) {
  const termios now = s.Modes();
  return (now.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (now.c_iflag & (IXON | ICRNL)) == 0;
}

// A code page 437 byte on the wire, on its own and not inside a UTF-8 sequence.
inline bool HasCp437Byte(std::string_view wire, unsigned char byte) {
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (static_cast<unsigned char>(wire[i]) == byte &&
        (i == 0 || static_cast<unsigned char>(wire[i - 1]) < 0x80))
      return true;
  }
  return false;
}

}  // namespace brind::e2e
