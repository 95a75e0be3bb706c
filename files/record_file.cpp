// Record files on POSIX: each step maps onto one or two system calls and sets the pending error.
#include "record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fault_seam.h"

namespace brind {
namespace {

int pendingError = 0;
FileStep lastFailedStep = FileStep::kOpen;
ShutdownHook shutdownHook = nullptr;
EndHandler endHandler = nullptr;

void Fail(FileStep step, int number) {
  pendingError = number;
  lastFailedStep = step;
}

void FailErrno(FileStep step, int err) {
  Fail(step, ErrorNumberFromErrno(err, step));
}

// Runs the test seam for a step; true when the step must fail without touching the disk.
bool Injected(FileStep step) {
  const int number = FaultForStep(step);
  if (number == 0) return false;
  Fail(step, number);
  return true;
}

bool RequireOpen(const RecordFile& f, FileStep step) {
  if (f.IsOpen()) return true;
  Fail(step, 103);
  return false;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void SyncCurrentDirectory() {
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

// Gives a new, still unnamed file its name in the directory, once its content
// is on the disk. Fails with 5 when the name was taken meanwhile.
bool Publish(RecordFile& f, FileStep step) {
  if (f.unnamed.empty()) return true;
  const std::string name = std::move(f.unnamed);
  f.unnamed.clear();
  fsync(f.fd);
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
      linkat(f.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0) {
    FailErrno(step, errno);
    return false;
  }
  SyncCurrentDirectory();
  return true;
}

// Closes without the error rules of CloseRecords: used when a file is reopened.
// A new file that never got its name is dropped.
void Release(RecordFile& f) {
  f.unnamed.clear();
  if (!f.IsOpen()) return;
  if (f.written) fsync(f.fd);
  close(f.fd);
  f.fd = -1;
  f.written = false;
}

// A new file is made unnamed (O_TMPFILE) in the current directory and named on
// its first record; where the file system cannot, it is created by name at once.
int OpenNew(RecordFile& f, const std::string& path) {
  struct stat st;
  if (path.find('/') != std::string::npos || lstat(path.c_str(), &st) == 0 || errno != ENOENT)
    return -1;
  const int fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) f.unnamed = path;
  return fd;
}

void OpenWith(RecordFile& f, std::uint16_t recordSize, FileStep step, int flags) {
  Release(f);
  if (Injected(step)) return;
  const std::string path = ResolveName(f.name);
  int fd = (flags & O_CREAT) != 0 ? OpenNew(f, path) : -1;
  if (fd < 0) fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    FailErrno(step, errno);
    return;
  }
  f.fd = fd;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.position = 0;
  f.written = (flags & O_TRUNC) != 0;
}

}  // namespace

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

std::string ResolveName(std::string_view name) {
  std::string exact(name);
  struct stat st;
  if (exact.empty() || lstat(exact.c_str(), &st) == 0) return exact;
  if (exact.find('/') != std::string::npos) return exact;
  DIR* dir = opendir(".");
  if (dir == nullptr) return exact;
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (!SameIgnoringCase(candidate, name)) continue;
    if (best.empty() || candidate < best) best.assign(candidate);
  }
  closedir(dir);
  return best.empty() ? exact : best;
}

void BindName(RecordFile& f, std::string_view name) {
  f.name.assign(name.substr(0, 79));
}

void OpenRecords(RecordFile& f, std::uint16_t recordSize) {
  OpenWith(f, recordSize, FileStep::kOpen, O_RDWR);
}

void CreateRecords(RecordFile& f, std::uint16_t recordSize) {
  OpenWith(f, recordSize, FileStep::kCreate, O_RDWR | O_CREAT | O_TRUNC);
}

void SeekRecord(RecordFile& f, std::int32_t record) {
  if (Injected(FileStep::kSeek) || !RequireOpen(f, FileStep::kSeek)) return;
  if (record < 0) {
    Fail(FileStep::kSeek, 162);
    return;
  }
  f.position = static_cast<std::int64_t>(record) * f.recordSize;
}

void ReadRecord(RecordFile& f, std::span<std::uint8_t> buffer) {
  if (Injected(FileStep::kRead) || !RequireOpen(f, FileStep::kRead)) return;
  const std::size_t want = std::min<std::size_t>(buffer.size(), f.recordSize);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        pread(f.fd, buffer.data() + got, want - got, f.position + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailErrno(FileStep::kRead, errno);
      return;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < f.recordSize) {
    Fail(FileStep::kRead, 100);
    return;
  }
  f.position += f.recordSize;
}

