// The reset of the console layer's program-wide state and the layers beneath it, for
// tests of console/ that link nothing above it.
#pragma once

namespace brind::test {

// Puts back what a run leaves in the console (forgotten, not given back) and in the
// file and run-time layers, as a fresh process would have them.
void ResetConsoleState();

}  // namespace brind::test
