// Resets of the run-time layer for tests, which run the programs many times in one process.
#pragma once

namespace brind {

// Forgets a noted break, as a fresh process has none.
void ClearBreak();
// Forgets a noted break and every hook of the program's end (the console's, the file
// layer's, the end handler).
void ResetRuntime();

}  // namespace brind
