// The one reset of every program-wide state.
#include "tests/support/program_state.h"

#include "console/console.h"
#include "console/ctrl_break.h"
#include "converter/converter.h"
#include "editor/editor.h"
#include "fieldkit/clock.h"
#include "files/fault_seam.h"
#include "files/lock.h"
#include "files/run_stop.h"
#include "files/system_calls.h"

namespace brind::test {

void ResetProgramState() {
  ResetConsole();
  ClearBreak();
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
