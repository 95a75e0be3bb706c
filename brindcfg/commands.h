// brindcfg's run: its command line and its five commands, show, get, set, export and import.
#pragma once

#include <string>
#include <vector>

#include "brindcfg/run_result.h"

namespace brind {

// Runs brindcfg with the arguments after the program's name. Nothing is touched
// before the whole command line has been read.
RunResult RunBrindcfg(const std::vector<std::string>& args);

}  // namespace brind
