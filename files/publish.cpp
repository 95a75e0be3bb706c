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

// The temporary name of a new file, where the file system has no unnamed files:
// the final name, the mark, the process number and ".tmp", beside the final name.
std::string TemporaryName(const std::string& path) {
  return path + std::string(kMark) + std::to_string(getpid()) + std::string(kSuffix);
}

void Forget(const std::string& temporary) {
  std::erase(Files().ownTemporaries, temporary);
}

// The process number in a temporary name of `base`, or 0 when the name is no such.
int ProcessOfTemporary(std::string_view candidate, std::string_view base) {
  const std::size_t fixed = base.size() + kMark.size() + kSuffix.size();
  if (candidate.size() <= fixed || !SameIgnoringCase(candidate.substr(0, base.size()), base) ||
      candidate.substr(base.size(), kMark.size()) != kMark || !candidate.ends_with(kSuffix))
    return 0;
  const std::string_view digits =
      candidate.substr(base.size() + kMark.size(), candidate.size() - fixed);
  if (digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::atoi(std::string(digits).c_str());
}

// Removes temporaries of `path` left by runs that were killed. Only what can be
// nothing but ours goes: a name of our mark whose process no longer exists, and a
// regular file of this user with one name that is empty or one record long.
void RemoveStaleTemporaries(const std::string& path, std::uint16_t recordSize) {
  const std::string dirName = DirectoryOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = System().OpenDir(dirName.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = System().ReadDir(dir)) {
    const int pid = ProcessOfTemporary(entry->d_name, base);
    if (pid > 0 && System().Kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  System().CloseDir(dir);
  for (const std::string& name : stale) {
    const std::string full = dirName == "." ? name : dirName + "/" + name;
    struct stat st;
    if (System().LStat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_nlink != 1 || (st.st_size != 0 && st.st_size != static_cast<off_t>(recordSize)))
      continue;
    System().Unlink(full.c_str());
  }
}

// Moves a temporary file to its name without replacing what may have appeared
// there meanwhile: renameat2's no-replace, else a hard link, else (file systems
// with neither, such as some FUSE ones) a test just before the rename.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (System().RenameAt2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (System().Link(from.c_str(), to.c_str()) == 0) {
    System().Unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return errno;
  struct stat st;
  if (System().LStat(to.c_str(), &st) == 0) return EEXIST;
  return System().Rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Opens the file under its new name in place of the descriptor of its old one;
// only a regular file, without following a link or waiting.
int ReopenByName(RecordFile& f, const std::string& name) {
  const int fd =
      System().Open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0);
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

}  // namespace

void SyncDirectoryOf(const std::string& path) {
  const int dir = System().Open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return;
  System().FSync(dir);
  System().Close(dir);
}

void RemoveOwnTemporaries() {
  std::vector<std::string>& temporaries = Files().ownTemporaries;
  for (const std::string& temporary : temporaries) System().Unlink(temporary.c_str());
  temporaries.clear();
}

int OpenUnpublished(RecordFile& f, const std::string& path, NewFile kind,
                    std::uint16_t recordSize) {
  RemoveStaleTemporaries(path, recordSize);
  int fd = -1;
  if (kind == NewFile::kUnnamedWherePossible)
    fd = System().Open(DirectoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  f.temporary = TemporaryName(path);
  fd = System().Open(f.temporary.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int err = errno;
    f.temporary.clear();
    errno = err;
    return fd;
  }
  Files().ownTemporaries.push_back(f.temporary);
  SetExitCleanup(RemoveOwnTemporaries);  // on every way out of the program
  return fd;
}

void Discard(RecordFile& f) {
  f.unnamed.clear();
  if (!f.temporary.empty()) {
    System().Unlink(f.temporary.c_str());
    Forget(f.temporary);
  }
  f.temporary.clear();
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
    FailStepWithErrno(step, err, name);
    return false;
  }
  int err = 0;
  if (!f.temporary.empty()) {
    if (f.replaceStale)
      err = System().Rename(f.temporary.c_str(), name.c_str()) == 0 ? 0 : errno;
    else
      err = MoveWithoutReplacing(f.temporary, name);
    if (err != 0) System().Unlink(f.temporary.c_str());
    Forget(f.temporary);
    f.temporary.clear();
    // File systems that keep open files by name (FUSE ones among them) would send
    // later writes to the old name: go on through the new one.
    if (err == 0) err = ReopenByName(f, name);
  } else {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
    if (System().LinkAt(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        System().LinkAt(f.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0)
      err = errno;
  }
  if (err != 0) {
    FailStepWithErrno(step, err, name);
    return false;
  }
  SyncDirectoryOf(name);
  return true;
}

}  // namespace brind
