// The terminal modes of an editor at work: bytes as typed, line ends as written; the
// window's size.
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include "terminal/terminal_renderer.h"

namespace brind {

// The modes `found` becomes while the editor runs: no echo, no line editing, Ctrl-C, Ctrl-Z
// and Ctrl-S as keys, CR as CR; BRKINT stays, so that a BREAK on the line still raises SIGINT.
// Output processing may stay, but line ends go out as written (CR LF, never CR CR LF).
inline termios RawModes(const termios& found) {
  termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONOCR | ONLRET);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The size of the window of the terminal device `fd`; the 80x25 screen where it tells none.
inline TerminalSize WindowSizeOf(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return TerminalSize{};
  return TerminalSize{ws.ws_col, ws.ws_row};
}

}  // namespace brind
