// Examining entries one component at a time through O_PATH descriptors: the trusted-link
// rule, the regular-file test, and the open of exactly the file examined.
#include "files/entries.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <initializer_list>

#include "files/names.h"
#include "files/system_calls.h"
#include "runtime/program_end.h"

namespace brind {
namespace {

// Links followed from one name at most; more is taken for a loop (the kernel's own limit).
constexpr int kMostLinks = 40;

constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The kind of a final entry that is no regular file, in words.
std::string KindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "no regular file";
}

// `pattern` with each "{}" replaced by the next of `parts`. The words stay one text each
// in the program, as translators and spelling checkers find them.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> parts) {
  std::string text;
  auto part = parts.begin();
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t hole = pattern.find("{}", at);
    text.append(pattern.substr(at, hole == std::string_view::npos ? hole : hole - at));
    if (hole == std::string_view::npos) break;
    if (part != parts.end()) text.append(*part++);
    at = hole + 2;
  }
  return text;
}

std::string Joined(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The components of a path, in order; empty ones and "." dropped.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(from, slash - from);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    from = slash + 1;
  }
  return parts;
}

// Whether the link `st` may be followed: it belongs to the user running the program
// or to root; else the reason it is not. `shown` is the link; `own` whether it is
// the name itself rather than a step on the way to it.
bool Trusted(const struct stat& st, const std::string& shown, bool own, std::string& reason) {
  const uid_t self = geteuid();
  if (st.st_uid == self || st.st_uid == 0) return true;
  const std::string owner = UserName(st.st_uid);
  const std::string who =
      self == 0
          ? Fill(", who is not root, the user running this program", {})
          : Fill(", who is neither the user running this program ({}) nor root", {UserName(self)});
  reason = own ? Fill("it is a symbolic link owned by {}{}; it is not followed", {owner, who})
               : Fill(
                     "the way to it leads through {}, a symbolic link owned by {}{}; it is not "
                     "followed",
                     {shown, owner, who});
  return false;
}

// The root directory, reached from the current directory through its parents, each
// relative to the one before, as every other directory is reached: an absolute "/" may be
// mapped elsewhere (user-mode emulators map absolute paths into a system root of their
// own). Where the current directory cannot be opened, "/" itself.
int OpenRoot() {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  int fd = System().OpenAt(AT_FDCWD, ".", kFlags, 0);
  if (fd < 0) return System().OpenAt(AT_FDCWD, "/", kFlags, 0);
  for (int depth = 0; depth < 4096; ++depth) {
    const int up = System().OpenAt(fd, "..", kFlags, 0);
    struct stat here;
    struct stat above;
    if (up < 0 || System().FStat(fd, &here) != 0 || System().FStat(up, &above) != 0) {
      if (up >= 0) System().Close(up);
      System().Close(fd);
      return System().OpenAt(AT_FDCWD, "/", kFlags, 0);
    }
    if (here.st_dev == above.st_dev && here.st_ino == above.st_ino) {
      System().Close(up);
      return fd;
    }
    System().Close(fd);
    fd = up;
  }
  System().Close(fd);
  return System().OpenAt(AT_FDCWD, "/", kFlags, 0);
}

int OpenStart(const Start& start, bool absolute) {
  if (absolute) return OpenRoot();
  return System().OpenAt(start.dirFd < 0 ? AT_FDCWD : start.dirFd, ".",
                         O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

// Whether someone other than the user running the program may add names to the
// directory `st`: its group or others may write it, or it belongs to another user.
bool OthersMayWrite(const struct stat& st) {
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != geteuid() && st.st_uid != 0);
}

}  // namespace

Entry::~Entry() {
  if (pathFd >= 0) System().Close(pathFd);
  if (dirFd >= 0) System().Close(dirFd);
}

int Entry::TakeDirectory() {
  const int fd = dirFd;
  dirFd = -1;
  return fd;
}

std::string UserName(uid_t uid) {
  if (const passwd* user = getpwuid(uid); user != nullptr && user->pw_name != nullptr)
    return user->pw_name;
  return "uid " + std::to_string(uid);
}

