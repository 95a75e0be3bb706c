// Record files on POSIX: each step maps onto one or two system calls and sets the pending error.
#include "files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/fault_seam.h"
#include "files/names.h"
#include "files/publish.h"
#include "files/system_calls.h"

namespace brind {
namespace {

// The fault seam's part of a step, from its start to its end: a fault that no
// system call of the step can give fails it at once (Failed: the step touches
// nothing), one whose call the step never made fails it at its end.
class SeamedStep {
 public:
  SeamedStep(FileStep step, std::string_view name)
      : step_(step), name_(name), atOnce_(BeginFileStep(step)) {
    if (atOnce_ != 0) FailStep(step, atOnce_, name);
  }
  ~SeamedStep() {
    if (const int number = EndFileStep(); number != 0) FailStep(step_, number, name_);
  }
  SeamedStep(const SeamedStep&) = delete;
  SeamedStep& operator=(const SeamedStep&) = delete;
  bool Failed() const { return atOnce_ != 0; }

 private:
  FileStep step_;
  std::string_view name_;
  int atOnce_;  // the number the step fails with at once; 0: none
};

bool RequireOpen(const RecordFile& f, FileStep step) {
  if (f.IsOpen()) return true;
  FailStep(step, 103, f.name);
  return false;
}

// Closes without the error rules of CloseRecords: used when a file is reopened.
// A new file that never got its name is dropped.
void Release(RecordFile& f) {
  Discard(f);
  if (!f.IsOpen()) return;
  if (f.written) System().FSync(f.fd);
  System().Close(f.fd);
  f.fd = -1;
  f.written = false;
}

void Adopt(RecordFile& f, int fd, std::uint16_t recordSize) {
  f.fd = fd;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.position = 0;
  struct stat st;
  if (System().FStat(fd, &st) == 0) {
    f.device = st.st_dev;
    f.inode = st.st_ino;
  }
}

// Fails a creation that found `path` taken: with the system's reason where the
// entry is a file that cannot be opened (read-only, no descriptors left), else
// with 5 and why the entry is not taken.
void RefuseExisting(const RecordFile& f, const std::string& path, const struct stat& entry) {
  struct stat target;
  const bool reaches = System().Stat(path.c_str(), &target) == 0;
  if (S_ISLNK(entry.st_mode) && !reaches) {
    FailStep(FileStep::kCreate, 5, f.name,
             "it is a symbolic link to a missing file; nothing is created through it");
    return;
  }
  if (reaches && S_ISDIR(target.st_mode)) {
    FailStep(FileStep::kCreate, 5, f.name, "it is a directory");
    return;
  }
  if (!reaches || !S_ISREG(target.st_mode)) {
    FailStep(FileStep::kCreate, 5, f.name, "it is not a regular file");
    return;
  }
  const int fd = System().Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    FailStepWithErrno(FileStep::kCreate, errno, f.name);
    return;
  }
  System().Close(fd);
  FailStep(FileStep::kCreate, 5, f.name, "it exists; an existing file is never cut");
}

}  // namespace

void BindName(RecordFile& f, std::string_view name) {
  f.name.assign(name.substr(0, 79));
}

StepDone OpenRecords(RecordFile& f, std::uint16_t recordSize, Access access) {
  Release(f);
  const SeamedStep seam(FileStep::kOpen, f.name);
  if (seam.Failed()) return {};
  std::string path;
  if (!ResolveForStep(f.name, FileStep::kOpen, path)) return {};
  const int mode = access == Access::kReadOnly ? O_RDONLY : O_RDWR;
  const int fd = System().Open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    FailStepWithErrno(FileStep::kOpen, errno, f.name);
    return {};
  }
  // Only a regular file holds records: a link to a device or a pipe is refused,
  // so that a save never writes to a disk or a terminal.
  struct stat st;
  if (System().FStat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    System().Close(fd);
    FailStep(FileStep::kOpen, 5, f.name,
             S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "it is not a regular file");
    return {};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Adopt(f, fd, recordSize);
  f.written = false;
  return {};
}

StepDone CreateRecords(RecordFile& f, std::uint16_t recordSize, ExistingEntry existing) {
  Release(f);
  const SeamedStep seam(FileStep::kCreate, f.name);
  if (seam.Failed()) return {};
  std::string path;
  if (!ResolveForStep(f.name, FileStep::kCreate, path)) return {};
  struct stat entry;
  if (System().LStat(path.c_str(), &entry) == 0) {
    if (existing == ExistingEntry::kRefuse) {
      RefuseExisting(f, path, entry);
      return {};
    }
    if (S_ISDIR(entry.st_mode)) {
      FailStep(FileStep::kCreate, 5, f.name, "it is a directory");
      return {};
    }
  } else if (errno != ENOENT) {
    FailStepWithErrno(FileStep::kCreate, errno, f.name);
    return {};
  } else {
    path = f.name;  // a new file gets the name as written
  }

  // An unnamed file where the file system has them; a temporary name where it has
  // not, or where the new file is to replace an entry (a rename does that at once).
  const int fd =
      OpenUnpublished(f, path, existing == ExistingEntry::kRefuse && !UnnamedFilesDisabled());
  if (fd < 0) {
    FailStepWithErrno(FileStep::kCreate, errno, f.name);
    return {};
  }
  f.unnamed = path;
  f.replaceStale = existing == ExistingEntry::kReplace;
  Adopt(f, fd, recordSize);
  f.written = true;
  return {};
}

StepDone SeekRecord(RecordFile& f, std::int32_t record) {
  const SeamedStep seam(FileStep::kSeek, f.name);
  if (seam.Failed() || !RequireOpen(f, FileStep::kSeek)) return {};
  if (record < 0) {
    FailStep(FileStep::kSeek, 162, f.name, "Invalid argument");
    return {};
  }
  f.position = static_cast<std::int64_t>(record) * f.recordSize;
  return {};
}

