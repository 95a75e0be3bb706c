// What a run of brindcfg writes and how it ends, and the names its messages give files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Adds the line on standard error: "brindcfg: subject: reason".
void Say(RunResult& result, std::string_view message);

// A name of the board's directory, as messages show it: "BRIND.CFG" in the current
// directory, "/srv/bbs/node7/BRIND.CFG" with -C /srv/bbs/node7 (or /srv/bbs/node7/).
std::string InDirectory(const std::optional<std::string>& directory, std::string_view name);

}  // namespace brind
