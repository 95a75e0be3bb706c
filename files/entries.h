// Directory entries examined before anything is opened: names resolved one component at
// a time, which symbolic links are followed, and that only a regular file is ever opened.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "files/step_result.h"
#include "runtime/arguments.h"

namespace brind {

// Where a name leads, found without opening anything: one component at a time, each
// looked up in the directory descriptor of the one before without following a link
// (O_PATH | O_NOFOLLOW), through the symbolic links that are trusted, to the final
// entry, which an O_PATH descriptor holds. The directory that holds the final entry is
// held too, so that a new file, a rename and a reopen act in that very directory,
// whatever its path leads to meanwhile.
struct Entry {
  int dirFd = -1;        // O_PATH descriptor of the directory holding the final entry
  struct stat dirSt {};  // that directory
  std::string base;      // the final entry's name in it
  int pathFd = -1;       // O_PATH descriptor of the final entry; -1: none (missing)
  std::string path;      // the final entry: the name itself, or where its links lead
  struct stat st {};     // the final entry
  int links = 0;         // symbolic links followed to reach it

  Entry() = default;
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  // Hands the directory's descriptor to the caller (-1 when none).
  int TakeDirectory();
};

// Why a name is no record file to open; err 0: a regular file, reached through
// trusted links only.
struct EntryProblem {
  int err = 0;                 // errno: ENOENT for no entry and for a link to none
  std::string reason;          // words where the system's would mislead; empty: strerror(err)
  bool untrustedLink = false;  // a link that is not followed
};

// Where a walk starts: the current directory, or a directory held open.
struct Start {
  int dirFd = -1;           // -1: the current directory
  std::string shown = ".";  // its path, for the words
};

// Follows `name` from `start` to its final entry. Every symbolic link met on the way,
// the name's own and each in the targets of links, is followed only when it belongs to
// the user running the program or to root: a link another member of a board's group
// planted, in place of the file or of any directory on the way, is refused (EACCES,
// the link and its owner named in the reason). With `followFinal` false a link at the
// end is the final entry itself. A missing final entry gives ENOENT with dirFd and
// base set, for a file to be created there.
EntryProblem Locate(const Start& start, const std::string& name, Entry& entry,
                    bool followFinal = true);

// Locate for a record file: the final entry must be a regular file, and where the
// kernel does not guard hard links, one with one name (or in a directory that only
// the caller may write).
EntryProblem Examine(const Start& start, const std::string& name, Entry& entry);
inline EntryProblem Examine(const std::string& name, Entry& entry) {
  return Examine(Start{}, name, entry);
}

// Opens the directory `name` (from `start`) as Locate walks to it: an O_PATH
// descriptor, -1 with `problem` set otherwise.
int OpenDirectory(const Start& start, const std::string& name, EntryProblem& problem);

// Makes `path` the current directory, reached as Locate walks to it (every link on the
// way trusted); false with the reason otherwise.
bool ChangeDirectoryByWalk(const std::string& path, std::string& reason);
// Changes to the directory the options name (-C), if any, as ChangeDirectoryByWalk does;
// ends the program with the words and exit code 1 when it cannot.
void EnterBoardDirectory(const ProgramOptions& options);

// Opens the examined regular file with `flags` (O_RDONLY or O_RDWR), checked to be
// that very file; -1 with errno otherwise.
int OpenEntry(const Entry& entry, int flags);
// Opens the file whose O_PATH (or any) descriptor is `fd` anew with `flags`: through
// /proc where there is one, else by its name `base` in the directory `dirFd` without
// following a link, checked to be the file of `expected` (ESTALE when the name leads
// elsewhere now).
int ReopenFile(int fd, int dirFd, const std::string& base, const struct stat& expected, int flags);

// Fails with 5 (pending, step kResolve) when `name` leads through a symbolic link that
// is not followed, so that a program can refuse it before it touches a file, and say
// whose it is; no disk step is counted.
StepDone RefuseUntrustedLink(std::string_view name);

// The owner of `uid` by name, "uid 1001" where the system has none.
std::string UserName(uid_t uid);

}  // namespace brind
