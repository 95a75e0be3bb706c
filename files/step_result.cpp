// The pending error number, the last failure and the stop with them.
#include "files/step_result.h"

#include <cerrno>
#include <cstring>

#include "files/file_state.h"
#include "runtime/program_end.h"

namespace brind {
namespace {

// Words for the error numbers that no errno value explains.
const char* ReasonOfNumber(int number) {
  // Used only when a step gives no reason of its own. The device numbers 160, 161 and 162 have no
  // case here, so without a reason they all read "Input/output error".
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

// The words of each step's failure, indexed by FileStep.
const char* VerbOf(FileStep step) {
  // FileStep starts at 1, so entry 0 is only padding that lets the step serve directly as the
  // index: kOpen (1) gives "cannot open", and kReadBack (11) and kSameFile (12) both give "cannot
  // save".
  static constexpr const char* kVerbs[] = {
      "cannot use",   "cannot open",  "cannot create",  "cannot seek in", "cannot read",
      "cannot write", "cannot close", "cannot measure", "cannot remove",  "cannot rename",
      "cannot use",   "cannot save",  "cannot save"};
  // Checks the length (13 entries for a last step of 12), not the order: a step inserted in the
  // middle needs its verb at the same place, and one added at the end must also be named here.
  static_assert(std::size(kVerbs) == static_cast<std::size_t>(FileStep::kSameFile) + 1);
  return kVerbs[static_cast<std::size_t>(step)];
}

}  // namespace

// The latest failure wins: a number still pending is overwritten together with its whole record.
// Name and reason are copied, so the caller's views need not outlive the call, and the empty
// qualifier drops one left by an earlier FailStepAs.
void FailStep(FileStep step, int number, std::string_view name, std::string_view reason) {
  Files().pendingError = number;
  Files().lastFailure = {step,
                         number,
                         std::string(name),
                         std::string(reason.empty() ? ReasonOfNumber(number) : reason),
                         VerbOf(step),
                         {}};
}

void FailStepAs(FileStep step, int number, std::string_view name, std::string_view verb,
                std::string_view qualifier, std::string_view reason) {
  // Must come first, since it fills in the step's usual verb and clears the qualifier; the two
  // assignments after it would otherwise be lost.
  FailStep(step, number, name, reason);
  Files().lastFailure.verb.assign(verb);
  Files().lastFailure.qualifier.assign(qualifier);
}

void FailStepWithErrno(FileStep step, int err, std::string_view name) {
  FailStep(step, ErrorNumberFromErrno(err, step), name, std::strerror(err));
}

int ErrorNumberFromErrno(int err, FileStep step) {
  // Several errno values share one number (EACCES and EEXIST both give 5), so the number alone
  // does not tell the cause; FailStepWithErrno keeps the system's words beside it.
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
    case EIO:      // device read fault, device write fault
      // The only case that depends on the step: EIO while reading gives 161, while in any other
      // step, such as kWrite or kClose, it gives 160.
      return step == FileStep::kRead || step == FileStep::kReadBack ? 161 : 160;
    default:
      return 162;  // hardware failure: the nearest for anything the list does not name
  }
}

int LastIoError() {
  // Only the number is cleared. The failure record stays, so LastFailureText still describes the
  // step after its error was taken.
  const int number = Files().pendingError;
  Files().pendingError = 0;
  return number;
}

int PendingIoError() {
  return Files().pendingError;
}

void CheckIo() {
  // The number is taken before the stop begins, so nothing is pending any more while the program
  // ends.
  if (Files().pendingError != 0) StopWithError(LastIoError());
}

namespace {
// The last failure as the run-time stop is handed it, with the number n.
RunTimeFailure AsRunTimeFailure(const Failure& failure, int n) {
  // The number comes from n and not from the record, because StopWithError may be called with a
  // number other than the one the last step left.
  return {n,
          static_cast<unsigned>(failure.step),
          failure.verb,
          failure.name,
          failure.qualifier,
          failure.reason};
}
}  // namespace

std::string LastFailureText() {
  const Failure& failure = Files().lastFailure;
  return FailureWords(AsRunTimeFailure(failure, failure.number));
}

// Refers to the live record, which the next failed step overwrites; copy it to keep it.
const Failure& LastFailure() {
  return Files().lastFailure;
}

void StopWithError(int n) {
  StopWithFailure(AsRunTimeFailure(Files().lastFailure, n));
}

}  // namespace brind
