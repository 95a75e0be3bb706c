// The memory console fixture.
#include "tests/support/console_fixture.h"

#include "console/console.h"
#include "tests/support/console_state.h"

namespace brind::test {

void MemoryConsoleTest::SetUp() {
  // Called here and not in the constructor, so the virtual call reaches a derived fixture's
  // override.
  ResetState();
  StartConsole(backend);
}

void MemoryConsoleTest::TearDown() {
  // Stop first: the reset forgets the console without giving it back.
  StopConsole();
  ResetState();
}

void MemoryConsoleTest::ResetState() {
  ResetConsoleState();
}

void MemoryConsoleTest::FillWithDots(std::uint8_t attr) {
  SetTextAttribute(attr);
  ClearScreen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (row == kScreenRows && column == kScreenColumns) continue;
      // Placing every dot explicitly keeps the fill independent of where PutChar leaves the
      // cursor.
      MoveTo(column, row);
      PutChar('.');
    }
  }
}

}  // namespace brind::test
