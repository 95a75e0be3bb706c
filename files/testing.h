// Resets of the file layer for tests, which run the programs many times in one process.
#pragma once

namespace brind {

// Puts back the table of system calls of the build, after a test replaced entries.
void RestoreSystemCalls();
// The file layer as a fresh process has it: no pending error or last failure, the
// build's system calls, no lock held (each let go), no temporaries remembered (none is
// removed), and in test builds no fault set and no step counted.
void ResetFiles();

}  // namespace brind
