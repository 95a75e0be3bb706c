// The run-long lock: flock() on a duplicate of the file's descriptor, kept until exit.
#include "files/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

namespace brind {
namespace {

std::vector<int> heldLocks;  // duplicates of locked files, open until the program ends

// Finds the process holding a flock() lock on the file of `st`, other than this one.
LockHolder FindHolder(const struct stat& st) {
  LockHolder holder;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return holder;
  char line[256];
  while (std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16] = {};
    int pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long inode = 0;
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; waiting entries carry "->".
    if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major, &minor, &inode) !=
        5)
      continue;
    if (std::string_view(kind) != "FLOCK" || pid <= 0 || pid == getpid()) continue;
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino) continue;
    holder.pid = pid;
    break;
  }
  std::fclose(locks);
  if (holder.pid == 0) return holder;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/comm", holder.pid);
  if (std::FILE* comm = std::fopen(path, "re")) {
    char name[64] = {};
    if (std::fgets(name, sizeof name, comm) != nullptr) {
      holder.program = name;
      while (!holder.program.empty() &&
             (holder.program.back() == '\n' || holder.program.back() == '\r'))
        holder.program.pop_back();
    }
    std::fclose(comm);
  }
  return holder;
}

// The end of a wait for a lock: an interval timer whose signal interrupts flock().
volatile std::sig_atomic_t waitTimedOut = 0;
struct sigaction previousAlarm;

void OnWaitTimer(int) {
  waitTimedOut = 1;
}

void StartWaitTimer(std::chrono::milliseconds wait) {
  waitTimedOut = 0;
  struct sigaction action {};
  action.sa_handler = OnWaitTimer;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the waiting flock() returns with EINTR
  sigaction(SIGALRM, &action, &previousAlarm);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(wait.count() / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(wait.count() % 1000 * 1000);
  // Again every 100 ms, so that a signal lost between the test and the wait still ends it.
  timer.it_interval.tv_usec = 100000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void StopWaitTimer() {
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previousAlarm, nullptr);
}

}  // namespace

LockResult HoldLock(const RecordFile& f, LockHolder* holder, std::chrono::milliseconds wait) {
  if (!f.IsOpen()) return LockResult::kHeld;
  // A duplicate shares the open file, and with it the lock; it stays open for the
  // rest of the run, so closing f does not let a second editor in.
  const int fd = fcntl(f.fd, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return LockResult::kHeld;
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0 && errno == EWOULDBLOCK && wait.count() > 0) {
    StartWaitTimer(wait);
    while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR && waitTimedOut == 0) {
    }
    const int err = errno;
    StopWaitTimer();
    errno = err;
  }
  if (result != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) {
      if (holder != nullptr) {
        struct stat st;
        *holder = fstat(fd, &st) == 0 ? FindHolder(st) : LockHolder{};
      }
      close(fd);
      return LockResult::kBusy;
    }
    // No locks on this file system (ENOLCK, EOPNOTSUPP...): nothing to hold.
  }
  heldLocks.push_back(fd);
  return LockResult::kHeld;
}

void ReleaseLocks() {
  for (int fd : heldLocks) close(fd);
  heldLocks.clear();
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid <= 0) return "another program";
  const std::string name = holder.program.empty() ? "a program" : holder.program;
  return name + " (process " + std::to_string(holder.pid) + ")";
}

}  // namespace brind
