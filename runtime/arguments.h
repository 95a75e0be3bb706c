// The command line of the two screen programs: --help, --version, the board's directory and,
// for the editor, the door options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brind {

// Whether a program takes the options of a door (--door32, --min-level, --idle).
enum class DoorOptions : std::uint8_t { kNo, kYes };

struct ProgramInfo {
  std::string_view name;   // "cfgedit"
  std::string_view usage;  // the synopsis after the name, e.g. "[-C DIR] | --help | --version"
  std::string_view help;   // the text of --help after the usage line, before the options
  DoorOptions door = DoorOptions::kNo;
};

// The security level a door caller needs by default: the sysop's on most boards.
inline constexpr int kDefaultMinLevel = 255;
inline constexpr int kDefaultIdleMinutes = 10;

// What the command line asked for.
struct ProgramOptions {
  std::optional<std::string> directory;   // -C DIR: the board's directory
  std::optional<std::string> door32;      // --door32 FILE: run as a door for this drop file
  int minLevel = kDefaultMinLevel;        // --min-level N: the caller's security level needed
  int idleMinutes = kDefaultIdleMinutes;  // --idle MINUTES without a key end the call; 0: never
};

// Handles the arguments before anything else is done: --help (-h) and --version (-V), each
// alone, print to standard output and end with 0; an argument the program does not take
// prints a short usage on standard error and ends with 2. Touches no file and needs no
// terminal; the directory is not yet changed to.
ProgramOptions HandleArguments(int argc, char** argv, const ProgramInfo& info);

// -C DIR, or -CDIR, at args[at]: the board's directory, which a program works in. The one
// reading of the option, for every program.
enum class DirectoryOption : std::uint8_t {
  kNone,     // args[at] is no -C
  kTaken,    // `directory` is set; `at` is on the last argument taken
  kMissing,  // -C ends the command line
};
DirectoryOption ReadDirectoryOption(std::span<const std::string> args, std::size_t& at,
                                    std::string& directory);
inline constexpr std::string_view kDirectoryMissing = "-C: a directory must follow";

// Changes to `directory`: 0 when done, else the errno of the failure.
int ChangeToDirectory(const std::string& directory);
// The words of a failure to change to the directory, as it may be shown:
// "/srv/bbs: cannot change to it: No such file or directory".
std::string DirectoryFailureWords(std::string_view shownDirectory, int error);

// Changes to the directory the options name, if any; ends the program with the words and
// exit code 1 when it cannot.
void EnterDirectory(const ProgramOptions& options);

}  // namespace brind
