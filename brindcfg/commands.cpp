// brindcfg's run: the command line read, then the command, in BRIND.CFG of the directory
// it names.
#include "brindcfg/commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "brindcfg/arguments.h"
#include "brindcfg/change.h"
#include "brindcfg/config_file.h"
#include "brindcfg/locale_text.h"
#include "brindcfg/output.h"
#include "brindcfg/settings_text.h"
#include "runtime/arguments.h"

namespace brind {

// Each step can end the run with its own result, so a later step may rely on the earlier ones
// having succeeded.
RunResult RunBrindcfg(const std::vector<std::string>& args) {
  Invocation call;
  if (std::optional<RunResult> early = ReadArguments(args, call)) return *early;
  RunResult result;
  // Comes before any file is opened, since BRIND.CFG and a relative import name are opened
  // relative to the current directory; without -C the error is 0.
  if (const int error = call.directory ? ChangeToDirectory(*call.directory) : 0; error != 0) {
    Say(result, DirectoryFailureWords(Printable(*call.directory), error));
    result.exitCode = kExitProblem;
    return result;
  }
  // The joined name serves messages only, as in "/srv/bbs/node7/BRIND.CFG: not found"; the file
  // itself is opened by its bare name.
  const ChangeOptions options = {InDirectory(call.directory, kConfigFileName), call.wait,
                                 call.dryRun};
  // set and import branch off before LoadConfig: they open and lock the file themselves, and a
  // missing one, a problem below, is for them a file to create.
  if (call.command == Command::kSet) {
    RunSet(call, options, result);
    return result;
  }
  if (call.command == Command::kImport) {
    RunImport(call, options, result);
    return result;
  }
  const LoadedConfig loaded = LoadConfig(options.shownFile);
  if (!loaded.problem.empty()) {
    Say(result, loaded.problem);
    result.exitCode = kExitProblem;
    return result;
  }
  switch (call.command) {
    case Command::kShow:
      result.out = call.json ? ShowJson(loaded.record)
                             : ShowLines(loaded.record, isatty(STDOUT_FILENO) == 1 ? Swatches::kYes
                                                                                   : Swatches::kNo);
      break;
    case Command::kGet:
      // Relies on ReadArguments having filled in the setting for get; it is null by default.
      result.out = GetLine(loaded.record, *call.setting);
      break;
    case Command::kExport:
      result.out = ExportText(loaded.record);
      break;
    case Command::kSet:
    case Command::kImport:
      break;  // run above
  }
  return result;
}

}  // namespace brind
