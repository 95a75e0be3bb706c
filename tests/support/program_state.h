// The one reset of every program-wide state, for test fixtures.
#pragma once

namespace brind::test {

// Puts back what a run leaves behind, as a fresh process would have it: the
// console (forgotten, not given back), a noted Ctrl-Break, the pending file error
// with the stop hooks, the fault seam's step count and the system-call table, the
// locks held, the clock, and the editor's and the converter's state with their
// files closed. Every fixture calls it before and after each test.
void ResetProgramState();

}  // namespace brind::test
