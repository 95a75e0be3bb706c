// The one reset of every program-wide state.
#include "tests/support/program_state.h"

#include "console/testing.h"
#include "converter/converter.h"
#include "editor/editor.h"
#include "fieldkit/clock.h"
#include "tests/support/file_state.h"

namespace brind::test {

void ResetProgramState() {
  ResetConsole();
  ResetFileState();  // the file and run-time layers
  SetClock(nullptr);
  Editor() = EditorState{};  // closes its file
  Converter() = ConverterState{};
}

}  // namespace brind::test
