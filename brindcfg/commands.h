// brindcfg's command line and its five commands.
#pragma once

#include <string>
#include <vector>

#include "runtime/program_end.h"

namespace brind {

// Exit codes: those of every program (runtime/program_end.h: kExitOk, kExitUsage, and
// kExitBusy when BRIND.CFG is still in use after the wait), and one of brindcfg's own.
inline constexpr int kExitProblem = 1;  // the file or a value

// What a run writes and how it ends; the output is written only at the end, so
// that a failed write of it is reported too.
struct RunResult {
  int exitCode = kExitOk;
  std::string out;
  std::string err;
};

// Runs brindcfg with the arguments after the program's name. Nothing is touched
// before the whole command line has been read.
RunResult RunBrindcfg(const std::vector<std::string>& args);

}  // namespace brind
