// The reset of the file layer's program-wide state and the run-time layer's beneath it,
// for tests of files/ that link nothing above it.
#pragma once

namespace brind::test {

// Puts back what a run leaves in the file and run-time layers, as a fresh process would
// have it: the pending file error and the last failure, the fault seam's step count, the
// system-call table, the locks held, the hooks of the program's end and a noted break.
void ResetFileState();

}  // namespace brind::test
