// The reset of the field toolkit's program-wide state and the layers beneath it, and the
// memory console fixture that calls it, for tests of fieldkit/ that link nothing above it.
#pragma once

#include <cstdint>

#include "tests/support/console_fixture.h"

namespace brind::test {

// Puts back the system's clocks and, beneath them, the console, file and run-time layers.
void ResetFieldkitState();

// The memory console fixture with the field toolkit's state reset too.
class FieldkitConsoleTest : public MemoryConsoleTest {
 protected:
  explicit FieldkitConsoleTest(std::uint8_t startAttribute = 0x07)
      : MemoryConsoleTest(startAttribute) {}
  void ResetState() override;
};

}  // namespace brind::test
