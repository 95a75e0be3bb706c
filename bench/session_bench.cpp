// cfgedit as a user runs it, in a pseudo-terminal, side by side with the curses reference
// program that draws the same screens: the bytes of each kind of update, start-up time, the
// wake-ups and CPU while waiting for keys, the CPU of a whole editing run and peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whether the terminal answers cfgedit's start-up cursor position requests, as terminals do:
// at once (a local terminal), 20 ms late (any real link), or never (some BBS clients).
enum class Probe { kAnswered, kUnanswered, kLate };
constexpr auto kLateAnswer = std::chrono::milliseconds(20);

// A program under test with the terminal it runs on.
struct Program {
  const char* name;
  const char* path;
  const char* term;
  const char* colorTerm;  // nullptr: unset
  // A BBS client: code page 437 (the probe's character takes two columns) and the keys of the
  // terminfo entry ansi.
  bool bbs = false;
};
constexpr Program kPrograms[] = {
    {"cfgedit 16 colours", CFGEDIT_PATH, "xterm-16color", nullptr},
    {"curses 16 colours", CURSES_REFERENCE_PATH, "xterm-16color", nullptr},
    {"cfgedit 256 colours", CFGEDIT_PATH, "xterm-256color", nullptr},
    {"curses 256 colours", CURSES_REFERENCE_PATH, "xterm-256color", nullptr},
    {"cfgedit 24-bit", CFGEDIT_PATH, "xterm-256color", "truecolor"},
    // The BBS family; Debian's terminfo has no entry syncterm for curses.
    {"cfgedit ansi", CFGEDIT_PATH, "ansi", nullptr, true},
    {"curses ansi", CURSES_REFERENCE_PATH, "ansi", nullptr, true},
    {"cfgedit syncterm", CFGEDIT_PATH, "syncterm", nullptr, true},
    // The same screens drawn with termbox and S-Lang.
    {"termbox 16 colours", TERMBOX_REFERENCE_PATH, "xterm-16color", nullptr},
    {"S-Lang 16 colours", SLANG_REFERENCE_PATH, "xterm-16color", nullptr},
    {"termbox 256 colours", TERMBOX_REFERENCE_PATH, "xterm-256color", nullptr},
    {"S-Lang 256 colours", SLANG_REFERENCE_PATH, "xterm-256color", nullptr},
    {"termbox ansi", TERMBOX_REFERENCE_PATH, "ansi", nullptr, true},
    {"S-Lang ansi", SLANG_REFERENCE_PATH, "ansi", nullptr, true},
    // TERM=xterm: eight colours in its description, sixteen for cfgedit (xterm has them).
    {"cfgedit xterm", CFGEDIT_PATH, "xterm", nullptr},
    {"curses xterm", CURSES_REFERENCE_PATH, "xterm", nullptr},
    {"termbox xterm", TERMBOX_REFERENCE_PATH, "xterm", nullptr},
    {"S-Lang xterm", SLANG_REFERENCE_PATH, "xterm", nullptr},
};
constexpr int kSyncterm = 7;
constexpr int kTermbox16 = 8;
constexpr int kSlang16 = 9;
constexpr int kProgramCount = static_cast<int>(std::size(kPrograms));

class Session {
 public:
  // `trace`: a file that strace writes every system call of the program to.
  explicit Session(Probe probe, const Program& program = kPrograms[0], const char* trace = nullptr)
      : probe_(probe), cp437_(program.bbs) {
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
      setenv("TERM", program.term, 1);
      if (program.colorTerm != nullptr) {
        setenv("COLORTERM", program.colorTerm, 1);
      } else {
        unsetenv("COLORTERM");
      }
      setenv("LANG", "C.UTF-8", 1);
      if (trace != nullptr) {
        execlp("strace", "strace", "-f", "-qq", "-s", "65536", "-o", trace, program.path,
               static_cast<char*>(nullptr));
        _exit(127);
      }
      execl(program.path, program.path, static_cast<char*>(nullptr));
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
  // Every byte the program has written so far.
  std::size_t Bytes() const { return out_.size(); }

  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells the program with SIGWINCH
  }

  // Context switches so far, voluntary and not: each is a wake-up or a preemption.
  std::int64_t Switches() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    std::int64_t total = 0;
    while (std::getline(status, line)) {
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
  }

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

