// The pending error number, the words of the last failure and the program's end.
#include "files/run_stop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/write_fully.h"

namespace brind {
namespace {

// Program-wide, as the run-time error of the DOS design is: a failed step leaves
// its number for the check that follows it, in whatever part of the program.
int pendingError = 0;
FileStep lastFailedStep = FileStep::kOpen;
std::string lastFailedName;    // the file of the last failed step, as the program names it
std::string lastFailedReason;  // the system's reason, or ours
ShutdownHook shutdownHook = nullptr;
EndHandler endHandler = nullptr;

// Words for the error numbers that no errno value explains.
const char* ReasonOfNumber(int number) {
  switch (number) {
    case 2:
      return "No such file or directory";
    case 3:
      return "No such directory";
    case 4:
      return "Too many open files";
    case 5:
      return "Permission denied";
    case 100:
      return "the file is shorter than one record (an unconverted or damaged file)";
    case 101:
      return "No space left on device";
    case 103:
      return "the file is not open";
    case 150:
      return "Read-only file system";
    case 152:
      return "No such device";
    default:
      return "Input/output error";
  }
}

}  // namespace

void FailStep(FileStep step, int number, std::string_view name, std::string_view reason) {
  pendingError = number;
  lastFailedStep = step;
  lastFailedName.assign(name);
  lastFailedReason.assign(reason.empty() ? ReasonOfNumber(number) : reason);
}

void FailStepWithErrno(FileStep step, int err, std::string_view name) {
  FailStep(step, ErrorNumberFromErrno(err, step), name, std::strerror(err));
}

int ErrorNumberFromErrno(int err, FileStep step) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
      return 5;
    case EBADF:
      return 103;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
      return 152;  // drive not ready
    case EIO:
      return step == FileStep::kRead ? 161 : 160;  // device read fault, device write fault
    default:
      return 162;  // hardware failure: the nearest for anything the list does not name
  }
}

int LastIoError() {
  const int number = pendingError;
  pendingError = 0;
  return number;
}

int PendingIoError() {
  return pendingError;
}

void CheckIo() {
  if (pendingError != 0) StopWithError(LastIoError());
}

std::string LastFailureText() {
  // Indexed by FileStep.
  static constexpr const char* kVerbs[] = {"cannot use",     "cannot open",    "cannot create",
                                           "cannot seek in", "cannot read",    "cannot write",
                                           "cannot close",   "cannot measure", "cannot remove",
                                           "cannot rename",  "cannot use"};
  const auto step = static_cast<std::size_t>(lastFailedStep);
  static_assert(std::size(kVerbs) == static_cast<std::size_t>(FileStep::kResolve) + 1);
  return std::string(kVerbs[step]) + " " + lastFailedName + ": " + lastFailedReason;
}

void ResetRunStop() {
  pendingError = 0;
  lastFailedStep = FileStep::kOpen;
  lastFailedName.clear();
  lastFailedReason.clear();
  shutdownHook = nullptr;
  endHandler = nullptr;
}

void SetShutdownHook(ShutdownHook hook) {
  shutdownHook = hook;
}
void SetEndHandler(EndHandler handler) {
  endHandler = handler;
}

namespace {
[[noreturn]] void Finish(int code) {
  if (endHandler != nullptr) endHandler(code);
  std::fflush(stdout);
  std::exit(code);
}

void RunShutdownHook() {
  const ShutdownHook hook = shutdownHook;
  shutdownHook = nullptr;  // once, even when the hook itself stops the program
  if (hook != nullptr) hook();
}

// Bytes of a name or reason that could act on a terminal are shown as '?'.
std::string Printable(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) c = '?';
  }
  return text;
}
}  // namespace

void EndProgram(int code) {
  RunShutdownHook();
  Finish(code);
}

void EndWithMessage(int code, std::string_view message) {
  RunShutdownHook();
  const std::string words =
      std::string(program_invocation_short_name) + ": " + Printable(std::string(message)) + "\n";
  WriteFully(STDERR_FILENO, words);
  Finish(code);
}

void StopWithError(int n) {
  RunShutdownHook();
  char report[64];
  const int len = std::snprintf(report, sizeof report, "Runtime error %03d at 0000:%04X.\r\n",
                                n % 1000, static_cast<unsigned>(lastFailedStep) * 0x10u);
  if (len > 0) WriteFully(STDOUT_FILENO, {report, static_cast<std::size_t>(len)});
  const std::string words =
      std::string(program_invocation_short_name) + ": " + Printable(LastFailureText()) + "\n";
  WriteFully(STDERR_FILENO, words);
  Finish(n);
}

}  // namespace brind
