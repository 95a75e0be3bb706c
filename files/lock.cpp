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
#include <string>
#include <vector>

#include "files/file_state.h"
#include "files/system_calls.h"

namespace brind {
namespace {

// Calls `each` with every line of the system file at `path` (one of /proc) until it
// returns true; false when none did or the file cannot be read.
template <class Each>
bool ScanLines(const char* path, Each each) {
  const int fd = System().Open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  bool found = false;
  std::string pending;
  char chunk[4096];
  off_t at = 0;
  while (!found) {
    const ssize_t n = System().PRead(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; !found && (end = pending.find('\n', start)) != std::string::npos;
         start = end + 1)
      found = each(pending.substr(start, end - start));
    pending.erase(0, start);
  }
  if (!found && !pending.empty()) found = each(pending);
  System().Close(fd);
  return found;
}

// Finds the process holding a flock() lock on the file of `st`, other than this one.
LockHolder FindHolder(const struct stat& st) {
  LockHolder holder;
  ScanLines("/proc/locks", [&](const std::string& line) {
    char kind[16] = {};
    int pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;  // 64 bits also where a long has 32
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; waiting entries carry "->".
    if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &major, &minor,
                    &inode) != 5)
      return false;
    if (std::string_view(kind) != "FLOCK" || pid <= 0 || pid == getpid()) return false;
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino)
      return false;
    holder.pid = pid;
    return true;
  });
  if (holder.pid == 0) return holder;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/comm", holder.pid);
  ScanLines(path, [&](const std::string& name) {
    holder.program = name.substr(0, 63);
    while (!holder.program.empty() && holder.program.back() == '\r') holder.program.pop_back();
    return true;  // the first line is the name
  });
  // A door's name carries its node: "cfgedit@3".
  const std::size_t at = holder.program.rfind('@');
  if (at != std::string::npos && at > 0 && at + 1 < holder.program.size() &&
      holder.program.find_first_not_of("0123456789", at + 1) == std::string::npos &&
      holder.program.size() - at - 1 <= 5) {
    holder.node = std::stoi(holder.program.substr(at + 1));
    holder.program.resize(at);
  }
  return holder;
}

// The end of a wait for a lock: an interval timer whose signal interrupts flock().
void OnWaitTimer(int) {
  Files().lockWaitOver = 1;
}

void StartWaitTimer(std::chrono::milliseconds wait) {
  Files().lockWaitOver = 0;
  struct sigaction action {};
  action.sa_handler = OnWaitTimer;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the waiting flock() returns with EINTR
  System().SigAction(SIGALRM, &action, &Files().alarmBeforeWait);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(wait.count() / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(wait.count() % 1000 * 1000);
  // Again every 100 ms, so that a signal lost between the test and the wait still ends it.
  timer.it_interval.tv_usec = 100000;
  System().SetITimer(ITIMER_REAL, &timer, nullptr);
}

void StopWaitTimer() {
  itimerval off{};
  System().SetITimer(ITIMER_REAL, &off, nullptr);
  System().SigAction(SIGALRM, &Files().alarmBeforeWait, nullptr);
}

}  // namespace

LockResult HoldLock(const RecordFile& f, LockHolder* holder, std::chrono::milliseconds wait) {
  if (!f.IsOpen()) return LockResult::kHeld;
  // A duplicate shares the open file, and with it the lock; it stays open for the
  // rest of the run, so closing f does not let a second editor in.
  const int fd = System().Fcntl(f.fd, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return LockResult::kHeld;
  int result;
  while ((result = System().Flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0 && errno == EWOULDBLOCK && wait.count() > 0) {
    StartWaitTimer(wait);
    while ((result = System().Flock(fd, LOCK_EX)) != 0 && errno == EINTR &&
           Files().lockWaitOver == 0) {
    }
    const int err = errno;
    StopWaitTimer();
    errno = err;
  }
  if (result != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) {
      if (holder != nullptr) {
        struct stat st;
        *holder = System().FStat(fd, &st) == 0 ? FindHolder(st) : LockHolder{};
      }
      System().Close(fd);
      return LockResult::kBusy;
    }
    // No locks on this file system (ENOLCK, EOPNOTSUPP...): nothing to hold.
  }
  Files().heldLocks.push_back(fd);
  return LockResult::kHeld;
}

void ReleaseLocks() {
  for (int fd : Files().heldLocks) System().Close(fd);
  Files().heldLocks.clear();
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid <= 0) return "another program";
  const std::string name = holder.program.empty() ? "a program" : holder.program;
  const std::string node = holder.node > 0 ? " on node " + std::to_string(holder.node) : "";
  return name + node + " (process " + std::to_string(holder.pid) + ")";
}

std::string ProgramNameWithNode(std::string_view program, int node) {
  // The system keeps 15 bytes of a name: the program's is cut so that the node fits whole.
  constexpr std::size_t kNameBytes = 15;
  const std::string number = std::to_string(node);
  std::string name(program.substr(0, kNameBytes - 1 - number.size()));
  name += '@';
  name += number;
  return name;
}

}  // namespace brind
