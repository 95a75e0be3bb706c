// Record files on POSIX: each step maps onto one or two system calls and sets the pending error.
#include "record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fault_seam.h"
#include "write_fully.h"

namespace brind {
namespace {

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

void Fail(FileStep step, int number, std::string_view name, std::string_view reason = {}) {
  pendingError = number;
  lastFailedStep = step;
  lastFailedName.assign(name);
  lastFailedReason.assign(reason.empty() ? ReasonOfNumber(number) : reason);
}

void FailErrno(FileStep step, int err, std::string_view name) {
  Fail(step, ErrorNumberFromErrno(err, step), name, std::strerror(err));
}

// Runs the test seam for a step; true when the step must fail without touching the disk.
bool Injected(FileStep step, std::string_view name) {
  const int number = FaultForStep(step);
  if (number == 0) return false;
  Fail(step, number, name);
  return true;
}

bool RequireOpen(const RecordFile& f, FileStep step) {
  if (f.IsOpen()) return true;
  Fail(step, 103, f.name);
  return false;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectoryOf(const std::string& path) {
  const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

std::string TwinsText(const std::vector<std::string>& twins) {
  std::string text;
  for (std::size_t i = 0; i < twins.size(); ++i) {
    if (i > 0) text += i + 1 == twins.size() ? " and " : ", ";
    text += twins[i];
  }
  return text + " differ only in letter case; rename or remove all but one";
}

// Resolves the name of a step; fails the step with 5 when it is ambiguous.
bool ResolveFor(std::string_view name, FileStep step, std::string& path) {
  path = ResolveName(name);
  if (!path.empty() || name.empty()) return true;
  Fail(step, 5, name, TwinsText(CaseTwins(name)));
  return false;
}

// The temporary name of a new file, where the file system has no unnamed files:
// the final name, the process number and ".tmp", beside the final name.
std::string TemporaryName(const std::string& path) {
  return path + "." + std::to_string(getpid()) + ".tmp";
}

// Removes temporaries of `path` left by runs that were killed: "<name>.<pid>.tmp"
// whose process no longer exists.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string dirName = DirectoryOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = opendir(dirName.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (candidate.size() < base.size() + 6 ||
        !SameIgnoringCase(candidate.substr(0, base.size()), base) ||
        candidate[base.size()] != '.' || !candidate.ends_with(".tmp"))
      continue;
    const std::string_view digits =
        candidate.substr(base.size() + 1, candidate.size() - base.size() - 5);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int pid = std::atoi(std::string(digits).c_str());
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(candidate);
  }
  closedir(dir);
  for (const std::string& name : stale) {
    const std::string full = dirName == "." ? name : dirName + "/" + name;
    unlink(full.c_str());
  }
}

// Moves a temporary file to its name without replacing what may have appeared
// there meanwhile: renameat2's no-replace, else a hard link, else (file systems
// with neither, such as some FUSE ones) a test just before the rename.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return errno;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Drops a new file that never got its name.
void Discard(RecordFile& f) {
  f.unnamed.clear();
  if (!f.temporary.empty()) unlink(f.temporary.c_str());
  f.temporary.clear();
}

// Opens the file under its new name in place of the descriptor of its old one.
int Reopen(RecordFile& f, const std::string& name) {
  const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno;
  close(f.fd);
  f.fd = fd;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    f.device = st.st_dev;
    f.inode = st.st_ino;
  }
  return 0;
}

// Gives a new file its name in the directory, once its content is on the disk.
// Without replacing, it fails with 5 when the name was taken meanwhile.
bool Publish(RecordFile& f, FileStep step) {
  if (f.unnamed.empty()) return true;
  const std::string name = std::move(f.unnamed);
  f.unnamed.clear();
  fsync(f.fd);
  int err = 0;
  if (!f.temporary.empty()) {
    if (f.replaceStale)
      err = rename(f.temporary.c_str(), name.c_str()) == 0 ? 0 : errno;
    else
      err = MoveWithoutReplacing(f.temporary, name);
    if (err != 0) unlink(f.temporary.c_str());
    f.temporary.clear();
    // File systems that keep open files by name (FUSE ones among them) would send
    // later writes to the old name: go on through the new one.
    if (err == 0) err = Reopen(f, name);
  } else {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        linkat(f.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0)
      err = errno;
  }
  if (err != 0) {
    FailErrno(step, err, name);
    return false;
  }
  SyncDirectoryOf(name);
  return true;
}

