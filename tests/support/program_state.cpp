// The one reset of every program-wide state.
#include "tests/support/program_state.h"

#include "converter/converter.h"
#include "editor/editor.h"
#include "tests/support/fieldkit_fixture.h"

namespace brind::test {

void ResetProgramState() {
  ResetFieldkitState();      // the clock, the console, the file and run-time layers
  Editor() = EditorState{};  // closes its file
  Converter() = ConverterState{};
}

}  // namespace brind::test
