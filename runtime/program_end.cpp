// The program's ends: the hand-back first, the words on standard error, the last steps.
#include "runtime/program_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/runtime_state.h"
#include "runtime/write_fully.h"
#include "termrules/shown_text.h"

namespace brind {
namespace {

void RunShutdownHook() {
  const ShutdownHook hook = Runtime().shutdownHook;
  Runtime().shutdownHook = nullptr;  // once, even when the hook itself ends the program
  if (hook != nullptr) hook();
}

// The program's name and `words` as one line on standard error; bytes of a name or reason
// that could act on a terminal are shown as '?'.
void SayOnStandardError(std::string_view words) {
  const std::string line =
      std::string(program_invocation_short_name) + ": " + WithControlsAsQuestionMarks(words);
  WriteFully(STDERR_FILENO, line + "\n");
  if (const EndEcho echo = Runtime().endEcho; echo != nullptr)
    echo(line, EndChannel::kStandardError);
}

// The last steps of every end: what the program leaves behind is removed, then the
// process ends (in tests, the end handler takes over).
[[noreturn]] void ExitProcess(int code) {
  if (const ExitCleanup cleanup = Runtime().exitCleanup; cleanup != nullptr) cleanup();
  if (const EndHandler handler = Runtime().endHandler; handler != nullptr) handler(code);
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace

void SetShutdownHook(ShutdownHook hook) {
  Runtime().shutdownHook = hook;
}
void SetExitCleanup(ExitCleanup cleanup) {
  Runtime().exitCleanup = cleanup;
}
void SetEndEcho(EndEcho echo) {
  Runtime().endEcho = echo;
}
void SetEndHandler(EndHandler handler) {
  Runtime().endHandler = handler;
}

void EndProgram(int code) {
  RunShutdownHook();
  ExitProcess(code);
}

void EndWithMessage(int code, std::string_view message) {
  RunShutdownHook();
  SayOnStandardError(message);
  ExitProcess(code);
}

void EndWithUsageError(std::string_view text) {
  RunShutdownHook();
  WriteFully(STDERR_FILENO, text);
  ExitProcess(kExitUsage);
}

void EndWithoutTerminal(std::string_view why) {
  EndWithMessage(kExitNoTerminal, why);
}

std::string FailureWords(const RunTimeFailure& failure) {
  std::string text;
  text.append(failure.verb).append(" ").append(failure.name);
  if (!failure.qualifier.empty()) text.append(" ").append(failure.qualifier);
  return text.append(": ").append(failure.reason);
}

void StopWithFailure(const RunTimeFailure& failure) {
  RunShutdownHook();
  char report[64];
  const int len = std::snprintf(report, sizeof report, "Runtime error %03d at 0000:%04X.\r\n",
                                failure.number % 1000, failure.step * 0x10u);
  if (len > 0) {
    WriteFully(STDOUT_FILENO, {report, static_cast<std::size_t>(len)});
    if (const EndEcho echo = Runtime().endEcho; echo != nullptr)
      echo({report, static_cast<std::size_t>(len) - 2}, EndChannel::kStandardOutput);
  }
  SayOnStandardError(FailureWords(failure));
  ExitProcess(failure.number);
}

}  // namespace brind
