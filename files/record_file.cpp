// Record files on POSIX: each step maps onto one or two system calls and sets the pending error.
#include "files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/entries.h"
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
  f.writes.clear();
}

void Adopt(RecordFile& f, int fd, std::uint16_t recordSize, const std::string& location) {
  f.fd = fd;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.position = 0;
  f.location = location;
  f.linked = false;
  f.writes.clear();
  struct stat st;
  if (System().FStat(fd, &st) == 0) {
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.openedSize = st.st_size;
  }
}

// Fails a step with what an examination found, in the system's words or ours.
void FailEntry(FileStep step, const EntryProblem& problem, std::string_view name) {
  if (problem.reason.empty())
    FailStepWithErrno(step, problem.err, name);
  else
    FailStep(step, ErrorNumberFromErrno(problem.err, step), name, problem.reason);
}

// Fails a creation that found `path` taken: with the system's reason where the
// entry is a file that cannot be opened for writing (another user's, read-only, no
// descriptors left), else with 5 and why the entry is not taken.
void RefuseExisting(const RecordFile& f, const std::string& path) {
  Entry entry;
  const EntryProblem problem = Examine(path, entry);
  if (problem.err == ENOENT) {
    FailStep(FileStep::kCreate, 5, f.name,
             "it is a symbolic link to a missing file; nothing is created through it");
    return;
  }
  if (problem.err != 0) {
    if (problem.reason.empty())
      FailStepWithErrno(FileStep::kCreate, problem.err, f.name);
    else
      FailStep(FileStep::kCreate, 5, f.name, problem.reason);
    return;
  }
  const int fd = OpenEntry(entry, O_RDWR);
  if (fd < 0) {
    const int err = errno;
    FailStepAs(FileStep::kCreate, ErrorNumberFromErrno(err, FileStep::kCreate), f.name,
               "cannot open", "for writing", std::strerror(err));
    return;
  }
  System().Close(fd);
  FailStep(FileStep::kCreate, 5, f.name, "it exists; an existing file is never cut");
}

