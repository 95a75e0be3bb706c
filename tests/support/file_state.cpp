// The reset of the file layer's program-wide state.
#include "tests/support/file_state.h"

#include "files/fault_seam.h"
#include "files/lock.h"
#include "files/run_stop.h"
#include "files/system_calls.h"

namespace brind::test {

void ResetFileState() {
  ResetRunStop();
#ifdef BRIND_FAULT_SEAM
  ResetFileSteps();
#endif
  RestoreSystemCalls();
  ReleaseLocks();
}

}  // namespace brind::test
