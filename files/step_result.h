// The results of the file steps: the pending error number, the last failure as data,
// and the check that stops the program with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brind {

// The step a failure belongs to: it names the failure in words and in the report.
enum class FileStep : std::uint8_t {
  kOpen = 1,
  kCreate,
  kSeek,
  kRead,
  kWrite,
  kClose,
  kCount,
  kRemove,
  kRename,
  kResolve,   // a name that reaches two entries of the directory, or a link not followed
  kReadBack,  // a written record read back from the disk and compared
  kSameFile,  // before a save: the name still leads to the file that was opened
};

// The run-time error number for an errno value of the given step.
int ErrorNumberFromErrno(int err, FileStep step);

// Makes `number` the pending error of `step` on the file `name`, with `reason` in
// words (empty: the usual words of the number). For the file layer's steps.
void FailStep(FileStep step, int number, std::string_view name, std::string_view reason = {});
// The same where the step's usual words would name the wrong problem: `verb` and
// `qualifier` say what could not be done ("cannot open", "for writing").
void FailStepAs(FileStep step, int number, std::string_view name, std::string_view verb,
                std::string_view qualifier, std::string_view reason);
// The same for an errno value, with the system's words for it.
void FailStepWithErrno(FileStep step, int err, std::string_view name);

// Returns the pending error number and clears it.
int LastIoError();
// The pending error number, left pending (the console's output rule reads it).
int PendingIoError();
// Stops the program with the run-time error report when a number is pending.
void CheckIo();

// What a file step returns: its error, if any, is pending until it is read. The
// result must be taken (warnings are errors in the test and CI builds), so that a
// step cannot lose its check by being forgotten: Check() stops the program with the
// step's error, TakePendingError() hands the error to a caller that acts on it
// itself, and Unchecked() marks a step whose error is read later, on purpose.
template <class T>
struct [[nodiscard]] StepResult {
  T value;  // what the step found (CountRecords: the count)
};
template <>
struct [[nodiscard]] StepResult<void> {};
using StepDone = StepResult<void>;

inline void Check(StepDone /*step*/) {
  CheckIo();
}
template <class T>
T Check(StepResult<T> step) {
  CheckIo();
  return step.value;
}
// Takes the pending error that the step left: returns its number (0: none) and clears it.
inline int TakePendingError(StepDone /*step*/) {
  return LastIoError();
}
inline void Unchecked(StepDone /*step*/) {}
template <class T>
T Unchecked(StepResult<T> step) {
  return step.value;
}
// The last failed step, as data.
struct Failure {
  FileStep step = FileStep::kOpen;
  int number = 0;         // the run-time error number
  std::string name;       // the file, as the program names it
  std::string reason;     // the system's reason, or ours
  std::string verb;       // what could not be done: "cannot open"
  std::string qualifier;  // how, where it matters: "for writing"; else empty
};
const Failure& LastFailure();
// Words for the last failed step: "cannot create BRIND.CFG: Permission denied".
std::string LastFailureText();

// Stops the program with the run-time error report of number n and the last
// failure: "Runtime error NNN at 0000:XXXX." and CR LF on standard output, the
// program's name and LastFailureText() as one line on standard error; exit code n.
[[noreturn]] void StopWithError(int n);

}  // namespace brind