  // The write system calls so far (/proc/<pid>/io).
  std::int64_t WriteCalls() const {
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
      if (key == "syscw:") return value;
    }
    return -1;
  }

  // Reads until `byte` has arrived, anywhere in the output; false after the time-out.
  bool WaitForByte(char byte, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (out_.find(byte) == std::string::npos) {
      if (!Read(deadline)) return false;
    }
    return true;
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

  // The proportional set size (Pss in /proc/<pid>/smaps_rollup), in kB.
  long PssKb() const {
    std::ifstream rollup("/proc/" + std::to_string(pid_) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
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
    for (;;) {
      // A late answer goes out when it is due; meanwhile the output is read.
      Clock::time_point until = deadline;
      if (!late_.empty()) {
        if (Clock::now() >= lateDue_) {
          Send(late_);
          late_.clear();
        } else {
          until = std::min(until, lateDue_);
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd in{master_, POLLIN, 0};
      const int ready = poll(&in, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      if (ready <= 0) {
        if (until < deadline) continue;
        return false;
      }
      break;
    }
    char buffer[8192];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    // Each cursor position request answered as the terminal does: the probe's character
    // between the two took one column on a UTF-8 terminal, two on a code page 437 one.
    for (std::size_t at = out_.find("\x1b[6n", asked_);
         probe_ != Probe::kUnanswered && at != std::string::npos;
         at = out_.find("\x1b[6n", asked_)) {
      asked_ = at + 4;
      const char* answer = ++answers_ == 1 ? "\x1b[1;1R" : cp437_ ? "\x1b[1;3R" : "\x1b[1;2R";
      if (probe_ == Probe::kAnswered) {
        Send(answer);
        continue;
      }
      if (late_.empty()) lateDue_ = Clock::now() + kLateAnswer;
      late_ += answer;
    }
    return true;
  }

  Probe probe_;
  bool cp437_;
  std::string dir_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
  std::size_t seen_ = 0;
  std::size_t asked_ = 0;  // requests before this offset are answered
  int answers_ = 0;
  std::string late_;  // answers not yet sent, and when they are due
  Clock::time_point lateDue_;
  bool ended_ = false;
  long maxRssKb_ = 0;
  Clock::time_point started_;
};

constexpr const char* kSelect = "Select : ";
constexpr std::chrono::seconds kWindow{2};  // each idle measurement

// The keys as an xterm in application cursor mode sends them; both programs take them.
constexpr const char* kHome = "\x1bOH";
constexpr const char* kLeft = "\x1bOD";
constexpr const char* kInsert = "\x1b[2~";
constexpr const char* kDelete = "\x1b[3~";
// The keys of a BBS client (the terminfo entry ansi, which has no Delete: the character
// before the cursor goes with Backspace instead).
constexpr const char* kAnsiHome = "\x1b[H";
constexpr const char* kAnsiInsert = "\x1b[L";
constexpr const char* kBackspace = "\b";
constexpr const char* kCtrlY = "\x19";
constexpr const char* kThirtyNine = "abcdefghijklmnopqrstuvwxyz0123456789ABC";

// From exec to the first complete main screen, and the memory it takes by then.
void BM_StartUp(benchmark::State& state) {
  const Program& program = kPrograms[state.range(0)];
  const auto probe = static_cast<Probe>(state.range(1));
  long peakKb = 0;
  long pssKb = 0;
  for (auto _ : state) {
    Session s(probe, program);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    const auto elapsed = Clock::now() - s.Started();
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    peakKb = s.PeakKb();
    pssKb = s.PssKb();
    kill(s.Pid(), SIGTERM);
    s.WaitEnd();
  }
  state.counters["VmHWM_kB"] = static_cast<double>(peakKb);
  state.counters["Pss_kB"] = static_cast<double>(pssKb);
  state.SetLabel(std::string(program.name) +
                 (probe == Probe::kAnswered ? ", probe answered" : ", probe unanswered"));
}
void StartUps(benchmark::internal::Benchmark* b) {
  b->ArgNames({"program", "unanswered"});
  for (int program : {0, 1, kTermbox16, kSlang16}) {
    for (int probe : {0, 1}) {
      if (probe == 0 || program == 0) b->Args({program, probe});
    }
  }
}
// Medians of three runs of 20: the first start-ups of a run find colder caches.
BENCHMARK(BM_StartUp)
    ->Apply(StartUps)
    ->Iterations(20)
    ->Repetitions(3)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                          return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One scripted session: the bytes each update puts on the line, and the wake-ups and CPU
// while the program waits in the text field and at "Select : ".
void BM_Session(benchmark::State& state) {
  const Program& program = kPrograms[state.range(0)];
  for (auto _ : state) {
    Session s(Probe::kAnswered, program);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    s.WaitQuiet();
    std::size_t mark = s.Bytes();
    state.counters["first_paint_B"] = static_cast<double>(mark);
    // The bytes of what `keys` set off.
    auto step = [&](const char* counter, std::string_view keys) {
      s.Send(keys);
      s.WaitQuiet();
      if (counter != nullptr) state.counters[counter] = static_cast<double>(s.Bytes() - mark);
      mark = s.Bytes();
    };
    auto idle = [&](const char* wakeups, const char* cpu) {
      const std::int64_t switches = s.Switches();
      const std::int64_t ns = s.CpuNs();
      std::this_thread::sleep_for(kWindow);
      state.counters[wakeups] =
          static_cast<double>(s.Switches() - switches) / static_cast<double>(kWindow.count());
      state.counters[cpu] = static_cast<double>(s.CpuNs() - ns) / 1000.0;
    };
    step("second_pass_B", "7");
    step("unchanged_redraw_B", "7");
    step(nullptr, "b");
    step("typed_char_B", "x");
    step(nullptr, kCtrlY);
    // The 39 characters in one piece, as a paste or a fast typist on a slow link sends them.
    const std::int64_t writes = s.WriteCalls();
    step("burst_B", kThirtyNine);
    state.counters["burst_writes"] = static_cast<double>(s.WriteCalls() - writes);
    step(nullptr, program.bbs ? kAnsiHome : kHome);
    step(nullptr, program.bbs ? kAnsiInsert : kInsert);
    step("inserted_char_B", "X");
    if (program.bbs) {
      step("deleted_char_B", kBackspace);  // the X just inserted
    } else {
      step(nullptr, kLeft);
      step("deleted_char_B", kDelete);
    }
    idle("field_wakeups_per_s", "field_cpu_us");
    step(nullptr, "\r");
    idle("select_wakeups_per_s", "select_cpu_us");
    s.Resize(30, 100);
    step("resize_B", "");
    s.Resize(25, 80);
    step("resize_back_B", "");
    s.Send("\r");
    const std::size_t beforeExit = s.Bytes();
    s.WaitEnd();
    state.counters["exit_B"] = static_cast<double>(s.Bytes() - beforeExit);
    state.SetIterationTime(1);
  }
  state.SetLabel(program.name);
}
BENCHMARK(BM_Session)
    ->ArgName("program")
    ->DenseRange(0, kProgramCount - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The bytes of the paints on every terminal, with cfgedit's probe answered at once, 20 ms
// late or never: the first paint (probe, and any drawing again once the verdict is in,
// included), the first key that changes nothing, an unchanged redraw, leaving a field without
// a change, the resize to 100x30 and back.
void BM_Paint(benchmark::State& state) {
  const Program& program = kPrograms[state.range(0)];
  const auto probe = static_cast<Probe>(state.range(1));
  for (auto _ : state) {
    Session s(probe, program);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    // Long enough for a verdict of silence (half a second after the probe).
    s.WaitQuiet(700ms);
    std::size_t mark = s.Bytes();
    state.counters["first_paint_B"] = static_cast<double>(mark);
    auto step = [&](const char* counter, std::string_view keys) {
      s.Send(keys);
      s.WaitQuiet();
      if (counter != nullptr) state.counters[counter] = static_cast<double>(s.Bytes() - mark);
      mark = s.Bytes();
    };
    step("first_key_B", "7");
    step("unchanged_B", "7");
    step(nullptr, "b");
    step("leave_field_B", "\r");
    s.Resize(30, 100);
    step("resize_B", "");
    s.Resize(25, 80);
    step("resize_back_B", "");
    kill(s.Pid(), SIGTERM);
    s.WaitEnd();
    state.SetIterationTime(1);
  }
  const char* const probes[] = {", probe at once", ", probe never answered", ", probe 20 ms late"};
  state.SetLabel(std::string(program.name) +
                 (std::string_view(program.path) == CFGEDIT_PATH ? probes[state.range(1)] : ""));
}
void Paints(benchmark::internal::Benchmark* b) {
  b->ArgNames({"program", "probe"});
  for (int program = 0; program < kProgramCount; ++program) {
    if (program == 4) continue;  // 24-bit: in BM_Session
    const bool cfgedit = std::string_view(kPrograms[program].path) == CFGEDIT_PATH;
    for (int probe : {0, 2, 1}) {
      if (probe == 0 || cfgedit) b->Args({program, probe});
    }
  }
}
BENCHMARK(BM_Paint)->Apply(Paints)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The system calls from exec to the first complete screen, counted by strace (each call
// once; the parts of a call that strace reports apart count once).
void BM_SystemCalls(benchmark::State& state) {
  const Program& program = kPrograms[state.range(0)];
  char trace[] = "/tmp/session_bench_trace.XXXXXX";
  const int fd = mkstemp(trace);
  if (fd < 0) {
    state.SkipWithError("mkstemp");
    return;
  }
  close(fd);
  std::int64_t calls = 0;
  std::int64_t sigactions = 0;
  for (auto _ : state) {
    {
      Session s(Probe::kAnswered, program, trace);
      if (!s.WaitFor(kSelect, 10s)) {
        state.SkipWithError("no main screen");
        break;
      }
      s.WaitQuiet();
      s.Send("\r");
      s.WaitEnd();
    }
    std::ifstream lines(trace);
    std::string line;
    calls = sigactions = 0;
    while (std::getline(lines, line)) {
      if (line.find("resumed>") != std::string::npos || line.find("+++") != std::string::npos ||
          line.find("---") != std::string::npos)
        continue;
      ++calls;
      if (line.find("rt_sigaction(") != std::string::npos) ++sigactions;
      if (line.find("write(") != std::string::npos && line.find(kSelect) != std::string::npos)
        break;
    }
    state.SetIterationTime(1);
  }
  unlink(trace);
  state.counters["syscalls"] = static_cast<double>(calls);
  state.counters["rt_sigaction"] = static_cast<double>(sigactions);
  state.SetLabel(program.name);
}
BENCHMARK(BM_SystemCalls)
    ->ArgName("program")
    ->Arg(0)
    ->Arg(1)
    ->Arg(kTermbox16)
    ->Arg(kSlang16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A SyncTERM that answers no cursor position request: how long until the screen is drawn
// again in code page 437 (the title's line as the byte B3), and what that costs.
void BM_SilentTerminal(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) {
    Session s(Probe::kUnanswered, kPrograms[kSyncterm]);
    if (!s.WaitFor(kSelect)) {
      state.SkipWithError("no main screen");
      return;
    }
    const std::size_t firstPaint = s.Bytes();
    if (!s.WaitForByte('\xB3', 5s)) {
      state.SkipWithError("no code page 437");
      return;
    }
    ms = std::chrono::duration<double, std::milli>(Clock::now() - s.Started()).count();
    s.WaitQuiet();
    state.counters["first_paint_B"] = static_cast<double>(firstPaint);
    state.counters["cp437_after_ms"] = ms;
    state.counters["redraw_B"] = static_cast<double>(s.Bytes() - firstPaint);
    kill(s.Pid(), SIGTERM);
    s.WaitEnd();
    state.SetIterationTime(1);
  }
  state.SetLabel(kPrograms[kSyncterm].name);
}
BENCHMARK(BM_SilentTerminal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole run: start, edit the BBS name, save with Enter, the one-second exit pause.
void BM_EditingRun(benchmark::State& state) {
  const Program& program = kPrograms[state.range(0)];
  double cpuMs = 0;
  long maxRssKb = 0;
  for (auto _ : state) {
    Session s(Probe::kAnswered, program);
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
  state.SetLabel(program.name);
}
BENCHMARK(BM_EditingRun)
    ->ArgName("program")
    ->DenseRange(0, 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
