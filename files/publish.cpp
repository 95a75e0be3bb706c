// Publishing new files: unnamed or temporary files, linked or renamed into place.
#include "files/publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/file_state.h"
#include "files/names.h"
#include "files/system_calls.h"
#include "runtime/program_end.h"

namespace brind {
namespace {

// What marks a temporary name as ours: no person names a file so.
constexpr std::string_view kMark = ".brindovar-";
constexpr std::string_view kSuffix = ".tmp";
// The name an entry holds between the two renames of a change of letter case only.
constexpr std::string_view kHalfwaySuffix = ".ren";

void Forget(int dirFd, const std::string& temporary) {
  std::vector<FilesState::OwnTemporary>& own = Files().ownTemporaries;
  for (auto it = own.begin(); it != own.end(); ++it) {
    struct stat a;
    struct stat b;
    if (it->name != temporary || System().FStat(it->dirFd, &a) != 0 ||
        System().FStat(dirFd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
      continue;
    System().Close(it->dirFd);
    own.erase(it);
    return;
  }
}

// The process number in a temporary name of `base` (of `suffix`), or 0 when the name is no such.
int ProcessOfTemporary(std::string_view candidate, std::string_view base,
                       std::string_view suffix = kSuffix) {
  const std::size_t fixed = base.size() + kMark.size() + suffix.size();
  if (candidate.size() <= fixed || !SameIgnoringCase(candidate.substr(0, base.size()), base) ||
      candidate.substr(base.size(), kMark.size()) != kMark || !candidate.ends_with(suffix))
    return 0;
  const std::string_view digits =
      candidate.substr(base.size() + kMark.size(), candidate.size() - fixed);
  if (digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::atoi(std::string(digits).c_str());
}

// Removes temporaries of `base` left by runs that were killed. Only what can be
// nothing but ours goes: a name of our mark whose process no longer exists, and a
// regular file of this user with one name that is empty or `most` bytes long (with
// `partial`: of no more than `most` bytes).
}  // namespace

void RemoveStaleTemporaries(int dirFd, const std::string& base, off_t most, bool partial) {
  const int listed = System().OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listed < 0) return;
  DIR* dir = System().FdOpenDir(listed);
  if (dir == nullptr) {
    System().Close(listed);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = System().ReadDir(dir)) {
    const int pid = ProcessOfTemporary(entry->d_name, base);
    if (pid > 0 && System().Kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  System().CloseDir(dir);
  for (const std::string& name : stale) {
    struct stat st;
    if (System().FStatAt(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        (partial ? st.st_size > most : st.st_size != 0 && st.st_size != most))
      continue;
    System().UnlinkAt(dirFd, name.c_str(), 0);
  }
}

namespace {

// Opens the file under its new name in place of the descriptor of its old one;
// only a regular file, without following a link or waiting.
int ReopenByName(RecordFile& f, const std::string& name) {
  const int fd = System().OpenAt(f.dirFd, name.c_str(),
                                 O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return errno;
  struct stat st;
  if (System().FStat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    System().Close(fd);
    return EEXIST;  // the name was taken by something else meanwhile
  }
  System().Fcntl(fd, F_SETFL, System().Fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
  System().Close(f.fd);
  f.fd = fd;
  f.device = st.st_dev;
  f.inode = st.st_ino;
  return 0;
}

// Whether /proc is there to give an unnamed file its name (linkat through
// /proc/self/fd): chroots and jails often have none.
bool ProcIsThere() {
  struct stat st;
  return System().FStatAt(AT_FDCWD, "/proc/self/fd", &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string TemporaryName(const std::string& base) {
  return base + std::string(kMark) + std::to_string(getpid()) + std::string(kSuffix);
}

std::string HalfwayName(const std::string& base) {
  return base + std::string(kMark) + std::to_string(getpid()) + std::string(kHalfwaySuffix);
}

bool IsStaleHalfwayName(std::string_view candidate, std::string_view base) {
  const int pid = ProcessOfTemporary(candidate, base, kHalfwaySuffix);
  return pid > 0 && System().Kill(pid, 0) != 0 && errno == ESRCH;
}

bool RestoreHalfwayRename(int dirFd, const std::string& halfway, const std::string& base) {
  struct stat st;
  if (System().FStatAt(dirFd, halfway.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 || st.st_size == 0)
    return false;
  return MoveWithoutReplacing(dirFd, halfway, base) == 0;
}

void ForgetTemporary(int dirFd, const std::string& name) {
  Forget(dirFd, name);
}

bool RememberTemporary(int dirFd, const std::string& name) {
  const int held = System().Fcntl(dirFd, F_DUPFD_CLOEXEC, 3);
  if (held < 0) {
    // No descriptor to find it by on the way out: it does not stay.
    const int err = errno;
    System().UnlinkAt(dirFd, name.c_str(), 0);
    errno = err;
    return false;
  }
  Files().ownTemporaries.push_back({held, name});
  SetExitCleanup(RemoveOwnTemporaries);  // on every way out of the program
  return true;
}

void RemoveTemporary(int dirFd, std::string& name) {
  if (name.empty()) return;
  System().UnlinkAt(dirFd, name.c_str(), 0);
  Forget(dirFd, name);
  name.clear();
}

int MoveWithoutReplacing(int dirFd, const std::string& from, const std::string& to) {
  if (System().RenameAt2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (System().LinkAt(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
    System().UnlinkAt(dirFd, from.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) return errno;
  struct stat st;
  if (System().FStatAt(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return System().RenameAt2(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0 ? 0 : errno;
}

void SyncDirectory(int dirFd) {
  const int dir = System().OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return;
  System().FSync(dir);
  System().Close(dir);
}

void RemoveOwnTemporaries() {
  std::vector<FilesState::OwnTemporary>& temporaries = Files().ownTemporaries;
  for (const FilesState::OwnTemporary& temporary : temporaries) {
    System().UnlinkAt(temporary.dirFd, temporary.name.c_str(), 0);
    System().Close(temporary.dirFd);
  }
  temporaries.clear();
}

int OpenUnpublished(int dirFd, const std::string& base, NewFile kind, std::uint16_t recordSize,
                    std::string& temporary) {
  RemoveStaleTemporaries(dirFd, base, static_cast<off_t>(recordSize), false);
  int fd = -1;
  if (kind == NewFile::kUnnamedWherePossible && ProcIsThere())
    fd = System().OpenAt(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  temporary = TemporaryName(base);
  fd = System().OpenAt(dirFd, temporary.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int err = errno;
    temporary.clear();
    errno = err;
    return fd;
  }
  if (!RememberTemporary(dirFd, temporary)) {
    const int err = errno;
    System().Close(fd);
    temporary.clear();
    errno = err;
    return -1;
  }
  return fd;
}

void Discard(RecordFile& f) {
  f.unnamed.clear();
  RemoveTemporary(f.dirFd, f.temporary);
}

bool Publish(RecordFile& f, FileStep step) {
  if (f.unnamed.empty()) return true;
  const std::string name = std::move(f.unnamed);
  f.unnamed.clear();
  // The first record reaches the disk before the file gets its name: a file that appears
  // holds what was written. A failed flush is reported once only, so it is taken here.
  if (System().FSync(f.fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    Discard(f);
    FailStepWithErrno(step, err, f.name);
    return false;
  }
  int err = 0;
  if (!f.temporary.empty()) {
    if (f.replaceStale)
      err = System().RenameAt2(f.dirFd, f.temporary.c_str(), f.dirFd, name.c_str(), 0) == 0 ? 0
                                                                                            : errno;
    else
      err = MoveWithoutReplacing(f.dirFd, f.temporary, name);
    if (err != 0) System().UnlinkAt(f.dirFd, f.temporary.c_str(), 0);
    Forget(f.dirFd, f.temporary);
    f.temporary.clear();
    // File systems that keep open files by name (FUSE ones among them) would send
    // later writes to the old name: go on through the new one.
    if (err == 0) err = ReopenByName(f, name);
  } else {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
    if (System().LinkAt(AT_FDCWD, self, f.dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      err = errno;
      if (err != EEXIST)
        err = System().LinkAt(f.fd, "", f.dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }
  }
  if (err == EEXIST) {
    FailStep(step, 5, f.name,
             "another program created " + f.name + " meanwhile; nothing was saved");
    return false;
  }
  if (err != 0) {
    FailStepWithErrno(step, err, f.name);
    return false;
  }
  f.entry = name;
  SyncDirectory(f.dirFd);
  return true;
}

}  // namespace brind