// Closes without the error rules of CloseRecords: used when a file is reopened.
// A new file that never got its name is dropped.
void Release(RecordFile& f) {
  Discard(f);
  if (!f.IsOpen()) return;
  if (f.written) fsync(f.fd);
  close(f.fd);
  f.fd = -1;
  f.written = false;
}

void Adopt(RecordFile& f, int fd, std::uint16_t recordSize) {
  f.fd = fd;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.position = 0;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    f.device = st.st_dev;
    f.inode = st.st_ino;
  }
}

// Fails a creation that found `path` taken: with the system's reason where the
// entry is a file that cannot be opened (read-only, no descriptors left), else
// with 5 and why the entry is not taken.
void RefuseExisting(const RecordFile& f, const std::string& path, const struct stat& entry) {
  struct stat target;
  const bool reaches = stat(path.c_str(), &target) == 0;
  if (S_ISLNK(entry.st_mode) && !reaches) {
    Fail(FileStep::kCreate, 5, f.name,
         "it is a symbolic link to a missing file; nothing is created through it");
    return;
  }
  if (reaches && S_ISDIR(target.st_mode)) {
    Fail(FileStep::kCreate, 5, f.name, "it is a directory");
    return;
  }
  if (!reaches || !S_ISREG(target.st_mode)) {
    Fail(FileStep::kCreate, 5, f.name, "it is not a regular file");
    return;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    FailErrno(FileStep::kCreate, errno, f.name);
    return;
  }
  close(fd);
  Fail(FileStep::kCreate, 5, f.name, "it exists; an existing file is never cut");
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

std::vector<std::string> CaseTwins(std::string_view name) {
  std::vector<std::string> twins;
  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* dir = opendir(DirectoryOf(path).c_str());
  if (dir == nullptr) return twins;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (SameIgnoringCase(candidate, base)) twins.emplace_back(candidate);
  }
  closedir(dir);
  std::sort(twins.begin(), twins.end());
  if (slash != std::string::npos)
    for (std::string& twin : twins) twin = path.substr(0, slash + 1) + twin;
  return twins;
}

std::string ResolveName(std::string_view name) {
  if (name.empty()) return {};
  std::vector<std::string> twins = CaseTwins(name);
  if (twins.size() > 1) return {};
  return twins.empty() ? std::string(name) : std::move(twins.front());
}

void RefuseCaseTwins(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const std::vector<std::string> twins = CaseTwins(name);
    if (twins.size() > 1) {
      Fail(FileStep::kResolve, 5, name, TwinsText(twins));
      return;
    }
  }
}

void BindName(RecordFile& f, std::string_view name) {
  f.name.assign(name.substr(0, 79));
}

void OpenRecords(RecordFile& f, std::uint16_t recordSize) {
  Release(f);
  if (Injected(FileStep::kOpen, f.name)) return;
  std::string path;
  if (!ResolveFor(f.name, FileStep::kOpen, path)) return;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    FailErrno(FileStep::kOpen, errno, f.name);
    return;
  }
  // Only a regular file holds records: a link to a device or a pipe is refused,
  // so that a save never writes to a disk or a terminal.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Fail(FileStep::kOpen, 5, f.name, "it is not a regular file");
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Adopt(f, fd, recordSize);
  f.written = false;
}

void CreateRecords(RecordFile& f, std::uint16_t recordSize, ExistingEntry existing) {
  Release(f);
  if (Injected(FileStep::kCreate, f.name)) return;
  std::string path;
  if (!ResolveFor(f.name, FileStep::kCreate, path)) return;
  struct stat entry;
  if (lstat(path.c_str(), &entry) == 0) {
    if (existing == ExistingEntry::kRefuse) {
      RefuseExisting(f, path, entry);
      return;
    }
    if (S_ISDIR(entry.st_mode)) {
      Fail(FileStep::kCreate, 5, f.name, "it is a directory");
      return;
    }
  } else if (errno != ENOENT) {
    FailErrno(FileStep::kCreate, errno, f.name);
    return;
  } else {
    path = f.name;  // a new file gets the name as written
  }

  // An unnamed file where the file system has them; a temporary name where it has
  // not, or where the new file is to replace an entry (a rename does that at once).
  RemoveStaleTemporaries(path);
  int fd = -1;
  if (existing == ExistingEntry::kRefuse && !UnnamedFilesDisabled())
    fd = open(DirectoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    f.temporary = TemporaryName(path);
    fd = open(f.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
              0666);
    if (fd < 0) {
      const int err = errno;
      f.temporary.clear();
      FailErrno(FileStep::kCreate, err, f.name);
      return;
    }
  }
  f.unnamed = path;
  f.replaceStale = existing == ExistingEntry::kReplace;
  Adopt(f, fd, recordSize);
  f.written = true;
}

