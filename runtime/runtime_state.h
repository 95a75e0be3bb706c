// The run-time layer's program-wide state, in one struct: the hooks of the program's
// end and the noted Ctrl-Break.
#pragma once

#include <csignal>

#include "runtime/program_end.h"

namespace brind {

struct RuntimeState {
  ShutdownHook shutdownHook = nullptr;  // the console's: the screen up to date, the terminal back
  ExitCleanup exitCleanup = nullptr;    // the file layer's: its unnamed new files removed
  EndHandler endHandler = nullptr;      // what ends the process; null: exit()
  EndEcho endEcho = nullptr;            // a door's: the end's words to the caller too
  volatile std::sig_atomic_t breakRequested = 0;  // a Ctrl-Break noted (by a signal, or a key)
  int wakePipe[2] = {-1, -1};  // readable once a break is requested, for poll(); made once
};

// Program-wide, as the signal handlers that note a break need it to be; initialised
// before any code runs, so a handler may read it at any time. Read through Runtime().
extern constinit RuntimeState runtimeState;
// Inline, as every console write tests the break.
inline RuntimeState& Runtime() {
  return runtimeState;
}

}  // namespace brind
