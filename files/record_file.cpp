// Record files on POSIX: each step maps onto one or two system calls and sets the pending error.
#include "files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

// Where f's bound name is resolved from, and the name to resolve there.
Start StartOf(const RecordFile& f) {
  if (f.startFd < 0) return {};
  return {f.startFd, DirectoryOf(f.name)};
}
const std::string& BoundName(const RecordFile& f) {
  return f.startFd < 0 ? f.name : f.startName;
}

void CloseHeld(int& fd) {
  if (fd >= 0) System().Close(fd);
  fd = -1;
}

// Drops the new file of a save by replacement that never replaced the old one.
void DropReplacement(RecordFile& f) {
  CloseHeld(f.replacementFd);
  RemoveTemporary(f.dirFd, f.replacementName);
}

// Closes without the error rules of CloseRecords: used when a file is reopened.
// A new file that never got its name is dropped.
void Release(RecordFile& f) {
  Discard(f);
  DropReplacement(f);
  if (f.IsOpen()) {
    if (f.written) System().FSync(f.fd);
    System().Close(f.fd);
    f.fd = -1;
  }
  CloseHeld(f.dirFd);
  f.entry.clear();
  f.written = false;
  f.existing = false;
  f.saveDecided = false;
  f.writes.clear();
}

void Adopt(RecordFile& f, int fd, std::uint16_t recordSize, Entry& entry) {
  f.fd = fd;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.position = 0;
  f.location = entry.path;
  f.linked = false;
  f.writes.clear();
  f.dirFd = entry.TakeDirectory();
  f.entry = entry.base;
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
void RefuseExisting(const RecordFile& f, const Start& start, const std::string& path) {
  Entry entry;
  const EntryProblem problem = Examine(start, path, entry);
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

// A file written and read back: its descriptor for the read-back, and where to open
// it anew by name where there is no /proc.
struct Target {
  int dirFd;
  std::string base;
  struct stat st;
};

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
bool WriteAgain(int check, const Target& target, const std::vector<RecordFile::Written>& writes) {
  const int fd = ReopenFile(check, target.dirFd, target.base, target.st, O_WRONLY);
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
// descriptor `check` opened for it (-1 with `checkErr` when none could be). Whether
// the record stands in the file.
bool ReadBack(const RecordFile& f, int check, int checkErr, const Target& target) {
  const SeamedStep seam(FileStep::kReadBack, f.name);
  const auto done = [&](bool kept) {
    if (check >= 0) System().Close(check);
    return kept;
  };
  if (seam.Failed()) return done(false);
  if (check < 0) {
    FailStepWithErrno(FileStep::kReadBack, checkErr, f.name);
    return false;
  }
  int err = 0;
  if (Kept(check, f.writes, err)) return done(true);
  if (err != 0) {
    FailStepWithErrno(FileStep::kReadBack, err, f.name);
    return done(false);
  }
  // A driver that dropped the write may take it through a descriptor of its own.
  if (WriteAgain(check, target, f.writes)) {
    const int again = ReopenFile(check, target.dirFd, target.base, target.st, O_RDONLY);
    const bool kept = again >= 0 && Kept(again, f.writes, err);
    if (again >= 0) System().Close(again);
    if (kept) return done(true);
  }
  FailStep(FileStep::kReadBack, 160, f.name,
           "the disk did not keep the record: it reads back different from what was written, "
           "also after a second write");
  return done(false);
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

// statfs's f_type of a file system in user space.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

// The most of an old file that a save copies into its replacement; a longer file (a
// sparse one, say) is saved in place.
constexpr off_t kMostCopied = 64 * 1024;

// Whether `bytes` more at `at` stay within the process's file-size limit.
bool WithinFileSizeLimit(std::int64_t end) {
  struct rlimit limit;
  if (System().GetRLimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return end <= static_cast<std::int64_t>(limit.rlim_cur);
}

// Copies the whole of `from` (`size` bytes) into `to`; false on any failure.
bool CopyContent(int from, int to, off_t size) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        System().PRead(from, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n =
        System().PWrite(to, bytes.data() + put, bytes.size() - put, static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<std::size_t>(n);
  }
  return true;
}

// Chooses how an existing file is saved, at its first write: by a complete new file
// that replaces it, where that new file can keep all the old one had; else in place.
void ChooseSave(RecordFile& f, std::int64_t recordEnd) {
  f.saveDecided = true;
  struct stat st;
  if (System().FStat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_size > kMostCopied ||
      !WithinFileSizeLimit(std::max<std::int64_t>(st.st_size, recordEnd)))
    return;
  // File systems in user space (FAT through fusefat among them) are saved in place: their
  // drivers keep files by name, and fusefat spins for good on a file renamed over while
  // another program has it open.
  struct statfs fs;
  if (System().FStatFs(f.fd, &fs) != 0 || fs.f_type == kFuseMagic) return;
  // A copy that a killed save left behind goes first: it is no more than a copy.
  RemoveStaleTemporaries(f.dirFd, f.entry, kMostCopied, true);
  std::string temporary = TemporaryName(f.entry);
  const int fd =
      System().OpenAt(f.dirFd, temporary.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return;  // a directory this program may not write: in place
  if (!RememberTemporary(f.dirFd, temporary)) {
    System().Close(fd);
    return;
  }
  f.replacementFd = fd;
  f.replacementName = temporary;
  if (!CopyContent(f.fd, fd, st.st_size) || !KeepAttributes(fd, f.fd)) DropReplacement(f);
}

// Puts the old bytes back over the first `count` bytes of a write in place that failed.
void PutBack(const RecordFile& f, const std::vector<std::uint8_t>& old, std::size_t count) {
  std::size_t put = 0;
  while (put < count) {
    const ssize_t n =
        System().PWrite(f.fd, old.data() + put, count - put, f.position + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    put += static_cast<std::size_t>(n);
  }
  System().FSync(f.fd);
}

// The bytes a write in place covers, read before it, so that they can be put back.
std::vector<std::uint8_t> BytesUnder(const RecordFile& f, std::size_t count) {
  std::vector<std::uint8_t> old(count, 0);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n =
        System().PRead(f.fd, old.data() + got, count - got, f.position + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  old.resize(got);
  return old;
}

// The new file of a save by replacement takes the old one's name, once it is on the
// disk and read back, and only while the name still leads to the old file.
void PutReplacementInPlace(RecordFile& f) {
  struct stat st;
  if (System().FStatAt(f.dirFd, f.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      st.st_dev != f.device || st.st_ino != f.inode) {
    const std::string program = program_invocation_short_name;
    FailStep(FileStep::kClose, 5, f.name,
             "it was replaced by another program while " + program + " ran; nothing was saved");
    DropReplacement(f);
    return;
  }
  struct stat replacement;
  const bool known =
      System().FStatAt(f.dirFd, f.replacementName.c_str(), &replacement, AT_SYMLINK_NOFOLLOW) == 0;
  if (System().RenameAt2(f.dirFd, f.replacementName.c_str(), f.dirFd, f.entry.c_str(), 0) != 0) {
    FailStepWithErrno(FileStep::kClose, errno, f.name);
    DropReplacement(f);
    return;
  }
  // Renamed: no longer a temporary to remove on the way out.
  ForgetTemporary(f.dirFd, f.replacementName);
  f.replacementName.clear();
  SyncDirectory(f.dirFd);
  if (known) {
    f.device = replacement.st_dev;
    f.inode = replacement.st_ino;
  }
}

}  // namespace

void BindName(RecordFile& f, std::string_view name) {
  f.name.assign(name.substr(0, 79));
  CloseHeld(f.startFd);
  f.startName.clear();
}

void BindBeside(RecordFile& f, const RecordFile& opened, std::string_view name) {
  const std::string directory = DirectoryOf(opened.location);
  BindName(f, name);
  if (opened.dirFd < 0) return;
  f.startFd = System().Fcntl(opened.dirFd, F_DUPFD_CLOEXEC, 3);
  f.startName.assign(name);
  if (directory != ".") f.name = (directory == "/" ? "" : directory) + "/" + std::string(name);
}

StepDone OpenRecords(RecordFile& f, std::uint16_t recordSize, Access access) {
  Release(f);
  const SeamedStep seam(FileStep::kOpen, f.name);
  if (seam.Failed()) return {};
  const Start start = StartOf(f);
  std::string path;
  if (!ResolveForStep(start, BoundName(f), FileStep::kOpen, path, f.name)) return {};
  // The entry is examined before it is opened, and only a regular file is opened:
  // opening a device can act on it (a modem hangs up, a tape rewinds).
  Entry entry;
  if (const EntryProblem problem = Examine(start, path, entry); problem.err != 0) {
    FailEntry(FileStep::kOpen, problem, f.name);
    return {};
  }
  const int fd = OpenEntry(entry, access == Access::kReadOnly ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    FailStepWithErrno(FileStep::kOpen, errno, f.name);
    return {};
  }
  const bool linked = entry.links > 0;
  Adopt(f, fd, recordSize, entry);
  f.linked = linked;
  f.written = false;
  f.existing = access == Access::kReadWrite;
  return {};
}

StepDone CreateRecords(RecordFile& f, std::uint16_t recordSize, ExistingEntry existing) {
  Release(f);
  const SeamedStep seam(FileStep::kCreate, f.name);
  if (seam.Failed()) return {};
  const Start start = StartOf(f);
  std::string path;
  if (!ResolveForStep(start, BoundName(f), FileStep::kCreate, path, f.name,
                      existing == ExistingEntry::kRefuse))
    return {};
  // The entry itself, a link not followed: nothing is created through one.
  Entry entry;
  const EntryProblem problem = Locate(start, path, entry, false);
  if (problem.err == 0) {
    if (existing == ExistingEntry::kRefuse) {
      RefuseExisting(f, start, path);
      return {};
    }
    if (S_ISDIR(entry.st.st_mode)) {
      FailStep(FileStep::kCreate, 5, f.name, "it is a directory, not a regular file");
      return {};
    }
  } else if (problem.err != ENOENT || entry.dirFd < 0) {
    FailEntry(FileStep::kCreate, problem, f.name);
    return {};
  }

  // An unnamed file where the file system has them; a temporary name where it has
  // not, or where the new file is to replace an entry (a rename does that at once).
  const NewFile kind = existing == ExistingEntry::kRefuse && !UnnamedFilesDisabled()
                           ? NewFile::kUnnamedWherePossible
                           : NewFile::kTemporaryName;
  const int fd =
      OpenUnpublished(entry.dirFd, entry.base, kind, recordSize == 0 ? 1 : recordSize, f.temporary);
  if (fd < 0) {
    FailStepWithErrno(FileStep::kCreate, errno, f.name);
    return {};
  }
  f.unnamed = entry.base;
  f.replaceStale = existing == ExistingEntry::kReplace;
  Adopt(f, fd, recordSize, entry);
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
  const std::size_t want = std::min<std::size_t>(buffer.size(), f.recordSize);
  // How an existing file is saved is chosen before the step: making the new file is
  // no part of the write that the step's own failures belong to.
  if (f.IsOpen() && f.existing && !f.saveDecided)
    ChooseSave(f, f.position + static_cast<std::int64_t>(f.recordSize));
  const SeamedStep seam(FileStep::kWrite, f.name);
  const auto fail = [&] {
    Discard(f);  // a new file whose first record failed never appears
    DropReplacement(f);
    return StepDone{};
  };
  if (seam.Failed() || !RequireOpen(f, FileStep::kWrite)) return fail();
  // A record that the file-size limit cuts short is not begun.
  if (!WithinFileSizeLimit(f.position + static_cast<std::int64_t>(f.recordSize))) {
    FailStep(FileStep::kWrite, 101, f.name,
             "File too large: the record would pass the file-size limit of this process "
             "(ulimit -f); nothing was written");
    return fail();
  }
  const bool inPlace = f.existing && f.replacementFd < 0;
  const int target = f.replacementFd >= 0 ? f.replacementFd : f.fd;
  const std::vector<std::uint8_t> old = inPlace ? BytesUnder(f, want) : std::vector<std::uint8_t>{};
  std::size_t put = 0;
  f.written = true;
  int err = 0;
  while (put < want) {
    const ssize_t n = System().PWrite(target, buffer.data() + put, want - put,
                                      f.position + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (put < f.recordSize) {
    // Never half a record: what a write in place changed is put back before it is told.
    if (inPlace && put > 0) PutBack(f, old, std::min(put, old.size()));
    if (err != 0)
      FailStepWithErrno(FileStep::kWrite, err, f.name);
    else
      FailStep(FileStep::kWrite, 101, f.name);
    return fail();
  }
  RecordWrite(f, buffer.first(want));
  f.position += f.recordSize;
  Publish(f, FileStep::kWrite);
  return {};
}

StepDone CloseRecords(RecordFile& f) {
  int check = -1;  // a new descriptor of the written file, for the read-back
  int checkErr = 0;
  Target target{f.dirFd, f.entry, {}};
  const bool replacing = f.replacementFd >= 0;
  {
    const SeamedStep seam(FileStep::kClose, f.name);
    const bool injected = seam.Failed();
    if (!injected && !RequireOpen(f, FileStep::kClose)) return {};
    if (injected) {
      Discard(f);
      DropReplacement(f);
    }
    const bool published = Publish(f, FileStep::kClose);
    target.base = f.entry;
    // What was written, and the descriptor it went through: the new file of a save by
    // replacement, else the file itself. The file itself is closed in any case.
    const int fd = replacing ? f.replacementFd : f.fd;
    const int oldFd = replacing ? f.fd : -1;  // closed after the new file, its result unused
    const bool written = f.written;
    if (replacing) target.base = f.replacementName;
    const struct CloseOld {
      int fd;
      ~CloseOld() {
        if (fd >= 0) System().Close(fd);
      }
    } closeOld{oldFd};
    f.fd = -1;
    f.replacementFd = -1;
    f.written = false;
    if (fd < 0) return {};
    const auto fail = [&](int err) {
      FailStepWithErrno(FileStep::kClose, err, f.name);
      if (check >= 0) System().Close(check);
      DropReplacement(f);
      f.writes.clear();
      return StepDone{};
    };
    if (injected || !published) {
      System().Close(fd);
      f.writes.clear();
      return {};
    }
    // A written file reaches the disk before it counts as closed. Devices and
    // file systems that cannot flush (EINVAL) have nothing to lose.
    if (written && System().FSync(fd) != 0 && errno != EINVAL && errno != EROFS) {
      const int err = errno;
      System().Close(fd);
      return fail(err);
    }
    System().FStat(fd, &target.st);
    if (written && !f.writes.empty()) {
      check = ReopenFile(fd, target.dirFd, target.base, target.st, O_RDONLY);
      checkErr = errno;
    }
    if (System().Close(fd) != 0 && errno != EINTR) return fail(errno);
    // No descriptor left for the read-back while the file was open: one is now.
    if (check < 0 && (checkErr == EMFILE || checkErr == ENFILE)) {
      check = ReopenFile(-1, target.dirFd, target.base, target.st, O_RDONLY);
      checkErr = errno;
    }
    if (!written || f.writes.empty()) {
      if (check >= 0) System().Close(check);
      if (replacing) PutReplacementInPlace(f);
      return {};
    }
  }
  const bool kept = ReadBack(f, check, checkErr, target);
  f.writes.clear();
  if (!replacing) return {};
  if (kept)
    PutReplacementInPlace(f);
  else
    DropReplacement(f);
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

namespace {

// The names of the extended attributes of `fd`, one string each; none where the file
// system has none. False when they cannot be listed.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = System().FListXattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
    std::vector<char> list(static_cast<std::size_t>(size) + 1, '\0');
    const ssize_t got = System().FListXattr(fd, list.data(), static_cast<std::size_t>(size));
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::string name(list.data() + at);
      at += name.size() + 1;
      if (!name.empty()) names.push_back(name);
    }
    return true;
  }
  return false;
}

bool AttributeValue(int fd, const std::string& name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = System().FGetXattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = System().FGetXattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

}  // namespace

bool KeepAttributes(int to, int from) {
  struct stat st;
  if (System().FStat(from, &st) != 0) return false;
  bool kept = true;
  if (System().FChown(to, st.st_uid, st.st_gid) != 0 &&
      System().FChown(to, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither owner nor group may be set (another user's file): the mode still is.
  }
  // The mode after chown, which may clear bits. The ACL comes after the mode: with an
  // ACL the group bits of the mode are its mask, which the ACL itself sets back.
  System().FChmod(to, st.st_mode & 07777);
  std::vector<std::string> theirs;
  std::vector<std::string> ours;
  if (!AttributeNames(from, theirs)) kept = false;
  std::vector<char> value;
  for (const std::string& name : theirs)
    if (!AttributeValue(from, name, value) ||
        System().FSetXattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      kept = false;
  // What the new file got that the old one lacks (an ACL inherited from the directory).
  if (AttributeNames(to, ours))
    for (const std::string& name : ours)
      if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() &&
          System().FRemoveXattr(to, name.c_str()) != 0)
        kept = false;
  struct stat now;
  if (System().FStat(to, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid ||
      (now.st_mode & 07777) != (st.st_mode & 07777))
    kept = false;
  return kept;
}

void KeepOwnership(const RecordFile& to, const RecordFile& from) {
  if (!to.IsOpen() || !from.IsOpen()) return;
  KeepAttributes(to.fd, from.fd);
}

StepDone RenewDescriptor(RecordFile& f) {
  if (!f.IsOpen()) return {};
  struct stat st;
  if (System().FStat(f.fd, &st) != 0) {
    FailStepWithErrno(FileStep::kOpen, errno, f.name);
    return {};
  }
  const int flags = System().Fcntl(f.fd, F_GETFL, 0) & O_ACCMODE;
  int fd = ReopenFile(f.fd, f.dirFd, f.entry, st, flags);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    // No descriptor to spare: the old one goes first, and the name is opened anew.
    System().Close(f.fd);
    f.fd = -1;
    fd = ReopenFile(-1, f.dirFd, f.entry, st, flags);
  }
  if (fd < 0) {
    const int err = errno;
    if (f.fd >= 0) System().Close(f.fd);
    f.fd = -1;
    FailStepWithErrno(FileStep::kOpen, err, f.name);
    return {};
  }
  if (f.fd >= 0) System().Close(f.fd);
  f.fd = fd;
  return {};
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  System().SigAction(SIGXFSZ, &ignore, nullptr);
}

StepDone ReplaceFile(RecordFile& f, std::string_view newName) {
  const std::string what = f.name + " to " + std::string(newName);
  const SeamedStep seam(FileStep::kRename, what);
  if (seam.Failed()) return {};
  // The file's own entry, in its own directory; for a file not opened here, where its
  // name leads.
  Entry located;
  if (f.dirFd < 0) {
    const EntryProblem problem = Locate(Start{}, ResolveName(f.name), located, false);
    if (problem.err != 0) {
      FailEntry(FileStep::kRename, problem, what);
      return {};
    }
    f.dirFd = located.TakeDirectory();
    f.entry = located.base;
  }
  const Start here{f.dirFd, DirectoryOf(f.name)};
  std::string existing;
  if (!ResolveForStep(here, newName, FileStep::kRename, existing, what)) return {};
  const std::string from = f.entry;
  // Only the file this program wrote is renamed, never whatever took its name since.
  struct stat st;
  if (System().FStatAt(f.dirFd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    FailStepWithErrno(FileStep::kRename, errno, what);
    return {};
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != f.device || st.st_ino != f.inode) {
    FailStep(FileStep::kRename, 5, what, f.name + " is no longer the file this program wrote");
    return {};
  }
  const std::string to(newName);
  if (System().RenameAt2(f.dirFd, from.c_str(), f.dirFd, existing.c_str(), 0) != 0) {
    FailStepWithErrno(FileStep::kRename, errno, what);
    return {};
  }
  f.entry = existing;
  // The old file was found under another letter case: give the new one the name as
  // written. Where the file system folds letter case the two names are one entry,
  // which a rename that must not replace refuses: the entry then goes through a
  // temporary name of ours (a plain rename of a name onto itself in other letters
  // frees the file's clusters on some FAT drivers), and where not even that is possible
  // the entry keeps the old spelling.
  if (existing != to &&
      System().RenameAt2(f.dirFd, existing.c_str(), f.dirFd, to.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err != EEXIST || FindTwins(here, to).names != std::vector<std::string>{existing}) {
      FailStepWithErrno(FileStep::kRename, err, what);
      SyncDirectory(f.dirFd);
      return {};
    }
    const std::string between = HalfwayName(to);
    if (MoveWithoutReplacing(f.dirFd, existing, between) == 0) {
      if (MoveWithoutReplacing(f.dirFd, between, to) == 0)
        f.entry = to;
      else
        MoveWithoutReplacing(f.dirFd, between, existing);  // the old spelling, then
    }
  } else {
    f.entry = to;
  }
  SyncDirectory(f.dirFd);
  BindName(f, newName);
  return {};
}

namespace {

// Where f's name leads now: 0 to the file f opened, else the errno of what it finds
// there (ENOENT: nothing; ESTALE: another file, or a link not followed).
int WhereNameLeads(const RecordFile& f) {
  const Start start = StartOf(f);
  const Twins twins = FindTwins(start, BoundName(f));
  if (twins.names.size() > 1) return ESTALE;
  const std::string path = twins.names.empty() ? BoundName(f) : twins.names.front();
  Entry entry;
  const EntryProblem problem = Examine(start, path, entry);
  if (problem.err == ENOENT) return ENOENT;
  if (problem.untrustedLink || (problem.err != 0 && !problem.reason.empty())) return ESTALE;
  if (problem.err != 0) return problem.err;
  return entry.st.st_dev == f.device && entry.st.st_ino == f.inode ? 0 : ESTALE;
}

}  // namespace

StepDone RefuseReplaced(const RecordFile& f) {
  const SeamedStep seam(FileStep::kSameFile, f.name);
  if (seam.Failed()) return {};
  std::string path;
  if (!ResolveForStep(StartOf(f), BoundName(f), FileStep::kSameFile, path, f.name)) return {};
  const int leads = WhereNameLeads(f);
  if (leads == 0) return {};
  const std::string program = program_invocation_short_name;
  if (leads != ENOENT && leads != ESTALE) {
    // Whether it is still the file cannot be told (no descriptor left, say): that is
    // the failure, in its own words.
    FailStep(FileStep::kSameFile, ErrorNumberFromErrno(leads, FileStep::kSameFile), f.name,
             std::string("cannot check that it is still the file ") + program +
                 " opened: " + std::strerror(leads) + "; nothing was saved");
    return {};
  }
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
  CloseHeld(replacementFd);
  CloseHeld(dirFd);
  CloseHeld(startFd);
}

RecordFile::RecordFile(RecordFile&& other) noexcept {
  *this = std::move(other);
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this == &other) return *this;
  if (IsOpen()) System().Close(fd);
  CloseHeld(replacementFd);
  CloseHeld(dirFd);
  CloseHeld(startFd);
  name = std::move(other.name);
  recordSize = other.recordSize;
  fd = std::exchange(other.fd, -1);
  position = other.position;
  written = std::exchange(other.written, false);
  unnamed = std::exchange(other.unnamed, {});
  temporary = std::exchange(other.temporary, {});
  replaceStale = other.replaceStale;
  device = other.device;
  inode = other.inode;
  openedSize = other.openedSize;
  location = std::move(other.location);
  linked = other.linked;
  dirFd = std::exchange(other.dirFd, -1);
  entry = std::exchange(other.entry, {});
  startFd = std::exchange(other.startFd, -1);
  startName = std::exchange(other.startName, {});
  existing = std::exchange(other.existing, false);
  saveDecided = std::exchange(other.saveDecided, false);
  replacementFd = std::exchange(other.replacementFd, -1);
  replacementName = std::exchange(other.replacementName, {});
  writes = std::exchange(other.writes, {});
  return *this;
}

}  // namespace brind
