// The fuzz targets' scratch directory, program end and checks.
#include "fuzz/fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/ctrl_break.h"
#include "files/lock.h"
#include "files/record_file.h"

namespace brind::fuzz {
namespace {

std::string scratch;

void RemoveScratch() {
  if (scratch.empty()) return;
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

void EnterScratchDirectory() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/brind-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("brind fuzz: scratch directory");
    std::abort();
  }
  scratch = pattern;
  std::atexit(RemoveScratch);
  __sanitizer_set_death_callback(RemoveScratch);  // a sanitizer report ends the process too
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  Check(test::WriteFile(name, bytes), "the input file could not be written");
}

void RemoveFile(const std::string& name) {
  unlink(name.c_str());
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "brind fuzz: property broken: %s\n", what);
  RemoveScratch();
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
