// The reset of the console layer's program-wide state.
#include "tests/support/console_state.h"

#include "console/testing.h"
#include "tests/support/file_state.h"

namespace brind::test {

void ResetConsoleState() {
  ResetConsole();
  ResetFileState();  // the file and run-time layers
}

}  // namespace brind::test
