// cfgedit as a door beside cfgedit on a terminal: the bytes and the write calls each update
// puts on the line, over the caller's socket (telnet) and on a pseudo-terminal of the same
// BBS family (TERM=ansi, code page 437). The door's sends are counted by strace.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Line { kTerminal, kDoor };

// The descriptor the door inherits the socket as.
constexpr int kHandle = 5;

// cfgedit on one line or the other; the test reads what it writes.
class Run {
 public:
  explicit Run(Line line) : line_(line) {
    char dir[] = "/tmp/door_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = dir;
    if (line == Line::kTerminal) {
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      pid_ = forkpty(&fd_, nullptr, nullptr, &size);
      if (pid_ < 0) throw std::runtime_error("forkpty");
      if (pid_ == 0) {
        if (chdir(dir) != 0) _exit(127);
        setenv("TERM", "ansi", 1);
        setenv("BRIND_CHARSET", "cp437", 1);
        execl(CFGEDIT_PATH, CFGEDIT_PATH, static_cast<char*>(nullptr));
        _exit(127);
      }
    } else {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("socketpair");
      std::ofstream(dir_ / "door32.sys")
          << "2\n"
          << kHandle << "\n38400\nBench BBS\n1\nSysop\nsysop\n255\n60\n1\n1\n";
      pid_ = fork();
      if (pid_ < 0) throw std::runtime_error("fork");
      if (pid_ == 0) {
        setsid();
        dup2(pair[1], kHandle);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        if (chdir(dir) != 0) _exit(127);
        // A send() is no write call to /proc/<pid>/io: strace counts them.
        execlp("strace", "strace", "-qq", "-e", "trace=sendto", "-o", "sends.txt", CFGEDIT_PATH,
               "--door32", "door32.sys", static_cast<char*>(nullptr));
        _exit(127);
      }
      close(pair[1]);
      fd_ = pair[0];
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Run() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(fd_);
    std::filesystem::remove_all(dir_);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  std::size_t Bytes() const { return out_.size(); }
  void Send(std::string_view keys) {
    if (write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("write");
  }
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (out_.find(text) == std::string::npos) {
      if (!Read(deadline)) return false;
    }
    return true;
  }
  // Reads until the program has written nothing for `quiet`.
  void WaitQuiet(std::chrono::milliseconds quiet = 300ms) {
    while (Read(Clock::now() + quiet)) {
    }
  }
  // The write system calls so far (/proc/<pid>/io), or the door's sends to the caller.
  std::int64_t WriteCalls() const {
    if (line_ == Line::kDoor) {
      std::ifstream sends(dir_ / "sends.txt");
      std::int64_t count = 0;
      for (std::string call; std::getline(sends, call);) count += call.starts_with("sendto(");
      return count;
    }
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
      if (key == "syscw:") return value;
    }
    return -1;
  }

 private:
  bool Read(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd in{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  Line line_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};

// One scripted session: the bytes and write calls of each update.
void BM_DoorUpdates(benchmark::State& state) {
  const Line line = state.range(0) == 0 ? Line::kTerminal : Line::kDoor;
  for (auto _ : state) {
    Run run(line);
    if (!run.WaitFor("Select : ")) {
      state.SkipWithError("no main screen");
      return;
    }
    run.WaitQuiet();
    std::size_t bytes = run.Bytes();
    std::int64_t writes = run.WriteCalls();
    state.counters["first_paint_B"] = static_cast<double>(bytes);
    auto step = [&](const char* name, std::string_view keys) {
      run.Send(keys);
      run.WaitQuiet();
      if (name != nullptr) {
        state.counters[std::string(name) + "_B"] = static_cast<double>(run.Bytes() - bytes);
        state.counters[std::string(name) + "_writes"] =
            static_cast<double>(run.WriteCalls() - writes);
      }
      bytes = run.Bytes();
      writes = run.WriteCalls();
    };
    step("second_pass", "7");
    step("unchanged_redraw", "7");
    step(nullptr, "b");
    step("typed_char", "x");
    step(nullptr, "\x19");
    step("burst", "abcdefghijklmnopqrstuvwxyz0123456789ABC");
    step(nullptr, "\r");
    step("exit", "\r");
  }
  state.SetLabel(line == Line::kTerminal ? "terminal (ansi)" : "door (telnet socket)");
}
BENCHMARK(BM_DoorUpdates)
    ->ArgName("door")
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
