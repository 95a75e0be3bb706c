// The advisory lock that keeps a second editing program off a BRIND.CFG in use.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "files/record_file.h"

namespace brind {

// Who holds a lock that was refused, as far as the system tells.
struct LockHolder {
  int pid = 0;          // 0: unknown
  std::string program;  // the holder's program name; empty: unknown
  int node = 0;         // the BBS node a door holding it runs on; 0: none or unknown
};

enum class LockResult : std::uint8_t {
  kHeld,  // this program holds the lock (or the file system has no locks)
  kBusy,  // another process holds it
};

// Takes an exclusive advisory lock on the file that f has open and keeps it until
// the program ends or lets go, also after f is closed. Readers that take no lock,
// such as the BBS main program, are not affected. While another process holds it,
// waits up to `wait` (blocked in the kernel, woken when it is let go; zero: not at
// all). On kBusy, `holder` (when given) says who has the file.
LockResult HoldLock(const RecordFile& f, LockHolder* holder,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// Lets go of every lock held: once the record is saved and closed, so that a program
// started just after finds the file free (and for tests, which run a program many
// times in one process).
void ReleaseLocks();

// "cfgedit (process 4242)", "cfgedit on node 3 (process 4242)" for a door, or "another
// program" when the holder is unknown.
std::string DescribeHolder(const LockHolder& holder);

// What a door names its process (the name the system keeps, up to 15 bytes), so that a
// program refused the lock can tell which node holds it: the program's name, '@' and the
// node number, "cfgedit@3". A holder of any other name is a program without a node.
std::string ProgramNameWithNode(std::string_view program, int node);

}  // namespace brind
