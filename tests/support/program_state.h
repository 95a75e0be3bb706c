// The one reset of every program-wide state, for test fixtures.
#pragma once

namespace brind::test {

// Puts back what a run leaves behind, as a fresh process would have it: the state of
// each layer (the console forgotten, not given back; the file layer with its locks let
// go; the run-time layer's hooks and a noted Ctrl-Break), the clock, and the editor's
// and the converter's state with their files closed. Every fixture calls it before and
// after each test.
void ResetProgramState();

}  // namespace brind::test
