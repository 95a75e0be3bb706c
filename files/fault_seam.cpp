// The file-step fault seam of test builds: fail or stop one chosen step.
#include "fault_seam.h"

#include <csignal>
#include <cstdlib>

namespace brind {
namespace {

int stepCount = 0;
int faultStep = -1;  // -1: not yet read from the environment
int faultError = 0;
int stopStep = 0;

void ReadEnvironment() {
  faultStep = 0;
  if (const char* setting = std::getenv("BRIND_FAULT")) {
    char* rest = nullptr;
    faultStep = static_cast<int>(std::strtol(setting, &rest, 10));
    if (rest != nullptr && *rest == ':')
      faultError = static_cast<int>(std::strtol(rest + 1, nullptr, 10));
  }
  if (const char* stop = std::getenv("BRIND_STOP_AT"))
    stopStep = static_cast<int>(std::strtol(stop, nullptr, 10));
}

}  // namespace

int FaultForStep(FileStep) {
  if (faultStep < 0) ReadEnvironment();
  ++stepCount;
  if (stepCount == stopStep) raise(SIGSTOP);
  return stepCount == faultStep ? faultError : 0;
}

void SetFileFault(int stepNumber, int errorNumber) {
  faultStep = stepNumber;
  faultError = errorNumber;
  stopStep = 0;
  stepCount = 0;
}

void ResetFileSteps() {
  SetFileFault(0, 0);
}

int FileStepCount() {
  return stepCount;
}

bool UnnamedFilesDisabled() {
  const char* setting = std::getenv("BRIND_NO_UNNAMED_FILES");
  return setting != nullptr && *setting == '1';
}

}  // namespace brind
