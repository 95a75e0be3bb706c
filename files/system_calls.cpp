// The table of the file layer's system calls and the system's own entries.
#include "files/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "files/file_state.h"

namespace brind {

// Each entry is a lambda without captures, which converts to the plain function pointer that
// SystemCalls holds. It passes arguments, result and errno through unchanged, so callers check for
// failure just as after the direct call. The entries must stand in the order of the struct's
// fields, and a field left out here would be a null pointer.
const SystemCalls& RealSystemCalls() {
  static const SystemCalls calls = {
      .Open = [](const char* path, int flags, mode_t mode) { return open(path, flags, mode); },
      .Reopen =
          [](int fd, int flags) {
            // Room for the longest case: 14 characters of path, up to 11 for an int and the
            // closing zero make 26.
            char self[40];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            // Opening the /proc entry reaches the file behind the descriptor even after its name
            // was changed or removed. Unlike dup, it gives a new open file description with its
            // own offset and access mode. O_CLOEXEC is added whatever the caller passes, so the
            // descriptor does not leak into a program started by exec. Without /proc mounted, the
            // open fails.
            return open(self, flags | O_CLOEXEC | O_NOCTTY, 0);
          },
      .ReadLinkAt = [](int fd, const char* path, char* buffer,
                       size_t size) { return readlinkat(fd, path, buffer, size); },
      .PRead = [](int fd, void* buffer, size_t count,
                  off_t offset) { return pread(fd, buffer, count, offset); },
      .PWrite = [](int fd, const void* buffer, size_t count,
                   off_t offset) { return pwrite(fd, buffer, count, offset); },
      .FSync = [](int fd) { return fsync(fd); },
      .Close = [](int fd) { return close(fd); },
      .FStat = [](int fd, struct stat* st) { return fstat(fd, st); },
      .LStat = [](const char* path, struct stat* st) { return lstat(path, st); },
      .Stat = [](const char* path, struct stat* st) { return stat(path, st); },
      .Rename = [](const char* from, const char* to) { return rename(from, to); },
      .RenameAt2 = [](int fromDir, const char* from, int toDir, const char* to,
                      unsigned flags) { return renameat2(fromDir, from, toDir, to, flags); },
      .Link = [](const char* from, const char* to) { return link(from, to); },
      .LinkAt = [](int fromDir, const char* from, int toDir, const char* to,
                   int flags) { return linkat(fromDir, from, toDir, to, flags); },
      .Unlink = [](const char* path) { return unlink(path); },
      .OpenDir = [](const char* path) { return opendir(path); },
      .ReadDir = [](DIR* dir) { return readdir(dir); },
      .CloseDir = [](DIR* dir) { return closedir(dir); },
      .Fcntl = [](int fd, int command, int argument) { return fcntl(fd, command, argument); },
      .Flock = [](int fd, int operation) { return flock(fd, operation); },
      .FChown = [](int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); },
      .FChmod = [](int fd, mode_t mode) { return fchmod(fd, mode); },
      .Kill = [](pid_t pid, int sig) { return kill(pid, sig); },
      .SigAction = [](int sig, const struct sigaction* action,
                      struct sigaction* previous) { return sigaction(sig, action, previous); },
      .SetITimer = [](int which, const itimerval* timer,
                      itimerval* previous) { return setitimer(which, timer, previous); },
  };
  return calls;
}

SystemCalls& System() {
  // A reference to the table in the shared file state, not a copy: an entry replaced through it
  // takes effect for every later call made through System(), while the table of RealSystemCalls
  // stays as it is.
  return Files().calls;
}

}  // namespace brind
