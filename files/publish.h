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

// Opens a new file for `path` that is not yet in the directory: an unnamed file where
// `kind` allows it and the file system has them, else a temporary name of this process
// beside `path` (f.temporary). Returns the descriptor, or -1 with errno. Temporaries
// left by killed runs are removed first, where nothing but this program family can
// have made them (the name's mark, a dead process, the caller's file of no more than
// one record of `recordSize`).
int OpenUnpublished(RecordFile& f, const std::string& path, NewFile kind, std::uint16_t recordSize);
// Gives a new file its name in the directory, once its content is on the disk.
// Without replacing, it fails with 5 when the name was taken meanwhile.
bool Publish(RecordFile& f, FileStep step);
// Drops a new file that never got its name.
void Discard(RecordFile& f);
// Removes the temporaries this process made that never got their names: on every
// way out of the program, so that a stop leaves none behind.
void RemoveOwnTemporaries();
// Flushes the directory that holds `path`, so that a new entry survives a crash.
void SyncDirectoryOf(const std::string& path);

}  // namespace brind