EntryProblem Locate(const Start& start, const std::string& name, Entry& entry, bool followFinal) {
  if (entry.pathFd >= 0) System().Close(entry.pathFd);
  if (entry.dirFd >= 0) System().Close(entry.dirFd);
  entry.pathFd = entry.dirFd = -1;
  entry.links = 0;
  std::deque<std::string> parts = Components(name);
  int dir = OpenStart(start, name.starts_with('/'));
  if (dir < 0) return {errno, {}};
  std::string dirShown = name.starts_with('/') ? "/" : start.shown;
  struct stat dirSt {};
  const auto fail = [&](EntryProblem problem) {
    System().Close(dir);
    return problem;
  };
  if (System().FStat(dir, &dirSt) != 0) return fail({errno, {}});
  // The name of the directory itself ("." or "/"): there is no file to find.
  if (parts.empty()) return fail({EISDIR, "it is a directory"});
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool final = parts.empty();
    const std::string shown = Joined(dirShown, part);
    const int fd = System().OpenAt(dir, part.c_str(), kPathFlags, 0);
    if (fd < 0) {
      const int err = errno;
      if (!(final && err == ENOENT)) return fail({err, {}});
      entry.dirFd = dir;
      entry.dirSt = dirSt;
      entry.base = part;
      entry.path = shown;
      if (entry.links > 0) return {ENOENT, "it is a symbolic link to a missing file"};
      return {ENOENT, {}};
    }
    struct stat st;
    if (System().FStat(fd, &st) != 0) {
      const int err = errno;
      System().Close(fd);
      return fail({err, {}});
    }
    if (S_ISLNK(st.st_mode) && (followFinal || !final)) {
      std::string reason;
      if (!Trusted(st, shown, final && entry.links == 0, reason)) {
        System().Close(fd);
        return fail({EACCES, reason, true});
      }
      // The target of this very link, read through its descriptor: a link put in its
      // place meanwhile is not the one that was trusted.
      char target[4096];
      const ssize_t length = System().ReadLinkAt(fd, "", target, sizeof target);
      const int err = errno;
      System().Close(fd);
      if (length < 0) return fail({err, {}});
      if (static_cast<std::size_t>(length) >= sizeof target) return fail({ENAMETOOLONG, {}});
      if (++entry.links > kMostLinks) return fail({ELOOP, {}});
      const std::string to(target, static_cast<std::size_t>(length));
      std::deque<std::string> more = Components(to);
      parts.insert(parts.begin(), more.begin(), more.end());
      if (to.starts_with('/')) {
        System().Close(dir);
        dir = OpenStart(start, true);
        if (dir < 0) return {errno, {}};
        dirShown = "/";
        if (System().FStat(dir, &dirSt) != 0) return fail({errno, {}});
      }
      // A link to its own directory ("." or "/") names that directory.
      if (parts.empty()) return fail({EISDIR, "it is a symbolic link to a directory"});
      continue;
    }
    if (final) {
      entry.dirFd = dir;
      entry.dirSt = dirSt;
      entry.base = part;
      entry.pathFd = fd;
      entry.path = shown;
      entry.st = st;
      return {};
    }
    if (!S_ISDIR(st.st_mode)) {
      System().Close(fd);
      return fail({ENOTDIR, {}});
    }
    System().Close(dir);
    dir = fd;
    dirSt = st;
    dirShown = shown;
  }
  return fail({ENOENT, {}});  // not reached: the last part returns
}

EntryProblem Examine(const Start& start, const std::string& name, Entry& entry) {
  EntryProblem problem = Locate(start, name, entry);
  if (problem.err != 0) return problem;
  const std::string where =
      entry.links > 0 ? Fill("it is a symbolic link to {}, ", {entry.path}) : Fill("it is ", {});
  if (!S_ISREG(entry.st.st_mode))
    return {S_ISDIR(entry.st.st_mode) ? EISDIR : EACCES,
            Fill("{}{}, not a regular file", {where, KindOf(entry.st.st_mode)})};
  // Where the kernel lets anyone link another user's file (fs.protected_hardlinks not 1),
  // a second name in a directory others may write may be theirs, for a file of someone
  // else's that this program would then write or show.
  if (entry.st.st_nlink > 1 && OthersMayWrite(entry.dirSt) && System().ProtectedHardlinks() != 1)
    return {EACCES, Fill("{}a file with {} names (hard links) in a directory others may write, "
                         "and the system does not guard hard links (fs.protected_hardlinks is not "
                         "1); it is not used",
                         {where, std::to_string(entry.st.st_nlink)})};
  return {};
}

int OpenDirectory(const Start& start, const std::string& name, EntryProblem& problem) {
  if (Components(name).empty()) {
    const int fd = OpenStart(start, name.starts_with('/'));
    if (fd < 0) problem = {errno, {}};
    return fd;
  }
  Entry entry;
  problem = Locate(start, name, entry);
  if (problem.err != 0) return -1;
  if (!S_ISDIR(entry.st.st_mode)) {
    problem = {ENOTDIR, {}};
    return -1;
  }
  const int fd = entry.pathFd;
  entry.pathFd = -1;
  return fd;
}

bool ChangeDirectoryByWalk(const std::string& path, std::string& reason) {
  EntryProblem problem;
  const int fd = OpenDirectory(Start{}, path, problem);
  if (fd >= 0 && System().FChdir(fd) != 0) problem = {errno, {}};
  if (fd >= 0) System().Close(fd);
  if (problem.err == 0) return true;
  reason = problem.reason.empty() ? std::strerror(problem.err) : problem.reason;
  return false;
}

void EnterBoardDirectory(const ProgramOptions& options) {
  if (!options.directory) return;
  if (std::string reason; !ChangeDirectoryByWalk(*options.directory, reason))
    EndWithMessage(1, *options.directory + ": cannot change to it: " + reason);
}

StepDone RefuseUntrustedLink(std::string_view name) {
  const std::string path = ResolveName(name);
  if (path.empty()) return {};  // two entries: the check of letter-case twins says so
  Entry entry;
  const EntryProblem problem = Examine(path, entry);
  if (problem.untrustedLink) FailStep(FileStep::kResolve, 5, name, problem.reason);
  return {};
}

int ReopenFile(int fd, int dirFd, const std::string& base, const struct stat& expected, int flags) {
  int opened = System().Reopen(fd, flags);
  if (opened < 0 && errno == ENOENT && dirFd >= 0) {
    // No /proc to reopen through: the name in its own directory, without following a
    // link at its end and without waiting, then checked below to be the file examined.
    opened = System().OpenAt(dirFd, base.c_str(),
                             flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (opened >= 0)
      System().Fcntl(opened, F_SETFL, System().Fcntl(opened, F_GETFL, 0) & ~O_NONBLOCK);
  }
  if (opened < 0) return -1;
  struct stat st;
  if (System().FStat(opened, &st) != 0 || st.st_dev != expected.st_dev ||
      st.st_ino != expected.st_ino || !S_ISREG(st.st_mode)) {
    System().Close(opened);
    errno = ESTALE;
    return -1;
  }
  return opened;
}

int OpenEntry(const Entry& entry, int flags) {
  return ReopenFile(entry.pathFd, entry.dirFd, entry.base, entry.st, flags);
}

}  // namespace brind
