// Catching the end of a program in a test: EndProgram and StopWithError throw ProgramEnded.
#pragma once

#include <functional>
#include <string>

namespace brind::test {

// Thrown by the test end handler: EndProgram and StopWithError end one run, not the process.
struct ProgramEnded {
  int code;
};
// The end handler that throws it.
[[noreturn]] void ThrowProgramEnded(int code);

// Runs body with the end handler replaced; returns the exit code it ended with,
// or -1 when it returned normally. Clears a pending Ctrl-Break and file error first.
int RunUntilEnd(const std::function<void()>& body);

// A fresh empty current directory for the test, left again when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace brind::test