void WriteRecord(RecordFile& f, std::span<const std::uint8_t> buffer) {
  if (Injected(FileStep::kWrite) || !RequireOpen(f, FileStep::kWrite)) {
    f.unnamed.clear();
    return;
  }
  const std::size_t want = std::min<std::size_t>(buffer.size(), f.recordSize);
  std::size_t put = 0;
  f.written = true;
  while (put < want) {
    const ssize_t n =
        pwrite(f.fd, buffer.data() + put, want - put, f.position + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailErrno(FileStep::kWrite, errno);
      f.unnamed.clear();
      return;
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (put < f.recordSize) {
    Fail(FileStep::kWrite, 101);
    f.unnamed.clear();  // a new file whose first record failed never appears
    return;
  }
  f.position += f.recordSize;
  Publish(f, FileStep::kWrite);
}

void CloseRecords(RecordFile& f) {
  const bool injected = Injected(FileStep::kClose);
  if (!injected && !RequireOpen(f, FileStep::kClose)) return;
  if (injected) f.unnamed.clear();
  const bool published = Publish(f, FileStep::kClose);
  const int fd = f.fd;
  const bool written = f.written;
  f.fd = -1;
  f.written = false;
  if (fd < 0) return;
  if (injected || !published) {
    close(fd);
    return;
  }
  // A written file reaches the disk before it counts as closed. Devices and
  // file systems that cannot flush (EINVAL) have nothing to lose.
  if (written && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    FailErrno(FileStep::kClose, errno);
    close(fd);
    return;
  }
  if (close(fd) != 0 && errno != EINTR) FailErrno(FileStep::kClose, errno);
}

std::int32_t CountRecords(RecordFile& f) {
  if (Injected(FileStep::kCount) || !RequireOpen(f, FileStep::kCount)) return 0;
  struct stat st;
  if (fstat(f.fd, &st) != 0) {
    FailErrno(FileStep::kCount, errno);
    return 0;
  }
  const std::int64_t count = st.st_size / f.recordSize;
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

void RemoveFile(RecordFile& f) {
  if (Injected(FileStep::kRemove)) return;
  const std::string path = ResolveName(f.name);
  if (unlink(path.c_str()) != 0) FailErrno(FileStep::kRemove, errno);
}

void ChangeName(RecordFile& f, std::string_view newName) {
  if (Injected(FileStep::kRename)) return;
  const std::string from = ResolveName(f.name);
  const std::string to(newName);
  const std::string existing = ResolveName(to);
  struct stat st;
  // Renaming onto an existing name is refused, unless only the letter case changes.
  if (lstat(existing.c_str(), &st) == 0 && existing != from) {
    Fail(FileStep::kRename, 5);
    return;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                existing == from ? 0 : RENAME_NOREPLACE) != 0) {
    FailErrno(FileStep::kRename, errno);
    return;
  }
  SyncCurrentDirectory();
  BindName(f, newName);
}

void ReplaceFile(RecordFile& f, std::string_view newName) {
  if (Injected(FileStep::kRename)) return;
  const std::string from = ResolveName(f.name);
  const std::string to(newName);
  const std::string existing = ResolveName(to);
  if (rename(from.c_str(), existing.c_str()) != 0) {
    FailErrno(FileStep::kRename, errno);
    return;
  }
  // The old file was found under another letter case: give the new one the name as written.
  if (existing != to &&
      renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    FailErrno(FileStep::kRename, errno);
    SyncCurrentDirectory();
    return;
  }
  SyncCurrentDirectory();
  BindName(f, newName);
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
}  // namespace

void EndProgram(int code) {
  RunShutdownHook();
  Finish(code);
}

void StopWithError(int n) {
  RunShutdownHook();
  char report[64];
  const int len = std::snprintf(report, sizeof report, "Runtime error %03d at 0000:%04X.\r\n",
                                n % 1000, static_cast<unsigned>(lastFailedStep) * 0x10u);
  if (len > 0) {
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(len)) {
      const ssize_t w = write(STDOUT_FILENO, report + done, static_cast<std::size_t>(len) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
  }
  Finish(n);
}

}  // namespace brind
