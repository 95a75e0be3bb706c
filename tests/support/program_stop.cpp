// Test support: a throwing end handler and a scratch current directory.
#include "tests/support/program_stop.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "files/lock.h"
#include "files/record_file.h"
#include "runtime/program_end.h"
#include "runtime/testing.h"

namespace brind::test {
void ThrowProgramEnded(int code) {
  throw ProgramEnded{code};
}

int RunUntilEnd(const std::function<void()>& body) {
  ReleaseLocks();  // a run of the program before this one in the same process
  ClearBreak();
  LastIoError();
  SetEndHandler(ThrowProgramEnded);
  int code = -1;
  try {
    body();
  } catch (const ProgramEnded& ended) {
    code = ended.code;
  }
  SetEndHandler(nullptr);
  ClearBreak();
  return code;
}

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/brind-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) std::abort();
  path_ = made;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace brind::test
