// The reset of every program-wide state, the programs' too, for their test fixtures.
#pragma once

namespace brind::test {

// Puts back what a run leaves behind, as a fresh process would have it: the state of
// each layer (the console forgotten, not given back; the file layer with its locks let
// go; the run-time layer's hooks and a noted Ctrl-Break), the clock, and the editor's
// and the converter's state with their files closed. The fixtures of the programs' tests
// call it before and after each test; those of the layers below reset only their own.
void ResetProgramState();

}  // namespace brind::test
