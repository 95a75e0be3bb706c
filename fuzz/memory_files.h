// An in-memory file layer for the fuzz targets: one directory of files kept in
// memory, behind the table of the file layer's system calls, so that a run
// touches no disk and waits for no flush.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/system_calls.h"

namespace brind::fuzz {

using MemoryBytes = std::vector<std::uint8_t>;

// The calls of the in-memory directory. It is the working directory: paths are
// names in it ("BRIND.CFG", "./BRIND.CFG") or the directory itself ("."). There
// are no symbolic links and no other directories. O_TMPFILE makes an unnamed file
// that linkat() through /proc/self/fd/N or AT_EMPTY_PATH gives a name.
const SystemCalls& MemorySystemCalls();

// Puts the in-memory calls into the file layer's table.
void UseMemoryFiles();

// Removes every name of the directory; files still open stay readable through
// their descriptors until they are closed.
void ClearMemoryFiles();

std::optional<MemoryBytes> ReadMemoryFile(const std::string& name);
void WriteMemoryFile(const std::string& name, const MemoryBytes& bytes);
void RemoveMemoryFile(const std::string& name);
std::vector<std::string> MemoryFileNames();  // sorted

}  // namespace brind::fuzz
