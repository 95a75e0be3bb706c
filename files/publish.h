// Publishing new files: a new file enters the directory only complete, flushed to disk.
#pragma once

#include <string>

#include "files/record_file.h"

namespace brind {

// For the file layer's steps.

// Whether a new file may be one without a name until it is published.
enum class NewFile : std::uint8_t {
  kUnnamedWherePossible,  // an unnamed file where the file system has them
  kTemporaryName,         // always a temporary name (a rename then replaces an entry at once)
};

// Opens a new file for the name `base` in the directory `dirFd` that is not yet in the
// directory: an unnamed file where `kind` allows it, the file system has them and /proc
// is there to give it its name, else a temporary name of this process beside `base`
// (`temporary`). Returns the descriptor, or -1 with errno. Temporaries left by killed
// runs are removed first, where nothing but this program family can have made them (the
// name's mark, a dead process, the caller's file of no more than one record of
// `recordSize`).
int OpenUnpublished(int dirFd, const std::string& base, NewFile kind, std::uint16_t recordSize,
                    std::string& temporary);
// Removes temporaries of `base` in `dirFd` left by killed runs: our mark, a process that
// is gone, the caller's regular file of one name, empty or `most` bytes long (with
// `partial`, a save's copy cut short by the kill: no more than `most` bytes).
void RemoveStaleTemporaries(int dirFd, const std::string& base, off_t most, bool partial);
// Gives a new file its name in the directory, once its content is on the disk.
// Without replacing, it fails with 5 when the name was taken meanwhile.
bool Publish(RecordFile& f, FileStep step);
// Drops a new file that never got its name.
void Discard(RecordFile& f);
// Removes the temporary `name` of this process from `dirFd` and forgets it.
void RemoveTemporary(int dirFd, std::string& name);
// Removes the temporaries this process made that never got their names: on every
// way out of the program, so that a stop leaves none behind.
void RemoveOwnTemporaries();
// Flushes the directory `dirFd` (any descriptor of it), so that a new entry survives a crash.
void SyncDirectory(int dirFd);
// Moves `from` to `to` in `dirFd` without replacing what may be there: renameat2's
// no-replace, else a hard link, else (file systems with neither, such as some FUSE ones)
// a test just before the rename. 0, or the errno.
int MoveWithoutReplacing(int dirFd, const std::string& from, const std::string& to);
// A temporary name of this process for `base`: "BRIND.CFG.brindovar-<pid>.tmp".
std::string TemporaryName(const std::string& base);
// The name an existing entry takes between the two renames that change only the letter
// case of its name on a file system that folds it: "BRIND.CFG.brindovar-<pid>.ren". A
// run stopped between them leaves the record there; the next resolution of `base` in
// that directory that finds no entry gives it its name back.
std::string HalfwayName(const std::string& base);
bool IsStaleHalfwayName(std::string_view candidate, std::string_view base);
bool RestoreHalfwayRename(int dirFd, const std::string& halfway, const std::string& base);
// Forgets a temporary that got its name: it is no longer removed on the way out.
void ForgetTemporary(int dirFd, const std::string& name);
// Remembers a temporary of this process for removal on every way out; where it cannot
// (no descriptor left), removes it at once and fails with errno.
bool RememberTemporary(int dirFd, const std::string& name);

}  // namespace brind
