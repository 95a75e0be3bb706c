// The reset of the file and run-time layers' program-wide state.
#include "tests/support/file_state.h"

#include "files/testing.h"
#include "runtime/testing.h"

namespace brind::test {

void ResetFileState() {
  ResetFiles();
  ResetRuntime();
}

}  // namespace brind::test
