// The one reset of every program-wide state.
#include "tests/support/program_state.h"

#include "console/console.h"
#include "converter/converter.h"
#include "editor/editor.h"
#include "fieldkit/clock.h"
#include "files/fault_seam.h"
#include "files/lock.h"
#include "files/step_result.h"
#include "files/system_calls.h"
#include "runtime/ctrl_break.h"
#include "runtime/testing.h"

namespace brind::test {

void ResetProgramState() {
  ResetConsole();
  ClearBreak();
  ResetRuntime();
  ResetRunStop();
#ifdef BRIND_FAULT_SEAM
  ResetFileSteps();
#endif
  RestoreSystemCalls();
  ReleaseLocks();
  SetClock(nullptr);
  Editor() = EditorState{};  // closes its file
  Converter() = ConverterState{};
}

}  // namespace brind::test
