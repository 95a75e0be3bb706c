// Ctrl-Break: noted at any time (signals, end of input), acted on by the console.
#pragma once

namespace brind {

// Async-signal-safe: notes the break and wakes a backend that waits.
void RequestBreak();
bool BreakRequested();
// A descriptor that is readable once a break has been requested, for poll().
int BreakWakeFd();
// SIGINT, SIGTERM and SIGHUP request a break instead of ending the process.
void InstallBreakSignals();

}  // namespace brind
