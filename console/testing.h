// Resets of the console for tests, which run the programs many times in one process.
#pragma once

namespace brind {

// Forgets the backend and the model without giving the backend back, and the exit
// code of a break.
void ResetConsole();

}  // namespace brind
