// The reset of the field toolkit's program-wide state.
#include "tests/support/fieldkit_fixture.h"

#include "fieldkit/clock.h"
#include "tests/support/console_state.h"

namespace brind::test {

void ResetFieldkitState() {
  ResetConsoleState();
  SetClock(nullptr);
}

void FieldkitConsoleTest::ResetState() {
  ResetFieldkitState();
}

}  // namespace brind::test
