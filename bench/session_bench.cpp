// cfgedit as a user runs it, in a pseudo-terminal: start-up time, peak memory and the CPU it
// uses while it waits for keys and over a whole editing run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whether the terminal answers cfgedit's start-up cursor position request, as
// terminals do; without an answer the program waits for it a moment.
enum class Probe { kAnswered, kUnanswered };

class Session {
 public:
  explicit Session(Probe probe) : probe_(probe) {
    char dir[] = "/tmp/session_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = dir;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      if (chdir(dir) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      execl(CFGEDIT_PATH, "cfgedit", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Session() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    std::filesystem::remove_all(dir_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Clock::time_point Started() const { return started_; }

  // Reads output until `text` has arrived since the last call; false after the time-out.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const std::size_t at = out_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!Read(deadline)) return false;
    }
  }

  // Reads until the program has written nothing for `quiet`.
  void WaitQuiet(std::chrono::milliseconds quiet = 300ms) {
    while (Read(Clock::now() + quiet)) {
    }
    seen_ = out_.size();
  }

  void Send(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("write to the terminal");
  }

  // CPU time used so far, in nanoseconds: the scheduler's own account where the kernel
  // keeps one, else utime + stime from /proc/<pid>/stat (in clock ticks).
  std::int64_t CpuNs() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    std::int64_t ns = -1;
    if (schedstat >> ns) return ns;
    return StatTicks() * (1000000000 / sysconf(_SC_CLK_TCK));
  }

  // utime + stime from /proc/<pid>/stat, in clock ticks.
  std::int64_t StatTicks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    std::int64_t utime = 0;
    std::int64_t stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 14) utime = std::stoll(field);
      if (n == 15) stime = std::stoll(field);
    }
    return utime + stime;
  }

  // VmHWM from /proc/<pid>/status, in kB.
  long PeakKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }

  // Waits for the end; the CPU time of the whole run in microseconds.
  std::int64_t WaitEnd() {
    const auto deadline = Clock::now() + 10s;
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
      Read(std::min(deadline, Clock::now() + 10ms));
      if (Clock::now() > deadline) throw std::runtime_error("cfgedit did not end");
    }
    ended_ = true;
    maxRssKb_ = usage.ru_maxrss;
    auto us = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
  }
  long MaxRssKb() const { return maxRssKb_; }
  pid_t Pid() const { return pid_; }

 private:
  // Takes in what the program wrote; false when nothing came before the deadline.
  bool Read(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0) return false;
    char buffer[8192];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    if (probe_ == Probe::kAnswered && !answered_ && out_.find("\x1b[6n") != std::string::npos) {
      answered_ = true;
      Send("\x1b[1;2R");  // a UTF-8 terminal: the probe character took one column
    }
    return true;
  }

  Probe probe_;
  std::string dir_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
  std::size_t seen_ = 0;
  bool answered_ = false;
  bool ended_ = false;
  long maxRssKb_ = 0;
  Clock::time_point started_;
};

constexpr const char* kSelect = "Select : ";
constexpr std::chrono::seconds kWindow{2};  // each idle measurement

// From exec to the first complete main screen, and the memory it takes by then.
void BM_StartUp(benchmark::State& state) {
  const auto probe = static_cast<Probe>(state.range(0));
  long peakKb = 0;
  for (auto _ : state) {
    Session s(probe);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    const auto elapsed = Clock::now() - s.Started();
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    peakKb = s.PeakKb();
    kill(s.Pid(), SIGTERM);  // Ctrl-Break: ends at once, nothing saved
    s.WaitEnd();
  }
  state.counters["VmHWM_kB"] = static_cast<double>(peakKb);
  state.SetLabel(probe == Probe::kAnswered ? "terminal answers the probe"
                                           : "no answer to the probe");
}
BENCHMARK(BM_StartUp)
    ->ArgName("unanswered")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// CPU used while cfgedit waits: at "Select : ", in a text field (after A) and in a
// number field (after D), about two seconds each.
void BM_IdleCpu(benchmark::State& state) {
  double selectUs = 0;
  double textUs = 0;
  double numberUs = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    Session s(Probe::kAnswered);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    s.WaitQuiet();
    const std::int64_t ticks0 = s.StatTicks();
    auto idle = [&s] {
      const std::int64_t before = s.CpuNs();
      std::this_thread::sleep_for(kWindow);
      return static_cast<double>(s.CpuNs() - before) / 1000.0;
    };
    selectUs = idle();
    s.Send("A");
    s.WaitQuiet();
    textUs = idle();
    s.Send("\r");  // the name as it was
    s.WaitQuiet();
    s.Send("D");
    s.WaitQuiet();
    numberUs = idle();
    ticks = s.StatTicks() - ticks0;
    state.SetIterationTime(3 * std::chrono::duration<double>(kWindow).count());
    kill(s.Pid(), SIGTERM);
    s.WaitEnd();
  }
  state.counters["select_cpu_us"] = selectUs;
  state.counters["text_field_cpu_us"] = textUs;
  state.counters["number_field_cpu_us"] = numberUs;
  state.counters["stat_ticks"] = static_cast<double>(ticks);  // utime + stime over all three
}

// A whole run: start, edit the BBS name, save with Enter, the one-second exit pause.
void BM_EditingRun(benchmark::State& state) {
  double cpuMs = 0;
  long maxRssKb = 0;
  for (auto _ : state) {
    Session s(Probe::kAnswered);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    s.Send("B");
    s.WaitQuiet(100ms);
    s.Send("Node 7\r");
    s.WaitQuiet(100ms);
    s.Send("\r");
    if (!s.WaitFor("Configuration...")) {
      state.SkipWithError("no exit screen");
      return;
    }
    const std::int64_t us = s.WaitEnd();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - s.Started()).count());
    cpuMs = static_cast<double>(us) / 1000.0;
    maxRssKb = s.MaxRssKb();
  }
  state.counters["cpu_ms"] = cpuMs;
  state.counters["maxrss_kB"] = static_cast<double>(maxRssKb);
}

}  // namespace

BENCHMARK(BM_IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditingRun)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
