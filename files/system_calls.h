// The system calls of the file layer, made through one table that tests replace.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <sys/types.h>

namespace brind {

// Every system call of the file layer goes through this table, so that a test (or
// the fault seam of test builds) can make one fail and the code after it runs exactly
// as it runs after a real failure. Only calls that cannot fail (getpid, geteuid) and
// the user database (getpwuid) are made directly. Names are looked up one component
// at a time, each relative to the directory descriptor of the one before: no call is
// handed a path of more than one component, except the fixed ones of the system
// ("/", "/proc/...").
struct SystemCalls {
  int (*OpenAt)(int dir, const char* path, int flags, mode_t mode);  // also O_TMPFILE
  // Opens the file that the descriptor `fd` names (an O_PATH one too) anew through
  // /proc/self/fd, with `flags`: a new open of that very file, whatever its name leads
  // to meanwhile. ENOENT where there is no /proc (chroots, jails).
  int (*Reopen)(int fd, int flags);
  // The target of the symbolic link that `fd` names (O_PATH | O_NOFOLLOW, path "").
  ssize_t (*ReadLinkAt)(int fd, const char* path, char* buffer, size_t size);
  ssize_t (*PRead)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*PWrite)(int fd, const void* buffer, size_t count, off_t offset);
  int (*FSync)(int fd);
  int (*Close)(int fd);
  int (*FStat)(int fd, struct stat* st);
  int (*FStatAt)(int dir, const char* path, struct stat* st, int flags);
  int (*RenameAt2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  int (*LinkAt)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*UnlinkAt)(int dir, const char* path, int flags);
  DIR* (*FdOpenDir)(int fd);  // the entries of a directory, for name resolution
  dirent* (*ReadDir)(DIR* dir);
  int (*CloseDir)(DIR* dir);
  // fcntl() with an int argument: F_DUPFD_CLOEXEC, F_GETFL, F_SETFL.
  int (*Fcntl)(int fd, int command, int argument);
  int (*Flock)(int fd, int operation);  // the lock against a second editing program
  int (*FChown)(int fd, uid_t owner, gid_t group);
  int (*FChmod)(int fd, mode_t mode);
  // Extended attributes (the ACL among them), kept when a file is replaced.
  ssize_t (*FListXattr)(int fd, char* list, size_t size);
  ssize_t (*FGetXattr)(int fd, const char* name, void* value, size_t size);
  int (*FSetXattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*FRemoveXattr)(int fd, const char* name);
  int (*FChdir)(int fd);
  int (*FStatFs)(int fd, struct statfs* st);             // the kind of file system a file is on
  int (*GetRLimit)(int resource, struct rlimit* limit);  // the file-size limit
  // The kernel's guard of hard links (fs.protected_hardlinks): 1 on, 0 off, -1 unknown
  // (no /proc to read it from).
  int (*ProtectedHardlinks)();
  int (*Kill)(pid_t pid, int sig);  // signal 0: whether the process of a temporary still runs
  // The timer that ends a wait for the lock, and its signal.
  int (*SigAction)(int sig, const struct sigaction* action, struct sigaction* previous);
  int (*SetITimer)(int which, const itimerval* timer, itimerval* previous);
};

// The system's own calls.
const SystemCalls& RealSystemCalls();
// The table the file layer calls through: the system's calls, or in test builds
// the fault seam's, which pass every call on to the system unless a fault is set.
SystemCalls& System();

}  // namespace brind