StepDone ReadRecord(RecordFile& f, std::span<std::uint8_t> buffer) {
  const SeamedStep seam(FileStep::kRead, f.name);
  if (seam.Failed() || !RequireOpen(f, FileStep::kRead)) return {};
  const std::size_t want = std::min<std::size_t>(buffer.size(), f.recordSize);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        System().PRead(f.fd, buffer.data() + got, want - got, f.position + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailStepWithErrno(FileStep::kRead, errno, f.name);
      return {};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < f.recordSize) {
    FailStep(FileStep::kRead, 100, f.name,
             "the file is shorter than one record of " + std::to_string(f.recordSize) + " bytes");
    return {};
  }
  f.position += f.recordSize;
  return {};
}

StepDone WriteRecord(RecordFile& f, std::span<const std::uint8_t> buffer) {
  const SeamedStep seam(FileStep::kWrite, f.name);
  if (seam.Failed() || !RequireOpen(f, FileStep::kWrite)) {
    Discard(f);
    return {};
  }
  const std::size_t want = std::min<std::size_t>(buffer.size(), f.recordSize);
  std::size_t put = 0;
  f.written = true;
  while (put < want) {
    const ssize_t n = System().PWrite(f.fd, buffer.data() + put, want - put,
                                      f.position + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailStepWithErrno(FileStep::kWrite, errno, f.name);
      Discard(f);
      return {};
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (put < f.recordSize) {
    FailStep(FileStep::kWrite, 101, f.name);
    Discard(f);  // a new file whose first record failed never appears
    return {};
  }
  f.position += f.recordSize;
  Publish(f, FileStep::kWrite);
  return {};
}

StepDone CloseRecords(RecordFile& f) {
  const SeamedStep seam(FileStep::kClose, f.name);
  const bool injected = seam.Failed();
  if (!injected && !RequireOpen(f, FileStep::kClose)) return {};
  if (injected) Discard(f);
  const bool published = Publish(f, FileStep::kClose);
  const int fd = f.fd;
  const bool written = f.written;
  f.fd = -1;
  f.written = false;
  if (fd < 0) return {};
  if (injected || !published) {
    System().Close(fd);
    return {};
  }
  // A written file reaches the disk before it counts as closed. Devices and
  // file systems that cannot flush (EINVAL) have nothing to lose.
  if (written && System().FSync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    FailStepWithErrno(FileStep::kClose, errno, f.name);
    System().Close(fd);
    return {};
  }
  if (System().Close(fd) != 0 && errno != EINTR) FailStepWithErrno(FileStep::kClose, errno, f.name);
  return {};
}

StepResult<std::int32_t> CountRecords(RecordFile& f) {
  const SeamedStep seam(FileStep::kCount, f.name);
  if (seam.Failed() || !RequireOpen(f, FileStep::kCount)) return {0};
  struct stat st;
  if (System().FStat(f.fd, &st) != 0) {
    FailStepWithErrno(FileStep::kCount, errno, f.name);
    return {0};
  }
  const std::int64_t count = st.st_size / f.recordSize;
  return {count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count)};
}

void KeepOwnership(const RecordFile& to, const RecordFile& from) {
  struct stat st;
  if (!to.IsOpen() || !from.IsOpen() || System().FStat(from.fd, &st) != 0) return;
  if (fchown(to.fd, st.st_uid, st.st_gid) != 0 &&
      fchown(to.fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither owner nor group may be set (another user's file): the mode still is.
  }
  fchmod(to.fd, st.st_mode & 0777);  // after chown, which may clear bits
}

StepDone ReplaceFile(RecordFile& f, std::string_view newName) {
  const std::string what = f.name + " to " + std::string(newName);
  const SeamedStep seam(FileStep::kRename, what);
  if (seam.Failed()) return {};
  std::string from;
  std::string existing;
  if (!ResolveForStep(f.name, FileStep::kRename, from) ||
      !ResolveForStep(newName, FileStep::kRename, existing))
    return {};
  // Only the file this program wrote is renamed, never whatever took its name since.
  struct stat st;
  if (System().LStat(from.c_str(), &st) != 0) {
    FailStepWithErrno(FileStep::kRename, errno, what);
    return {};
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != f.device || st.st_ino != f.inode) {
    FailStep(FileStep::kRename, 5, what, f.name + " is no longer the file this program wrote");
    return {};
  }
  const std::string to(newName);
  if (System().Rename(from.c_str(), existing.c_str()) != 0) {
    FailStepWithErrno(FileStep::kRename, errno, what);
    return {};
  }
  // The old file was found under another letter case: give the new one the name as written.
  if (existing != to &&
      System().RenameAt2(AT_FDCWD, existing.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    FailStepWithErrno(FileStep::kRename, errno, what);
    SyncDirectoryOf(to);
    return {};
  }
  SyncDirectoryOf(to);
  BindName(f, newName);
  return {};
}

RecordFile::~RecordFile() {
  if (IsOpen()) close(fd);
}

RecordFile::RecordFile(RecordFile&& other) noexcept {
  *this = std::move(other);
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this == &other) return *this;
  if (IsOpen()) close(fd);
  name = std::move(other.name);
  recordSize = other.recordSize;
  fd = std::exchange(other.fd, -1);
  position = other.position;
  written = std::exchange(other.written, false);
  unnamed = std::move(other.unnamed);
  other.unnamed.clear();
  temporary = std::move(other.temporary);
  other.temporary.clear();
  replaceStale = other.replaceStale;
  device = other.device;
  inode = other.inode;
  return *this;
}

}  // namespace brind
