// The one reset of every program-wide state.
#include "program_state.h"

#include "console.h"
#include "converter.h"
#include "ctrl_break.h"
#include "editor.h"
#include "fault_seam.h"
#include "lock.h"
#include "pause.h"
#include "run_stop.h"
#include "system_calls.h"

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
