// What both fuzz targets need: an in-memory directory, a throwing program end, a
// clock that does not wait, and a check that stops the fuzzer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fieldkit/clock.h"
#include "tests/support/fake_clock.h"
#include "tests/support/files.h"
#include "tests/support/program_stop.h"

namespace brind::fuzz {

using test::Bytes;
using test::ProgramEnded;  // EndProgram and StopWithError end one input, not the process

// Puts the file layer on the in-memory directory (no disk, no flush). Call once,
// from LLVMFuzzerInitialize.
void UseMemoryDirectory();
// Empties the directory, so that every input starts from the same one.
void ClearDirectory();

// Runs body with the program end caught; returns the exit code, or -1 when body returned.
template <typename Body>
int RunUntilEnd(Body body);

std::optional<Bytes> ReadFile(const std::string& name);
void WriteFile(const std::string& name, const Bytes& bytes);
std::vector<std::string> DirectoryEntries();  // sorted

// Reports a broken property of the run and aborts, which the fuzzer records as a crash.
void Check(bool condition, const char* what);

void InstallThrowingEnd();
void ResetProgramState();  // no pending break, no pending file error

template <typename Body>
int RunUntilEnd(Body body) {
  ResetProgramState();
  try {
    body();
  } catch (const ProgramEnded& ended) {
    ResetProgramState();
    return ended.code;
  }
  ResetProgramState();
  return -1;
}

}  // namespace brind::fuzz
