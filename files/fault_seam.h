// A test seam that makes one chosen file step fail or stop; empty in normal builds.
#pragma once

#include "run_stop.h"

namespace brind {

#ifdef BRIND_FAULT_SEAM
// Counts file steps from 1. Returns the error number the current step must fail
// with, or 0. Configured by SetFileFault or, for whole programs, by the
// environment: BRIND_FAULT=N:E fails step N with error E, BRIND_STOP_AT=N stops
// the process (SIGSTOP) just before step N so that a test can kill it there.
int FaultForStep(FileStep step);
void SetFileFault(int stepNumber, int errorNumber);
void ResetFileSteps();
int FileStepCount();
// BRIND_NO_UNNAMED_FILES=1: create new files as a file system without unnamed
// temporary files must (vfat, some network file systems).
bool UnnamedFilesDisabled();
#else
inline int FaultForStep(FileStep) {
  return 0;
}
inline bool UnnamedFilesDisabled() {
  return false;
}
#endif

}  // namespace brind
