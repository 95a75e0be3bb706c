// A door's start: the drop file read, the caller and the connection checked, the backend
// opened; or the program ended with words to the caller and the sysop's log.
#pragma once

#include <memory>

#include "console/backend.h"
#include "runtime/arguments.h"

namespace brind {

// Runs before the directory is changed and before BRIND.CFG is opened: a drop file that is
// missing or wrong, a caller below `--min-level`, an ASCII terminal or a call without time
// end the program here, opening nothing. The backend returned is the one the console runs
// on for the rest of the program.
std::unique_ptr<ConsoleBackend> OpenDoor(const ProgramOptions& options);

}  // namespace brind
