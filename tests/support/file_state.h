// The reset of the file layer's program-wide state, for tests of files/ that link nothing above it.
#pragma once

namespace brind::test {

// Puts back what a run leaves in the file layer, as a fresh process would have it: the
// pending file error with the stop hooks, the fault seam's step count, the system-call
// table and the locks held.
void ResetFileState();

}  // namespace brind::test
