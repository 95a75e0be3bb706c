// Examining entries through O_PATH descriptors: the trusted-link rule, the regular-file test,
// and the open of exactly the file examined.
#include "files/entries.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "files/names.h"
#include "files/system_calls.h"

namespace brind {
namespace {

// Links followed from one name at most; more is taken for a loop.
constexpr int kMostLinks = 8;

// The kind of a final entry that is no regular file, in words.
const char* KindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Where the target of a link at `link` leads, as a path from the current directory.
std::string TargetPath(const std::string& link, const std::string& target) {
  if (target.starts_with('/')) return target;
  const std::string directory = DirectoryOf(link);
  if (directory == ".") return target;
  return directory == "/" ? "/" + target : directory + "/" + target;
}

// Whether the link `st` at `link` may be followed; else the reason it is not.
bool Trusted(const std::string& link, const struct stat& st, std::string& reason) {
  const uid_t self = geteuid();
  if (st.st_uid == self) return true;
  struct stat directory;
  const bool known = System().Stat(DirectoryOf(link).c_str(), &directory) == 0;
  if (known && st.st_uid == directory.st_uid) return true;
  reason = "it is a symbolic link owned by " + UserName(st.st_uid) +
           ", who neither runs this program (" + UserName(self) + ")";
  if (known) reason += " nor owns its directory (" + UserName(directory.st_uid) + ")";
  reason += "; it is not followed";
  return false;
}

}  // namespace

Entry::~Entry() {
  if (pathFd >= 0) System().Close(pathFd);
}

std::string UserName(uid_t uid) {
  if (const passwd* user = getpwuid(uid); user != nullptr && user->pw_name != nullptr)
    return user->pw_name;
  return "uid " + std::to_string(uid);
}

EntryProblem Examine(const std::string& name, Entry& entry) {
  std::string path = name;
  for (int links = 0; links <= kMostLinks; ++links) {
    const int fd = System().Open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT && links > 0) return {ENOENT, "it is a symbolic link to a missing file"};
      return {errno, {}};
    }
    struct stat st;
    if (System().FStat(fd, &st) != 0) {
      const int err = errno;
      System().Close(fd);
      return {err, {}};
    }
    if (!S_ISLNK(st.st_mode)) {
      if (entry.pathFd >= 0) System().Close(entry.pathFd);
      entry.pathFd = fd;
      entry.path = path;
      entry.st = st;
      entry.links = links;
      if (S_ISDIR(st.st_mode)) return {EISDIR, "it is a directory"};
      if (!S_ISREG(st.st_mode)) return {EACCES, KindOf(st.st_mode)};
      return {};
    }
    std::string reason;
    if (!Trusted(path, st, reason)) {
      System().Close(fd);
      return {EACCES, reason, true};
    }
    // The target of this very link, read through its descriptor: a link put in its
    // place meanwhile is not the one that was trusted.
    char target[4096];
    const ssize_t length = System().ReadLinkAt(fd, "", target, sizeof target);
    const int err = errno;
    System().Close(fd);
    if (length < 0) return {err, {}};
    if (static_cast<std::size_t>(length) >= sizeof target) return {ENAMETOOLONG, {}};
    path = TargetPath(path, std::string(target, static_cast<std::size_t>(length)));
  }
  return {ELOOP, {}};
}

StepDone RefuseUntrustedLink(std::string_view name) {
  const std::string path = ResolveName(name);
  if (path.empty()) return {};  // two entries: the check of letter-case twins says so
  Entry entry;
  const EntryProblem problem = Examine(path, entry);
  if (problem.untrustedLink) FailStep(FileStep::kResolve, 5, name, problem.reason);
  return {};
}

int OpenEntry(const Entry& entry, int flags) {
  int fd = System().Reopen(entry.pathFd, flags);
  if (fd < 0 && errno == ENOENT) {
    // No /proc to reopen through: open the path without following a link at its
    // end and without waiting, then check below that it is the file examined.
    fd = System().Open(entry.path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       0);
    if (fd >= 0) System().Fcntl(fd, F_SETFL, System().Fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (System().FStat(fd, &st) != 0 || st.st_dev != entry.st.st_dev ||
      st.st_ino != entry.st.st_ino || !S_ISREG(st.st_mode)) {
    System().Close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

}  // namespace brind
