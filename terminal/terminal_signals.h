// The terminal's signal handlers: the terminal handed back on every signal that ends the
// program, stop and continue, resize.
#pragma once

#include <termios.h>

#include <csignal>
#include <string_view>

#include "terminal/terminal_backend.h"

namespace brind {

// The terminal layer's program-wide state: what the signal handlers need, and what they
// replaced. Set before they are installed; read-only in them apart from the flags.
struct TerminalSignalState {
  int fd = -1;
  termios found{};                                 // the modes as the program found them
  termios raw{};                                   // the modes while it runs
  volatile std::sig_atomic_t rawWanted = 0;        // raw mode is on (between Open and Shutdown)
  volatile std::sig_atomic_t drawn = 0;            // something was drawn: autowrap is off
  volatile std::sig_atomic_t repaint = 0;          // resumed after a stop: repaint everything
  volatile std::sig_atomic_t encoding = 0;         // the OutputEncoding, for the hand-back
  volatile std::sig_atomic_t cursor = 0;           // the CursorBlink, for the hand-back
  volatile std::sig_atomic_t cursorSequences = 0;  // the CursorSequences, for the hand-back
  // The keypad-transmit strings (constant bytes) while the mode is on; empty otherwise.
  std::string_view keypadOn = {};
  std::string_view keypadOff = {};
  // The file status flags of a terminal descriptor shared with the process that started the
  // program (standard input's), to be put back; -1 where the descriptor is the program's own.
  int sharedFlags = -1;
  // Where the hand-back starts a new line: below this row (HandBackBelowRow); 0: nowhere.
  volatile std::sig_atomic_t handBackBelow = 0;
  int wakePipe[2] = {-1, -1};                   // SIGWINCH and SIGCONT wake a waiting poll()
  struct sigaction previousActions[NSIG] = {};  // what was installed before ours, to put back
  bool ours[NSIG] = {};                         // where ours is installed
};

// The one state the handlers share with the backend: signal handlers can reach nothing
// else, so it is program-wide.
TerminalSignalState& TerminalSignals();

// Installs the handlers: the hand-back on every ending signal; stop, continue and resize
// only for an interactive terminal.
void InstallTerminalSignalHandlers(TerminalBackend::Mode mode);
// Puts back what was installed before.
void RemoveTerminalSignalHandlers(TerminalBackend::Mode mode);
// Empties the pipe that SIGWINCH and SIGCONT write to.
void DrainTerminalWakePipe();

}  // namespace brind
