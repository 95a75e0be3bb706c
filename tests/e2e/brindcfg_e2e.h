// Shared pieces of brindcfg's end-to-end tests: running the program as a script
// does (arguments, standard input, output and error captured), and records.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"

namespace brind::e2e {

using test::Bytes;

inline std::string BrindcfgPath() {
  return BRINDCFG_PATH;
}
inline std::string SourcePath(const std::string& relative) {
  return std::string(BRIND_SOURCE_DIR) + "/" + relative;
}

struct CfgOptions {
  std::vector<std::string> env{};       // "NAME=value", over LANG=C.UTF-8 and the rest
  std::optional<uid_t> user{};          // run as this user (and its group 65534)
  std::string input{};                  // standard input
  std::string stdoutPath{};             // standard output to this file instead of a pipe
  bool killWhenStopped = false;         // SIGKILL when the child stops itself (BRIND_STOP_AT)
  std::function<void()> whenStopped{};  // else, when given: run it, then let the child go on
  std::vector<std::string> runner{};    // a program that runs brindcfg: strace and its options
};

struct CfgRun {
  int exitCode = -1;  // or 128 + signal number
  std::string out;
  std::string err;
};

inline bool ReadSome(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Runs brindcfg in `directory` with no terminal, as a script or cron would.
inline CfgRun RunCfg(const std::string& directory, const std::vector<std::string>& args,
                     const CfgOptions& options = {}) {
  std::vector<std::string> argStrings = options.runner;
  argStrings.push_back(BrindcfgPath());
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "HOME=" + directory, "LANG=C.UTF-8",
                                         "TERM=xterm"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      envStrings.push_back(std::string(name) + "=" + value);
  for (const std::string& entry : options.env) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(name); });
    envStrings.push_back(entry);
  }
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);

  int in[2];
  int out[2];
  int err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    ADD_FAILURE() << "pipe";
  const int stdoutFile =
      options.stdoutPath.empty() ? -1 : open(options.stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(stdoutFile >= 0 ? stdoutFile : out[1], 1);
    dup2(err[1], 2);
    if (options.user &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(*options.user) != 0))
      _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (stdoutFile >= 0) close(stdoutFile);
  // The input is small: it fits the pipe, so writing it all first cannot block.
  if (!options.input.empty() && write(in[1], options.input.data(), options.input.size()) < 0)
    ADD_FAILURE() << "writing standard input";
  close(in[1]);

  CfgRun run;
  bool outOpen = true;
  bool errOpen = true;
  int status = 0;
  bool reaped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    poll(fds, 2, 100);
    if (outOpen && fds[0].revents != 0) outOpen = ReadSome(out[0], run.out);
    if (errOpen && fds[1].revents != 0) errOpen = ReadSome(err[0], run.err);
    if ((options.killWhenStopped || options.whenStopped) && !reaped &&
        waitpid(pid, &status, WNOHANG | WUNTRACED) == pid && WIFSTOPPED(status)) {
      if (options.killWhenStopped) {
        kill(pid, SIGKILL);
      } else {
        options.whenStopped();
        kill(pid, SIGCONT);
      }
    }
  }
  if (outOpen || errOpen) kill(pid, SIGKILL);
  close(out[0]);
  close(err[0]);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

inline CfgRun RunCfg(const TempDir& dir, const std::vector<std::string>& args,
                     const CfgOptions& options = {}) {
  return RunCfg(dir.path(), args, options);
}

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record of the editor's kind with a varied tail behind every string.
inline Bytes TailedSample() {
  Bytes b = test::SampleRecord();
  const std::pair<std::size_t, std::size_t> strings[] = {{0, 50}, {51, 50}, {111, 20}, {132, 50}};
  for (const auto& [at, capacity] : strings)
    for (std::size_t i = at + 1 + b[at]; i <= at + capacity; ++i)
      b[i] = static_cast<std::uint8_t>(0xA0 + i % 64);
  return b;
}

// A locale that is not installed here, made with localedef below a fresh directory
// (LOCPATH); nothing when localedef is missing.
class EightBitLocale {
 public:
  EightBitLocale() {
    if (system(("localedef -i en_US -f ISO-8859-1 " + dir_.File(kName) + " >/dev/null 2>&1")
                   .c_str()) == 0)
      ready_ = true;
  }
  bool ready() const { return ready_; }
  std::vector<std::string> Env() const {
    return {"LOCPATH=" + dir_.path(), std::string("LANG=") + kName};
  }

 private:
  static constexpr const char* kName = "en_US.ISO-8859-1";
  TempDir dir_;
  bool ready_ = false;
};

// The entry itself (a link is not followed).
inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

}  // namespace brind::e2e
