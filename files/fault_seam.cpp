// The file-step fault seam of test builds: fail or stop one chosen step, through
// the step's own system call where one can fail that way.
#include "files/fault_seam.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "files/file_state.h"

namespace brind {
namespace {

void ReadEnvironment() {
  FilesState& seam = Files();
  seam.faultStep = 0;
  if (const char* setting = std::getenv("BRIND_FAULT")) {
    char* rest = nullptr;
    seam.faultStep = static_cast<int>(std::strtol(setting, &rest, 10));
    if (rest != nullptr && *rest == ':')
      seam.faultError = static_cast<int>(std::strtol(rest + 1, nullptr, 10));
  }
  if (const char* stop = std::getenv("BRIND_STOP_AT"))
    seam.stopStep = static_cast<int>(std::strtol(stop, nullptr, 10));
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
  ArmedFault& armed = Files().armed;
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

// Fails a call with the errno of the armed fault.
int FailArmed() {
  errno = Files().armed.err;
  return -1;
}

}  // namespace

int BeginFileStep(FileStep step) {
  FilesState& seam = Files();
  if (seam.faultStep < 0) ReadEnvironment();
  seam.armed = ArmedFault{};
  ++seam.stepCount;
  if (seam.stepCount == seam.stopStep) raise(SIGSTOP);
  if (seam.stepCount != seam.faultStep || seam.faultError == 0) return 0;
  const int err = ErrnoFor(seam.faultError, step);
  const bool endOfFile = step == FileStep::kRead && seam.faultError == 100;
  if (!HasCall(step) || (err == 0 && !endOfFile)) return seam.faultError;
  seam.armed = ArmedFault{
      .set = true, .step = step, .number = seam.faultError, .err = err, .endOfFile = endOfFile};
  return 0;
}

int EndFileStep() {
  const ArmedFault ended = Files().armed;
  Files().armed = ArmedFault{};
  return ended.set && !ended.taken ? ended.number : 0;
}

SystemCalls DefaultSystemCalls() {
  SystemCalls calls = RealSystemCalls();
  calls.Open = [](const char* path, int flags, mode_t mode) {
    return Takes(Call::kOpen) ? FailArmed() : RealSystemCalls().Open(path, flags, mode);
  };
  calls.PRead = [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
    if (!Takes(Call::kPRead)) return RealSystemCalls().PRead(fd, buffer, count, offset);
    return Files().armed.endOfFile ? 0 : FailArmed();
  };
  calls.PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
    return Takes(Call::kPWrite) ? FailArmed() : RealSystemCalls().PWrite(fd, buffer, count, offset);
  };
  calls.FSync = [](int fd) {
    return Takes(Call::kFSync) ? FailArmed() : RealSystemCalls().FSync(fd);
  };
  calls.Close = [](int fd) {
    if (!Takes(Call::kClose)) return RealSystemCalls().Close(fd);
    RealSystemCalls().Close(fd);  // a failing close still releases the descriptor
    return FailArmed();
  };
  calls.FStat = [](int fd, struct stat* st) {
    return Takes(Call::kFStat) ? FailArmed() : RealSystemCalls().FStat(fd, st);
  };
  calls.Rename = [](const char* from, const char* to) {
    return Takes(Call::kRename) ? FailArmed() : RealSystemCalls().Rename(from, to);
  };
  return calls;
}

void SetFileFault(int stepNumber, int errorNumber) {
  FilesState& seam = Files();
  seam.faultStep = stepNumber;
  seam.faultError = errorNumber;
  seam.stopStep = 0;
  seam.stepCount = 0;
  seam.armed = ArmedFault{};
}

void ResetFileSteps() {
  SetFileFault(0, 0);
}

int FileStepCount() {
  return Files().stepCount;
}

bool UnnamedFilesDisabled() {
  const char* setting = std::getenv("BRIND_NO_UNNAMED_FILES");
  return setting != nullptr && *setting == '1';
}

std::uint16_t ExitPauseMilliseconds(std::uint16_t ms) {
  const char* setting = std::getenv("BRIND_EXIT_PAUSE");
  if (setting == nullptr || *setting < '0' || *setting > '9') return ms;
  const long shorter = std::strtol(setting, nullptr, 10);
  return shorter < ms ? static_cast<std::uint16_t>(shorter) : ms;
}

}  // namespace brind