// Whether what was written stands in the file that `check` has open.
bool Kept(int check, const std::vector<RecordFile::Written>& writes, int& err) {
  std::vector<std::uint8_t> read;
  for (const RecordFile::Written& w : writes) {
    read.assign(w.bytes.size(), 0);
    std::size_t got = 0;
    while (got < read.size()) {
      const ssize_t n = System().PRead(check, read.data() + got, read.size() - got,
                                       static_cast<off_t>(w.at + static_cast<std::int64_t>(got)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        return false;
      }
      if (n == 0) return false;
      got += static_cast<std::size_t>(n);
    }
    if (read != w.bytes) return false;
  }
  return true;
}

// Writes every record again through a new descriptor of the file `check` has open, flushed.
bool WriteAgain(int check, const std::vector<RecordFile::Written>& writes) {
  const int fd = System().Reopen(check, O_WRONLY);
  if (fd < 0) return false;
  bool ok = true;
  for (const RecordFile::Written& w : writes) {
    std::size_t put = 0;
    while (ok && put < w.bytes.size()) {
      const ssize_t n = System().PWrite(fd, w.bytes.data() + put, w.bytes.size() - put,
                                        static_cast<off_t>(w.at + static_cast<std::int64_t>(put)));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) put += static_cast<std::size_t>(n);
    }
  }
  if (System().FSync(fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (System().Close(fd) != 0 && errno != EINTR) ok = false;
  return ok;
}

// The read-back of a written file that is already flushed and closed, through the
// descriptor `check` opened before the close (-1 with `checkErr` when none could be).
void ReadBack(const RecordFile& f, int check, int checkErr) {
  const SeamedStep seam(FileStep::kReadBack, f.name);
  const auto done = [&] {
    if (check >= 0) System().Close(check);
  };
  if (seam.Failed()) return done();
  if (check < 0) {
    FailStepWithErrno(FileStep::kReadBack, checkErr, f.name);
    return;
  }
  int err = 0;
  if (Kept(check, f.writes, err)) return done();
  if (err != 0) {
    FailStepWithErrno(FileStep::kReadBack, err, f.name);
    return done();
  }
  // A driver that dropped the write may take it through a descriptor of its own.
  if (WriteAgain(check, f.writes)) {
    const int again = System().Reopen(check, O_RDONLY);
    const bool kept = again >= 0 && Kept(again, f.writes, err);
    if (again >= 0) System().Close(again);
    if (kept) return done();
  }
  FailStep(FileStep::kReadBack, 160, f.name,
           "the disk did not keep the record: it reads back different from what was written, "
           "also after a second write");
  done();
}

// Keeps what was written at the position for the read-back; a record written
// again over the same place replaces what it held.
void RecordWrite(RecordFile& f, std::span<const std::uint8_t> bytes) {
  for (RecordFile::Written& w : f.writes) {
    if (w.at != f.position) continue;
    w.bytes.assign(bytes.begin(), bytes.end());
    return;
  }
  f.writes.push_back({f.position, {bytes.begin(), bytes.end()}});
}

}  // namespace

void BindName(RecordFile& f, std::string_view name) {
  f.name.assign(name.substr(0, 79));
}

void BindBeside(RecordFile& f, const RecordFile& opened, std::string_view name) {
  const std::string directory = DirectoryOf(opened.location);
  if (directory == ".") {
    BindName(f, name);
    return;
  }
  f.name = (directory == "/" ? "" : directory) + "/" + std::string(name);
}

StepDone OpenRecords(RecordFile& f, std::uint16_t recordSize, Access access) {
  Release(f);
  const SeamedStep seam(FileStep::kOpen, f.name);
  if (seam.Failed()) return {};
  std::string path;
  if (!ResolveForStep(f.name, FileStep::kOpen, path)) return {};
  // The entry is examined before it is opened, and only a regular file is opened:
  // opening a device can act on it (a modem hangs up, a tape rewinds).
  Entry entry;
  if (const EntryProblem problem = Examine(path, entry); problem.err != 0) {
    FailEntry(FileStep::kOpen, problem, f.name);
    return {};
  }
  const int fd = OpenEntry(entry, access == Access::kReadOnly ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    FailStepWithErrno(FileStep::kOpen, errno, f.name);
    return {};
  }
  Adopt(f, fd, recordSize, entry.path);
  f.linked = entry.links > 0;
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
      RefuseExisting(f, path);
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
  const NewFile kind = existing == ExistingEntry::kRefuse && !UnnamedFilesDisabled()
                           ? NewFile::kUnnamedWherePossible
                           : NewFile::kTemporaryName;
  const int fd = OpenUnpublished(f, path, kind, recordSize == 0 ? 1 : recordSize);
  if (fd < 0) {
    FailStepWithErrno(FileStep::kCreate, errno, f.name);
    return {};
  }
  f.unnamed = path;
  f.replaceStale = existing == ExistingEntry::kReplace;
  Adopt(f, fd, recordSize, path);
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
  RecordWrite(f, buffer.first(want));
  f.position += f.recordSize;
  Publish(f, FileStep::kWrite);
  return {};
}

StepDone CloseRecords(RecordFile& f) {
  int check = -1;  // a new descriptor of the written file, for the read-back
  int checkErr = 0;
  {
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
      f.writes.clear();
      return {};
    }
    // A written file reaches the disk before it counts as closed. Devices and
    // file systems that cannot flush (EINVAL) have nothing to lose.
    if (written && System().FSync(fd) != 0 && errno != EINVAL && errno != EROFS) {
      FailStepWithErrno(FileStep::kClose, errno, f.name);
      System().Close(fd);
      f.writes.clear();
      return {};
    }
    if (written && !f.writes.empty()) {
      check = System().Reopen(fd, O_RDONLY);
      checkErr = errno;
    }
    if (System().Close(fd) != 0 && errno != EINTR) {
      FailStepWithErrno(FileStep::kClose, errno, f.name);
      if (check >= 0) System().Close(check);
      f.writes.clear();
      return {};
    }
    if (!written || f.writes.empty()) return {};
  }
  ReadBack(f, check, checkErr);
  f.writes.clear();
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
  if (System().FChown(to.fd, st.st_uid, st.st_gid) != 0 &&
      System().FChown(to.fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither owner nor group may be set (another user's file): the mode still is.
  }
  System().FChmod(to.fd, st.st_mode & 0777);  // after chown, which may clear bits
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
  // The old file was found under another letter case: give the new one the name as
  // written. Where the file system folds letter case the two names are one entry,
  // which a rename that must not replace refuses: a plain rename then changes the
  // spelling, and where not even that is possible the entry keeps the old one.
  if (existing != to &&
      System().RenameAt2(AT_FDCWD, existing.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err != EEXIST || CaseTwins(to) != std::vector<std::string>{existing}) {
      FailStepWithErrno(FileStep::kRename, err, what);
      SyncDirectoryOf(to);
      return {};
    }
    if (System().Rename(existing.c_str(), to.c_str()) != 0) {
      // The record is in place under the old spelling: the conversion is complete.
    }
  }
  SyncDirectoryOf(to);
  BindName(f, newName);
  return {};
}

namespace {

// Where f's name leads now: 0 to the file f opened, else the errno of what it finds
// there (ENOENT: nothing; ESTALE: another file).
int WhereNameLeads(const RecordFile& f) {
  Entry entry;
  const EntryProblem problem = Examine(ResolveName(f.name), entry);
  if (problem.err != 0) return problem.err;
  return entry.st.st_dev == f.device && entry.st.st_ino == f.inode ? 0 : ESTALE;
}

}  // namespace

StepDone RefuseReplaced(const RecordFile& f) {
  const SeamedStep seam(FileStep::kSameFile, f.name);
  if (seam.Failed()) return {};
  std::string path;
  if (!ResolveForStep(f.name, FileStep::kSameFile, path)) return {};
  const int leads = WhereNameLeads(f);
  if (leads == 0) return {};
  const std::string program = program_invocation_short_name;
  FailStep(FileStep::kSameFile, 5, f.name,
           std::string(leads == ENOENT ? "it was removed" : "it was replaced") +
               " by another program while " + program + " ran; nothing was saved");
  return {};
}

bool NamesOpenedFile(const RecordFile& f) {
  return WhereNameLeads(f) == 0;
}

RecordFile::~RecordFile() {
  if (IsOpen()) System().Close(fd);
}

RecordFile::RecordFile(RecordFile&& other) noexcept {
  *this = std::move(other);
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this == &other) return *this;
  if (IsOpen()) System().Close(fd);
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
  openedSize = other.openedSize;
  location = std::move(other.location);
  linked = other.linked;
  writes = std::move(other.writes);
  other.writes.clear();
  return *this;
}

}  // namespace brind
