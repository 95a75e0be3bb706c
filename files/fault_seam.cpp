// The file-step fault seam of test builds: fail or stop one chosen step, through
// the step's own system call where one can fail that way.
#include "files/fault_seam.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace brind {
namespace {

// Program-wide, as the steps they count are: the numbering runs across every file
// of one run, as the environment of a whole program names it.
int stepCount = 0;
int faultStep = -1;  // -1: not yet read from the environment
int faultError = 0;
int stopStep = 0;

// The fault set on the system calls of the current step.
struct ArmedFault {
  bool set = false;
  FileStep step = FileStep::kOpen;
  int number = 0;          // the error number the step must fail with
  int err = 0;             // the errno its call fails with
  bool endOfFile = false;  // a read finds the end of the file instead
  bool taken = false;      // a call of the step failed
};
ArmedFault armed;

void ReadEnvironment() {
  faultStep = 0;
  if (const char* setting = std::getenv("BRIND_FAULT")) {
    char* rest = nullptr;
    faultStep = static_cast<int>(std::strtol(setting, &rest, 10));
    if (rest != nullptr && *rest == ':')
      faultError = static_cast<int>(std::strtol(rest + 1, nullptr, 10));
  }
  if (const char* stop = std::getenv("BRIND_STOP_AT"))
    stopStep = static_cast<int>(std::strtol(stop, nullptr, 10));
}

// An errno that the step reports as `number`; 0 when none does.
int ErrnoFor(int number, FileStep step) {
  for (const int err : {ENOENT, ENOTDIR, EMFILE, EACCES, ENOSPC, EBADF, EROFS, ENODEV, EIO, EINVAL})
    if (ErrorNumberFromErrno(err, step) == number) return err;
  return 0;
}

enum class Call : std::uint8_t { kOpen, kPRead, kPWrite, kFSync, kClose, kFStat, kRename };

// Whether `call` fails with the armed fault: the step's own call, once (a creation
// tries an unnamed file and then a temporary name: every open of it fails).
bool Takes(Call call) {
  if (!armed.set) return false;
  bool ours = false;
  switch (armed.step) {
    case FileStep::kOpen:
      ours = call == Call::kOpen;
      break;
    case FileStep::kCreate:
      if (call == Call::kOpen) return armed.taken = true;
      break;
    case FileStep::kRead:
    case FileStep::kReadBack:
      ours = call == Call::kPRead;
      break;
    case FileStep::kWrite:
      ours = call == Call::kPWrite;
      break;
    case FileStep::kClose:
      // A flush that finds a read-only file system has nothing to lose and is
      // passed over by the close: such a fault goes to the close itself.
      ours = call == Call::kClose ||
             (call == Call::kFSync && armed.err != EROFS && armed.err != EINVAL);
      break;
    case FileStep::kCount:
      ours = call == Call::kFStat;
      break;
    case FileStep::kRename:
      ours = call == Call::kRename;
      break;
    default:
      break;
  }
  if (!ours || armed.taken) return false;
  armed.taken = true;
  return true;
}

// Whether a step has a call that can fail with the fault.
bool HasCall(FileStep step) {
  return step != FileStep::kSeek && step != FileStep::kRemove && step != FileStep::kResolve &&
         step != FileStep::kSameFile;
}

int Failed(int err) {
  errno = err;
  return -1;
}

}  // namespace

int BeginFileStep(FileStep step) {
  if (faultStep < 0) ReadEnvironment();
  armed = ArmedFault{};
  ++stepCount;
  if (stepCount == stopStep) raise(SIGSTOP);
  if (stepCount != faultStep || faultError == 0) return 0;
  const int err = ErrnoFor(faultError, step);
  const bool endOfFile = step == FileStep::kRead && faultError == 100;
  if (!HasCall(step) || (err == 0 && !endOfFile)) return faultError;
  armed = ArmedFault{
      .set = true, .step = step, .number = faultError, .err = err, .endOfFile = endOfFile};
  return 0;
}

int EndFileStep() {
  const ArmedFault ended = armed;
  armed = ArmedFault{};
  return ended.set && !ended.taken ? ended.number : 0;
}

SystemCalls DefaultSystemCalls() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    return Takes(Call::kOpen) ? Failed(armed.err) : RealSystemCalls().Open(path, flags, mode);
  };
  calls.PRead = [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
    if (!Takes(Call::kPRead)) return RealSystemCalls().PRead(fd, buffer, count, offset);
    return armed.endOfFile ? 0 : Failed(armed.err);
  };
  calls.PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
    return Takes(Call::kPWrite) ? Failed(armed.err)
                                : RealSystemCalls().PWrite(fd, buffer, count, offset);
  };
  calls.FSync = [](int fd) {
    return Takes(Call::kFSync) ? Failed(armed.err) : RealSystemCalls().FSync(fd);
  };
  calls.Close = [](int fd) {
    if (!Takes(Call::kClose)) return RealSystemCalls().Close(fd);
    RealSystemCalls().Close(fd);  // a failing close still releases the descriptor
    return Failed(armed.err);
  };
  calls.FStat = [](int fd, struct stat* st) {
    return Takes(Call::kFStat) ? Failed(armed.err) : RealSystemCalls().FStat(fd, st);
  };
  calls.Rename = [](const char* from, const char* to) {
    return Takes(Call::kRename) ? Failed(armed.err) : RealSystemCalls().Rename(from, to);
  };
  return calls;
}

void SetFileFault(int stepNumber, int errorNumber) {
  faultStep = stepNumber;
  faultError = errorNumber;
  stopStep = 0;
  stepCount = 0;
  armed = ArmedFault{};
}

void ResetFileSteps() {
  SetFileFault(0, 0);
}

int FileStepCount() {
  return stepCount;
}

bool UnnamedFilesDisabled() {
  const char* setting = std::getenv("BRIND_NO_UNNAMED_FILES");
  return setting != nullptr && *setting == '1';
}

}  // namespace brind
