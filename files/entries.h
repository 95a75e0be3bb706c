// Directory entries examined before anything is opened: which symbolic links are
// followed, and that only a regular file is ever opened.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "files/step_result.h"

namespace brind {

// Where a name leads, found without opening anything: through the symbolic links
// that are trusted, to the final entry, which an O_PATH descriptor holds. Opening
// that descriptor anew opens exactly the file examined, whatever the name leads to
// meanwhile, and an O_PATH descriptor itself opens no device.
struct Entry {
  int pathFd = -1;    // O_PATH descriptor of the final entry; -1: none
  std::string path;   // the final entry: the name itself, or where its links lead
  struct stat st {};  // the final entry
  int links = 0;      // symbolic links followed to reach it

  Entry() = default;
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

// Why a name is no record file to open; err 0: a regular file, reached through
// trusted links only.
struct EntryProblem {
  int err = 0;                 // errno: ENOENT for no entry and for a link to none
  std::string reason;          // words where the system's would mislead; empty: strerror(err)
  bool untrustedLink = false;  // a link that is not followed
};

// Follows `name` (a path from the current directory) to its final entry. A symbolic
// link is followed only when it belongs to the user running the program or to the
// owner of the directory that holds it, as the kernel's rule for sticky directories
// has it, applied to every directory: a link another user planted in a directory
// shared by a group is refused (EACCES, its owner named in the reason). The final
// entry must be a regular file.
EntryProblem Examine(const std::string& name, Entry& entry);

// Opens the examined regular file with `flags` (O_RDONLY or O_RDWR), checked to be
// that very file; -1 with errno otherwise.
int OpenEntry(const Entry& entry, int flags);

// Fails with 5 (pending, step kResolve) when `name` is a symbolic link that is not
// followed, so that a program can refuse it before it touches a file, and say whose
// it is; no disk step is counted.
StepDone RefuseUntrustedLink(std::string_view name);

// The owner of `uid` by name, "uid 1001" where the system has none.
std::string UserName(uid_t uid);

}  // namespace brind