void SeekRecord(RecordFile& f, std::int32_t record) {
  if (Injected(FileStep::kSeek, f.name) || !RequireOpen(f, FileStep::kSeek)) return;
  if (record < 0) {
    Fail(FileStep::kSeek, 162, f.name, "Invalid argument");
    return;
  }
  f.position = static_cast<std::int64_t>(record) * f.recordSize;
}

void ReadRecord(RecordFile& f, std::span<std::uint8_t> buffer) {
  if (Injected(FileStep::kRead, f.name) || !RequireOpen(f, FileStep::kRead)) return;
  const std::size_t want = std::min<std::size_t>(buffer.size(), f.recordSize);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        pread(f.fd, buffer.data() + got, want - got, f.position + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailErrno(FileStep::kRead, errno, f.name);
      return;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < f.recordSize) {
    Fail(FileStep::kRead, 100, f.name,
         "the file is shorter than one record of " + std::to_string(f.recordSize) + " bytes");
    return;
  }
  f.position += f.recordSize;
}

void WriteRecord(RecordFile& f, std::span<const std::uint8_t> buffer) {
  if (Injected(FileStep::kWrite, f.name) || !RequireOpen(f, FileStep::kWrite)) {
    Discard(f);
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
      FailErrno(FileStep::kWrite, errno, f.name);
      Discard(f);
      return;
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (put < f.recordSize) {
    Fail(FileStep::kWrite, 101, f.name);
    Discard(f);  // a new file whose first record failed never appears
    return;
  }
  f.position += f.recordSize;
  Publish(f, FileStep::kWrite);
}

void CloseRecords(RecordFile& f) {
  const bool injected = Injected(FileStep::kClose, f.name);
  if (!injected && !RequireOpen(f, FileStep::kClose)) return;
  if (injected) Discard(f);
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
    FailErrno(FileStep::kClose, errno, f.name);
    close(fd);
    return;
  }
  if (close(fd) != 0 && errno != EINTR) FailErrno(FileStep::kClose, errno, f.name);
}

std::int32_t CountRecords(RecordFile& f) {
  if (Injected(FileStep::kCount, f.name) || !RequireOpen(f, FileStep::kCount)) return 0;
  struct stat st;
  if (fstat(f.fd, &st) != 0) {
    FailErrno(FileStep::kCount, errno, f.name);
    return 0;
  }
  const std::int64_t count = st.st_size / f.recordSize;
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

void KeepOwnership(const RecordFile& to, const RecordFile& from) {
  struct stat st;
  if (!to.IsOpen() || !from.IsOpen() || fstat(from.fd, &st) != 0) return;
  if (fchown(to.fd, st.st_uid, st.st_gid) != 0 &&
      fchown(to.fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither owner nor group may be set (another user's file): the mode still is.
  }
  fchmod(to.fd, st.st_mode & 0777);  // after chown, which may clear bits
}

void ReplaceFile(RecordFile& f, std::string_view newName) {
  const std::string what = f.name + " to " + std::string(newName);
  if (Injected(FileStep::kRename, what)) return;
  std::string from;
  std::string existing;
  if (!ResolveFor(f.name, FileStep::kRename, from) ||
      !ResolveFor(newName, FileStep::kRename, existing))
    return;
  // Only the file this program wrote is renamed, never whatever took its name since.
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    FailErrno(FileStep::kRename, errno, what);
    return;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != f.device || st.st_ino != f.inode) {
    Fail(FileStep::kRename, 5, what, f.name + " is no longer the file this program wrote");
    return;
  }
  const std::string to(newName);
  if (rename(from.c_str(), existing.c_str()) != 0) {
    FailErrno(FileStep::kRename, errno, what);
    return;
  }
  // The old file was found under another letter case: give the new one the name as written.
  if (existing != to &&
      renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    FailErrno(FileStep::kRename, errno, what);
    SyncDirectoryOf(to);
    return;
  }
  SyncDirectoryOf(to);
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
