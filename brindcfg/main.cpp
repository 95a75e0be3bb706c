// brindcfg's entry: the locale's character set, the run, then its output.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "locale_text.h"

namespace {

// Writes all of text; the errno of a failed write, or 0.
int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  brind::UseLocaleCharset();
  const std::vector<std::string> args(argv + 1, argv + argc);
  brind::RunResult result = brind::RunBrindcfg(args);
  if (const int err = WriteAll(STDOUT_FILENO, result.out); err != 0) {
    result.err += "brindcfg: standard output: " + std::string(std::strerror(err)) + "\n";
    if (result.exitCode == brind::kExitOk) result.exitCode = brind::kExitProblem;
  }
  WriteAll(STDERR_FILENO, result.err);
  return result.exitCode;
}
