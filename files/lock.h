// The advisory lock that keeps a second editing program off a BRIND.CFG in use.
#pragma once

#include <chrono>
#include <string>

#include "files/record_file.h"

namespace brind {

// Who holds a lock that was refused, as far as the system tells.
struct LockHolder {
  int pid = 0;          // 0: unknown
  std::string program;  // the holder's program name; empty: unknown
};

enum class LockResult : std::uint8_t {
  kHeld,    // this program holds the lock (or the file system has no locks)
  kBusy,    // another process holds it
  kFailed,  // the lock could not be taken (no descriptor left for it, say): errno says why
};

// Takes an exclusive advisory lock on the file that f has open and keeps it until
// the program ends or lets go, also after f is closed. Readers that take no lock,
// such as the BBS main program, are not affected. While another process holds it,
// waits up to `wait` (blocked in the kernel, woken when it is let go; zero: not at
// all). On kBusy, `holder` (when given) says who has the file.
LockResult HoldLock(const RecordFile& f, LockHolder* holder,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// Fails (pending, step kOpen) with the words of a lock that could not be taken:
// "cannot lock BRIND.CFG: Too many open files; nothing was written".
StepDone FailLock(const RecordFile& f, int err);

// Lets go of every lock held: once the record is saved and closed, so that a program
// started just after finds the file free (and for tests, which run a program many
// times in one process).
void ReleaseLocks();

// "cfgedit (process 4242)", or "another program" when the holder is unknown.
std::string DescribeHolder(const LockHolder& holder);

}  // namespace brind
