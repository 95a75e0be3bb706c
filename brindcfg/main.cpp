// brindcfg's entry: the locale's character set, the run, then its output and the end.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "brindcfg/commands.h"
#include "files/record_file.h"
#include "runtime/program_end.h"
#include "runtime/write_fully.h"
#include "termrules/locale_charset.h"

// Runs the command with all its output held in a RunResult, then writes standard output before
// standard error, so that a failed write of the output can still add its message and change the
// exit code.
int main(int argc, char** argv) {
  brind::UseLocaleCharset();
  brind::IgnoreFileSizeSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  brind::RunResult result = brind::RunBrindcfg(args);
  if (!brind::WriteFully(1, result.out)) {
    result.err += "brindcfg: standard output: " + std::string(std::strerror(errno)) + "\n";
    // Only a success is turned into a problem; an earlier failure keeps its code.
    if (result.exitCode == brind::kExitOk) result.exitCode = brind::kExitProblem;
  }
  brind::WriteFully(2, result.err);
  brind::EndProgram(result.exitCode);
}
