// set and import: the values checked against BRIND.CFG as it is, then saved all or none,
// or, in a dry run, the changes shown.
#pragma once

#include <chrono>
#include <string>

#include "brindcfg/arguments.h"
#include "brindcfg/run_result.h"

namespace brind {

// How a change of BRIND.CFG is made: where, how long a file in use is waited for,
// whether only its changes are shown.
struct ChangeOptions {
  std::string shownFile;  // BRIND.CFG as messages name it
  std::chrono::milliseconds wait;
  bool dryRun = false;
};

// set NAME=VALUE...: the assignments of `call`.
void RunSet(const Invocation& call, const ChangeOptions& options, RunResult& result);

// import FILE: the settings that the file of `call` (standard input for "-") names; a
// relative name is read in the current directory, which is that of -C.
void RunImport(const Invocation& call, const ChangeOptions& options, RunResult& result);

}  // namespace brind
