// brindcfg's command line: the options, the command and its arguments, read and checked
// before anything is touched; the help and the version.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brindcfg/run_result.h"
#include "config/settings.h"

namespace brind {

enum class Command : std::uint8_t { kShow, kGet, kSet, kExport, kImport };

// How long set and import wait for a BRIND.CFG in use, unless --wait says otherwise.
inline constexpr std::chrono::milliseconds kDefaultWait = std::chrono::seconds(5);

// A value that set gives a setting: NAME=VALUE, its name found in the settings table.
struct Assignment {
  const Setting* setting = nullptr;
  std::string value;  // as given, after the first '='
};

// What the command line asks for.
struct Invocation {
  std::optional<std::string> directory;           // -C
  std::chrono::milliseconds wait = kDefaultWait;  // --wait
  Command command = Command::kShow;
  bool json = false;
  bool dryRun = false;
  std::vector<std::string> operands;    // the command's arguments
  const Setting* setting = nullptr;     // get
  std::vector<Assignment> assignments;  // set, in the order given
};

// Reads the command line (the arguments after the program's name) into `call`; the
// whole answer where the command line gives it already (help, version, a usage error).
std::optional<RunResult> ReadArguments(const std::vector<std::string>& args, Invocation& call);

}  // namespace brind
