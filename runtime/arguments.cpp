// --help, --version, -C and the door options, answered before any file or terminal is touched.
#include "runtime/arguments.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/text_rules.h"
#include "runtime/program_end.h"
#include "termrules/shown_text.h"
#include "version/version.h"

namespace brind {
namespace {

// The largest security level a drop file may give, and so the largest one to ask for.
constexpr int kHighestLevel = 65535;
// A day without a key is the longest idle time: beyond it, 0 (never) says what is meant.
constexpr int kLongestIdleMinutes = 1440;

// `why` may quote an argument as it was typed, so its control characters become '?' here;
// EndWithUsageError writes its text unchanged. It never returns, which the callers rely on: they
// go on to use a value or fall out of a case without a check.
[[noreturn]] void EndWithUsage(const ProgramInfo& info, const std::string& why) {
  const std::string name(info.name);
  EndWithUsageError(name + ": " + WithControlsAsQuestionMarks(why) + "\nUsage: " + name + " " +
                    std::string(info.usage) + "\n");
}

// The value of `--name VALUE` or `--name=VALUE` at args[at] (advancing `at` past VALUE),
// when args[at] is that option; ends with a usage error when the value is missing.
std::optional<std::string> OptionValue(const ProgramInfo& info,
                                       const std::vector<std::string>& args, std::size_t& at,
                                       std::string_view name, std::string_view shortName = {}) {
  const std::string& arg = args[at];
  // The next argument is the value whatever it looks like, so "--idle --door32" takes "--door32"
  // as the minutes. Advancing `at` leaves it on the last argument used, and the caller's loop
  // steps past it.
  if (arg == name || (!shortName.empty() && arg == shortName)) {
    if (at + 1 == args.size()) EndWithUsage(info, std::string(arg) + ": a value must follow");
    return args[++at];
  }
  // The '=' must come directly after the name: "--idle=5" gives "5", "--idle=" gives an empty
  // value, and "--idle5" is not this option.
  if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  // A short name takes its value attached, without '=': "-Dfile" gives "file".
  if (!shortName.empty() && arg.starts_with(shortName) && arg.size() > shortName.size())
    return arg.substr(shortName.size());
  return std::nullopt;
}

}  // namespace

// Reports a missing directory instead of ending the program, so each caller can word that failure
// itself. `directory` and `at` change only as far as an option was taken.
DirectoryOption ReadDirectoryOption(std::span<const std::string> args, std::size_t& at,
                                    std::string& directory) {
  const std::string& arg = args[at];
  if (!arg.starts_with("-C")) return DirectoryOption::kNone;
  if (arg.size() > 2) {
    directory = arg.substr(2);
    return DirectoryOption::kTaken;
  }
  if (at + 1 == args.size()) return DirectoryOption::kMissing;
  directory = args[++at];
  return DirectoryOption::kTaken;
}

int ChangeToDirectory(const std::string& directory) {
  // errno is read straight after the failed chdir(), before another call can overwrite it.
  return chdir(directory.c_str()) == 0 ? 0 : errno;
}

std::string DirectoryFailureWords(std::string_view shownDirectory, int error) {
  return std::string(shownDirectory) + ": cannot change to it: " + std::strerror(error);
}

// Relative paths opened afterwards start from the new directory. The name goes into the words as
// typed, since EndWithMessage replaces control characters before it writes them.
void EnterDirectory(const ProgramOptions& options) {
  if (!options.directory) return;
  if (const int error = ChangeToDirectory(*options.directory); error != 0)
    EndWithMessage(1, DirectoryFailureWords(*options.directory, error));
}

ProgramOptions HandleArguments(int argc, char** argv, const ProgramInfo& info) {
  ProgramOptions options;
  if (argc <= 1) return options;
  // Help and version are recognised only as the first argument; after "-C DIR", "--help" reaches
  // the loop below and is refused as unknown.
  const std::string_view first = argv[1];
  const bool help = first == "--help" || first == "-h";
  const bool version = first == "--version" || first == "-V";
  if (argc == 2 && help) {
    // The fields are string views, which need not end in a null byte, so each is printed with its
    // length, and printf takes that length as an int.
    std::printf("Usage: %.*s %.*s\n%.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                static_cast<int>(info.usage.size()), info.usage.data(),
                static_cast<int>(info.help.size()), info.help.data());
    std::fputs("  -C DIR         work in the directory DIR (the board's) instead of this one\n",
               stdout);
    if (info.door == DoorOptions::kYes)
      std::fputs(
          "  -D, --door32 FILE\n"
          "                 run as a door: the caller's connection as the DOOR32.SYS FILE names\n"
          "  --min-level N  the security level a door caller needs (default 255)\n"
          "  --idle MINUTES end a door call after MINUTES without a key (default 10; 0: never)\n",
          stdout);
    std::fputs(
        "  -h, --help     show this help and end\n"
        "  -V, --version  show the version and end\n",
        stdout);
    // Output is buffered, so a failed write may show only at the flush; the exit code then is 1
    // and a script can tell that the text did not arrive.
    EndProgram(std::fflush(stdout) == 0 ? kExitOk : 1);
  }
  if (argc == 2 && version) {
    std::printf("%.*s (Brindovar) %s\n", static_cast<int>(info.name.size()), info.name.data(),
                kVersion);
    EndProgram(std::fflush(stdout) == 0 ? kExitOk : 1);
  }
  // --help and --version stand alone: what follows them is the argument not taken.
  if (help || version) EndWithUsage(info, "unknown argument '" + std::string(argv[2]) + "'");

  const std::vector<std::string> args(argv + 1, argv + argc);
  bool limits = false;  // --min-level or --idle given
  // Each reader leaves `at` on the last argument it took. For "-C /srv --idle 5", -C moves it from
  // 0 to 1, the loop goes on to 2, --idle moves it to 3, and the loop ends.
  for (std::size_t at = 0; at < args.size(); ++at) {
    std::string directory;
    switch (ReadDirectoryOption(args, at, directory)) {
      case DirectoryOption::kTaken:
        // A repeated option replaces the earlier value, here and for the door options below. The
        // `continue` belongs to the loop, not to the switch.
        options.directory = directory;
        continue;
      case DirectoryOption::kMissing:
        EndWithUsage(info, std::string(kDirectoryMissing));
      case DirectoryOption::kNone:
        break;
    }
    // A program that is no door skips these tests, so "--idle 5" there ends as an unknown
    // argument.
    if (info.door == DoorOptions::kYes) {
      if (std::optional<std::string> file = OptionValue(info, args, at, "--door32", "-D")) {
        // Both "--door32=" and an empty argument after --door32 arrive here as an empty string.
        if (file->empty()) EndWithUsage(info, "--door32: the drop file's name is empty");
        options.door32 = *file;
        continue;
      }
      if (std::optional<std::string> level = OptionValue(info, args, at, "--min-level")) {
        const std::optional<int> value = ParseCount(*level, 0, kHighestLevel);
        if (!value) EndWithUsage(info, "--min-level takes a security level, 0 to 65535");
        options.minLevel = *value;
        limits = true;
        continue;
      }
      if (std::optional<std::string> idle = OptionValue(info, args, at, "--idle")) {
        const std::optional<int> value = ParseCount(*idle, 0, kLongestIdleMinutes);
        if (!value) EndWithUsage(info, "--idle takes a number of minutes, 0 to 1440 (0: never)");
        options.idleMinutes = *value;
        limits = true;
        continue;
      }
    }
    EndWithUsage(info, "unknown argument '" + args[at] + "'");
  }
  // Tested after the loop so that the order of the options does not matter: "--idle 5 --door32
  // FILE" is accepted.
  if (limits && !options.door32) EndWithUsage(info, "--min-level and --idle need --door32");
  return options;
}

}  // namespace brind
