// The table of the file layer's system calls and the system's own entries.
#include "files/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "files/file_state.h"

namespace brind {
namespace {

// Fills one table of function pointers with thin forwards to the operating system, and hands out
// the table the file layer calls through. The lambdas capture nothing, so they convert to plain
// pointers, and a caller sees the system's own return value and errno. RealSystemCalls() gives a
// constant table, while System() gives the changeable one held in the file layer's state. The one
// entry with parsing of its own reads a kernel setting and reduces it to 1, 0 or -1, where -1
// covers a failed open, a failed read and unexpected text.
int ReadProtectedHardlinks() {
  const int fd = open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // Zero-filled and read one byte short, so that the text ends in a NUL and value[1] can be tested
  // even after a one-byte read.
  char value[8] = {};
  const ssize_t n = read(fd, value, sizeof value - 1);
  // Closed before the result is judged, so that no return below leaks the descriptor.
  close(fd);
  if (n <= 0) return -1;
  // The digit must stand alone: "1\n" gives 1, while "10\n" fails both tests and gives -1.
  if (value[0] == '1' && (value[1] == '\n' || value[1] == '\0')) return 1;
  if (value[0] == '0' && (value[1] == '\n' || value[1] == '\0')) return 0;
  return -1;
}

}  // namespace

const SystemCalls& RealSystemCalls() {
  // Built once, on the first call. The entries must keep the order in which the struct declares
  // them, and one left out would be a null pointer.
  static const SystemCalls calls = {
      .OpenAt = [](int dir, const char* path, int flags,
                   mode_t mode) { return openat(dir, path, flags, mode); },
      .Reopen =
          [](int fd, int flags) {
            // Room enough: 14 characters of prefix, at most 11 for an int and the NUL make 26.
            char self[40];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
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
      .FStatAt = [](int dir, const char* path, struct stat* st,
                    int flags) { return fstatat(dir, path, st, flags); },
      .RenameAt2 = [](int fromDir, const char* from, int toDir, const char* to,
                      unsigned flags) { return renameat2(fromDir, from, toDir, to, flags); },
      .LinkAt = [](int fromDir, const char* from, int toDir, const char* to,
                   int flags) { return linkat(fromDir, from, toDir, to, flags); },
      .UnlinkAt = [](int dir, const char* path, int flags) { return unlinkat(dir, path, flags); },
      .FdOpenDir = [](int fd) { return fdopendir(fd); },
      .ReadDir = [](DIR* dir) { return readdir(dir); },
      .CloseDir = [](DIR* dir) { return closedir(dir); },
      .Fcntl = [](int fd, int command, int argument) { return fcntl(fd, command, argument); },
      .Flock = [](int fd, int operation) { return flock(fd, operation); },
      .FChown = [](int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); },
      .FChmod = [](int fd, mode_t mode) { return fchmod(fd, mode); },
      .FListXattr = [](int fd, char* list, size_t size) { return flistxattr(fd, list, size); },
      .FGetXattr = [](int fd, const char* name, void* value,
                      size_t size) { return fgetxattr(fd, name, value, size); },
      .FSetXattr = [](int fd, const char* name, const void* value, size_t size,
                      int flags) { return fsetxattr(fd, name, value, size, flags); },
      .FRemoveXattr = [](int fd, const char* name) { return fremovexattr(fd, name); },
      .FChdir = [](int fd) { return fchdir(fd); },
      .FStatFs = [](int fd, struct statfs* st) { return fstatfs(fd, st); },
      .GetRLimit =
          [](int resource, struct rlimit* limit) {
            // The C++ declaration in glibc takes an enumeration here, and an int does not convert
            // to one by itself.
            return getrlimit(static_cast<__rlimit_resource>(resource), limit);
          },
      .ProtectedHardlinks = ReadProtectedHardlinks,
      .Kill = [](pid_t pid, int sig) { return kill(pid, sig); },
      .SigAction = [](int sig, const struct sigaction* action,
                      struct sigaction* previous) { return sigaction(sig, action, previous); },
      .SetITimer = [](int which, const itimerval* timer,
                      itimerval* previous) { return setitimer(which, timer, previous); },
  };
  return calls;
}

// An assignment through this reference changes the calls made through the table from then on.
SystemCalls& System() {
  return Files().calls;
}

}  // namespace brind
