// The one reset of every program-wide state.
#include "tests/support/program_state.h"

#include "console/testing.h"
#include "converter/converter.h"
#include "editor/editor.h"
#include "fieldkit/clock.h"
#include "files/testing.h"
#include "runtime/testing.h"

namespace brind::test {

void ResetProgramState() {
  ResetConsole();
  ResetFiles();
  ResetRuntime();
  SetClock(nullptr);
  Editor() = EditorState{};  // closes its file
  Converter() = ConverterState{};
}

}  // namespace brind::test
