// What both fuzz targets need: a private scratch directory, a throwing program
// end, a clock that does not wait, and a check that stops the fuzzer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fieldkit/pause.h"
#include "tests/support/fake_clock.h"
#include "tests/support/files.h"
#include "tests/support/program_stop.h"

namespace brind::fuzz {

using test::Bytes;
using test::ProgramEnded;  // EndProgram and StopWithError end one input, not the process

// Makes a fresh directory (in memory where the machine has one), enters it and
// removes it when the process ends. Call once, from LLVMFuzzerInitialize.
void EnterScratchDirectory();

// Runs body with the program end caught; returns the exit code, or -1 when body returned.
template <typename Body>
int RunUntilEnd(Body body);

using test::ReadFile;
void WriteFile(const std::string& name, const Bytes& bytes);
void RemoveFile(const std::string& name);
using test::DirectoryEntries;  // sorted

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
