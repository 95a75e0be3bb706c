// The file layer's state and its resets for tests.
#include "files/file_state.h"

#include "files/lock.h"
#include "files/testing.h"

namespace brind {

void RestoreSystemCalls() {
  Files().calls = DefaultSystemCalls();
}

void ResetFiles() {
  RestoreSystemCalls();
  ReleaseLocks();  // through the build's own calls
  Files() = FilesState{};
#ifdef BRIND_FAULT_SEAM
  ResetFileSteps();  // no fault, whatever the environment of the tests says
#endif
}

}  // namespace brind
