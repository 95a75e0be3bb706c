// The file layer's program-wide state, in one struct: what a failed step leaves for the
// check after it, the table of system calls, the locks held, the temporaries made, and
// the fault seam of test builds.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "files/fault_seam.h"
#include "files/step_result.h"
#include "files/system_calls.h"

namespace brind {

// A fault the seam of test builds set on the system calls of the current step.
struct ArmedFault {
  bool set = false;
  FileStep step = FileStep::kOpen;
  int number = 0;          // the error number the step must fail with
  int err = 0;             // the errno its call fails with
  bool endOfFile = false;  // a read finds the end of the file instead
  bool taken = false;      // a call of the step failed
};

struct FilesState {
  // Program-wide, as the run-time error of the DOS design is: a failed step leaves its
  // number for the check that follows it, in whatever part of the program.
  int pendingError = 0;  // the number of a failed step, until it is taken
  Failure lastFailure;   // the last failed step, for the report and the programs' words
  // Program-wide, as the system itself is: every file of the program uses the same calls.
  SystemCalls calls = DefaultSystemCalls();
  std::vector<int> heldLocks;  // duplicates of locked files, open until the program lets go
  volatile std::sig_atomic_t lockWaitOver = 0;  // the timer that ends a wait for a lock rang
  struct sigaction alarmBeforeWait {};          // SIGALRM's action before the wait, put back
  // The temporaries this process made and has not yet named or removed (the process
  // number is in their names), removed on every way out: each a name in a directory
  // held open (its descriptor owned by this list).
  struct OwnTemporary {
    int dirFd;
    std::string name;
  };
  std::vector<OwnTemporary> ownTemporaries;
  // The fault seam of test builds. The numbering runs across every file of one run, as
  // the environment of a whole program names it.
  int stepCount = 0;   // file steps begun so far
  int faultStep = -1;  // the step that fails; -1: not yet read from the environment
  int faultError = 0;  // the number it fails with
  int stopStep = 0;    // the step before which the process stops itself; 0: none
  ArmedFault armed;    // the fault set on the calls of the current step
};

// Inline, as it is read by every console write (the pending error): one object for the
// whole program all the same.
inline FilesState& Files() {
  static FilesState state;
  return state;
}

}  // namespace brind
