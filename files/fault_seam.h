// A test seam that makes one chosen file step fail or stop; empty in normal builds.
#pragma once

#include "record_file.h"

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
#else
inline int FaultForStep(FileStep) { return 0; }
#endif

}  // namespace brind
