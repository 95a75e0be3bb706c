// --help, --version and usage errors, answered before any file or terminal is touched.
#include "runtime/arguments.h"

#include <cstdio>
#include <string>

#include "runtime/program_end.h"
#include "termrules/shown_text.h"
#include "version/version.h"

namespace brind {

// Answers a lone help or version option on standard output and turns any other argument into a
// usage error; it returns only when there is no argument. Each answer ends the program, so the
// later steps see only what was not accepted. When a known option is followed by more, the second
// argument is the one reported: "--help x" complains about 'x'.
void HandleArguments(int argc, char** argv, const ProgramInfo& info) {
  if (argc <= 1) return;
  const std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "-h")) {
    // The texts are string views without a promised terminator, so each is printed with its
    // length.
    std::printf("Usage: %.*s %.*s\n%.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                static_cast<int>(info.usage.size()), info.usage.data(),
                static_cast<int>(info.help.size()), info.help.data());
    std::fputs(
        "  -h, --help     show this help and end\n"
        "  -V, --version  show the version and end\n",
        stdout);
    // Output may fail only when the buffer is flushed, so a failed flush ends with 1 instead of
    // success.
    EndProgram(std::fflush(stdout) == 0 ? kExitOk : 1);
  }
  if (argc == 2 && (first == "--version" || first == "-V")) {
    std::printf("%.*s (Brindovar) %s\n", static_cast<int>(info.name.size()), info.name.data(),
                kVersion);
    EndProgram(std::fflush(stdout) == 0 ? kExitOk : 1);
  }
  // The argument as it may be shown: bytes that could act on a terminal become '?'.
  const std::string bad = WithControlsAsQuestionMarks(first == "--help" || first == "-h" ||
                                                              first == "--version" || first == "-V"
                                                          ? std::string_view(argv[2])
                                                          : first);
  const std::string name(info.name);
  EndWithUsageError(name + ": unknown argument '" + bad + "'\nUsage: " + name + " " +
                    std::string(info.usage) + "\n");
}

}  // namespace brind
