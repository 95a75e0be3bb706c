// The command line of the two screen programs: --help and --version, nothing else.
#pragma once

#include <string_view>

namespace brind {

struct ProgramInfo {
  std::string_view name;   // "cfgedit"
  std::string_view usage;  // the synopsis after the name, e.g. "[--help | --version]"
  std::string_view help;   // the text of --help after the usage line
};

// Handles the arguments before anything else is done: --help (-h) and --version (-V)
// print to standard output and end with 0; any other argument prints a short usage on
// standard error and ends with 2. Returns only when there are no arguments. Touches no
// file and needs no terminal.
void HandleArguments(int argc, char** argv, const ProgramInfo& info);

}  // namespace brind
