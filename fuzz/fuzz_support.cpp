// The fuzz targets' directory, program end and checks.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "files/lock.h"
#include "files/record_file.h"
#include "fuzz/memory_files.h"
#include "runtime/program_end.h"
#include "runtime/testing.h"

namespace brind::fuzz {

void UseMemoryDirectory() {
  UseMemoryFiles();
}

void ClearDirectory() {
  ClearMemoryFiles();
}

std::optional<Bytes> ReadFile(const std::string& name) {
  return ReadMemoryFile(name);
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  WriteMemoryFile(name, bytes);
}

std::vector<std::string> DirectoryEntries() {
  return MemoryFileNames();
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "brind fuzz: property broken: %s\n", what);
  std::abort();
}

void InstallThrowingEnd() {
  SetEndHandler(test::ThrowProgramEnded);
}

void ResetProgramState() {
  ReleaseLocks();  // the run before this one in the same process
  ClearBreak();
  LastIoError();
}

}  // namespace brind::fuzz
