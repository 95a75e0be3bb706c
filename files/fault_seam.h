// A test seam that makes one chosen file step fail or stop; empty in normal builds.
#pragma once

#include <cstdint>

#include "files/step_result.h"
#include "files/system_calls.h"

namespace brind {

#ifdef BRIND_FAULT_SEAM
// Counts file steps from 1; called as each step begins. Configured by SetFileFault
// or, for whole programs, by the environment: BRIND_FAULT=N:E fails step N with
// error E, BRIND_STOP_AT=N stops the process (SIGSTOP) just before step N so that
// a test can kill it there. A fault is set on the step's own system call, which
// then fails with an errno of that number (a read reaches the end of the file for
// 100), so that the step's code after a real failure runs. Returns the number the
// step must fail with at once, where no call of the step can give it (a seek makes
// none); else 0.
int BeginFileStep(FileStep step);
// Called as each step ends: the number of a fault whose call the step never made
// (it ended before), which the step then fails with; else 0.
int EndFileStep();
// The fault seam's calls, which pass every call on to the system unless a fault is set.
SystemCalls DefaultSystemCalls();
void SetFileFault(int stepNumber, int errorNumber);
void ResetFileSteps();
int FileStepCount();
// BRIND_NO_UNNAMED_FILES=1: create new files as a file system without unnamed
// temporary files must (vfat, some network file systems).
bool UnnamedFilesDisabled();
// BRIND_EXIT_PAUSE=MS: the pause before a program ends lasts MS milliseconds instead
// of `ms` (at most `ms`), so that end-to-end runs that save need not wait a second each.
std::uint16_t ExitPauseMilliseconds(std::uint16_t ms);
#else
inline int BeginFileStep(FileStep) {
  return 0;
}
inline int EndFileStep() {
  return 0;
}
inline SystemCalls DefaultSystemCalls() {
  return RealSystemCalls();
}
inline bool UnnamedFilesDisabled() {
  return false;
}
inline std::uint16_t ExitPauseMilliseconds(std::uint16_t ms) {
  return ms;
}
#endif

}  // namespace brind
