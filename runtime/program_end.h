// The ways a program ends: the normal end, a run-time stop, a usage error and the end
// without a terminal, each through the same last steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brind {

// The exit codes the programs share; a run-time stop ends with its error number.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoTerminal = 1;  // cfgedit found no terminal to edit on
inline constexpr int kExitUsage = 2;       // an argument the program does not take
inline constexpr int kExitBusy = 75;       // the file is in use by another program: try again later
inline constexpr int kExitBreak = 255;     // Ctrl-Break before the work was safely done

// Ends the program with `code` after the terminal is handed back.
[[noreturn]] void EndProgram(int code);

// Ends the program with `code` after the terminal is handed back, with the
// program's name and `message` as one line on standard error.
[[noreturn]] void EndWithMessage(int code, std::string_view message);

// Ends the program with kExitUsage after `text`, written as it is on standard error.
[[noreturn]] void EndWithUsageError(std::string_view text);

// Ends a program that needs a terminal and has none with kExitNoTerminal, with the
// program's name and `why` as one line on standard error.
[[noreturn]] void EndWithoutTerminal(std::string_view why);

// A failed step as the run-time stop reports it: handed over as data, so that this
// layer needs to know nothing of the step itself.
struct RunTimeFailure {
  int number = 0;              // the run-time error number: NNN of the report and the exit code
  unsigned step = 0;           // the step's number: the report's address is sixteen times it
  std::string_view verb;       // what could not be done: "cannot create"
  std::string_view name;       // the file, as the program names it
  std::string_view qualifier;  // how, where it matters: "for writing"; else empty
  std::string_view reason;     // why: "Permission denied"
};

// The failure in words: "cannot create BRIND.CFG: Permission denied".
std::string FailureWords(const RunTimeFailure& failure);

// Writes "Runtime error NNN at 0000:XXXX." and CR LF to standard output, then the
// program's name and FailureWords(failure) as one line on standard error; the exit
// code is the failure's number.
[[noreturn]] void StopWithFailure(const RunTimeFailure& failure);

// Called once on every way out, before anything is written to standard output:
// the console brings the screen up to date and gives the terminal back.
using ShutdownHook = void (*)();
void SetShutdownHook(ShutdownHook hook);

// Called on every way out just before the process ends: the file layer removes the
// new files that never got their names.
using ExitCleanup = void (*)();
void SetExitCleanup(ExitCleanup cleanup);

// Where the words of a program's end also go: a door's caller, who sees neither standard
// output nor standard error. Called after the shutdown hook with each line (without its line
// end) and where else it went.
enum class EndChannel : std::uint8_t { kStandardOutput, kStandardError };
using EndEcho = void (*)(std::string_view line, EndChannel shownOn);
void SetEndEcho(EndEcho echo);

// What ends the process. Tests replace it with one that throws, so that an end
// can be caught instead of ending the test process.
using EndHandler = void (*)(int code);
void SetEndHandler(EndHandler handler);  // nullptr restores the real exit

}  // namespace brind
