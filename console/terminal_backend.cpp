// The terminal backend: /dev/tty in raw mode, one write per Present, keys through the decoder.
#include "terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ctrl_break.h"
#include "key_decoder.h"
#include "line_speed.h"
#include "terminal_renderer.h"

namespace brind {
namespace {

// How long the start-up probe waits for the terminal's cursor report.
constexpr int kProbeReplyMs = 100;
// A report that comes later than that (a slow link) is still taken, and kept
// away from the key decoder, for this long after the probe.
constexpr std::int64_t kLateReplyMs = 3000;
// Enough for the largest frame: every cell with its own colours and a 3-byte glyph.
constexpr std::size_t kFrameCapacity = 64 * 1024;

// What hands the terminal back, ready-made for the signal handlers, which may not build it.
constexpr char kHandBack[] = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";

// What the signal handlers need. Set before they are installed; read-only in them
// apart from the flags.
struct SignalShared {
  int fd = -1;
  termios found{};                           // the modes as the program found them
  termios raw{};                             // the modes while it runs
  volatile std::sig_atomic_t rawWanted = 0;  // raw mode is on (between Open and Shutdown)
  volatile std::sig_atomic_t drawn = 0;      // something was drawn: autowrap is off
  volatile std::sig_atomic_t repaint = 0;    // resumed after a stop: repaint everything
  int wakePipe[2] = {-1, -1};                // SIGWINCH and SIGCONT wake a waiting poll()
};
SignalShared shared;

// The signals whose default action ends the process with a core dump: faults, abort(),
// and a SIGQUIT sent by hand (the keyboard's Ctrl-\ is an ordinary key in raw mode).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGABRT, SIGILL,
                                 SIGQUIT, SIGSYS, SIGXCPU, SIGXFSZ};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction previousActions[NSIG];  // what was installed before ours, to put back

void WriteRaw(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void Wake() {
  if (shared.wakePipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(shared.wakePipe[1], &byte, 1);
}

// Async-signal-safe: colours, cursor and autowrap back, then the modes as found.
void HandBackFromSignal() {
  if (shared.fd < 0) return;
  if (shared.drawn != 0) WriteRaw(shared.fd, kHandBack, sizeof kHandBack - 1);
  if (shared.rawWanted != 0) tcsetattr(shared.fd, TCSANOW, &shared.found);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  HandBackFromSignal();
  // Put back what was there before (the default action, or a sanitizer's report);
  // a fault then happens again on return, a sent signal is raised again.
  struct sigaction previous = previousActions[sig];
  if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  sigaction(sig, &previous, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
  errno = savedErrno;
}

void InstallStopHandler();

void OnStopSignal(int) {
  const int savedErrno = errno;
  HandBackFromSignal();
  // Stop with the default action, then take the terminal again once continued.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
  InstallStopHandler();
  if (shared.rawWanted != 0) tcsetattr(shared.fd, TCSANOW, &shared.raw);
  shared.repaint = 1;
  Wake();
  errno = savedErrno;
}

void OnContinueSignal(int) {
  const int savedErrno = errno;
  // Stopped by SIGSTOP, or the shell changed the modes meanwhile.
  if (shared.rawWanted != 0) tcsetattr(shared.fd, TCSANOW, &shared.raw);
  shared.repaint = 1;
  Wake();
  errno = savedErrno;
}

void OnResizeSignal(int) {
  const int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void InstallStopHandler() {
  Install(SIGTSTP, OnStopSignal, SA_RESTART);
}

void InstallHandlers(TerminalBackend::Mode mode) {
  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(sig, &action, &previousActions[sig]);
  }
  if (mode != TerminalBackend::Mode::kInteractive) return;
  for (int sig : kJobSignals) sigaction(sig, nullptr, &previousActions[sig]);
  InstallStopHandler();
  Install(SIGCONT, OnContinueSignal, SA_RESTART);
  Install(SIGWINCH, OnResizeSignal, SA_RESTART);
}

void RemoveHandlers(TerminalBackend::Mode mode) {
  for (int sig : kFatalSignals) sigaction(sig, &previousActions[sig], nullptr);
  if (mode != TerminalBackend::Mode::kInteractive) return;
  for (int sig : kJobSignals) sigaction(sig, &previousActions[sig], nullptr);
}

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool NamesUtf8(std::string_view name) {
  std::string lower;
  for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Whether the locale's character set is UTF-8; the program's own locale is left as it was.
// A locale that is not installed (common when a login carries it to another host) is
// judged by its name.
bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && NamesUtf8(codeset);
  } else {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == 0) continue;
      utf8 = NamesUtf8(value);
      break;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

// Finds a cursor position report for row 1 ("ESC [ 1 ; column R") in bytes; returns the
// column and where the report starts and ends, or a column of 0.
struct CursorReport {
  int column = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};
CursorReport FindCursorReport(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b[1;"); at != std::string_view::npos;
       at = bytes.find("\x1b[1;", at + 1)) {
    std::size_t i = at + 4;
    int column = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && column < 10000) {
      column = column * 10 + (bytes[i] - '0');
      ++i;
    }
    if (i > at + 4 && i < bytes.size() && bytes[i] == 'R') return {column, at, i + 1};
  }
  return {};
}

class Terminal final : public TerminalBackend {
 public:
  Terminal(int fd, Mode mode, OutputEncoding encoding, ColorDepth depth)
      : fd_(fd), mode_(mode), renderer_(encoding, depth) {
    decoder_.SetEncoding(InputFor(encoding));
    frame_.reserve(kFrameCapacity);
    input_.reserve(512);
  }
  ~Terminal() override { Shutdown(); }

  // Raw mode and the handlers; false when the device is no terminal.
  bool Start() {
    std::signal(SIGPIPE, SIG_IGN);  // a terminal that went away must not end the program
    shared.fd = fd_;
    shared.drawn = 0;
    shared.repaint = 0;
    if (mode_ == Mode::kInteractive) {
      if (tcgetattr(fd_, &shared.found) != 0) return false;
      // On a slow serial line the bytes of one key come further apart.
      decoder_.SetCharacterTime(SerialCharacterTimeUs(shared.found));
      shared.raw = shared.found;
      // Bytes as typed: no echo, no line editing, Ctrl-C, Ctrl-Z and Ctrl-S as keys, CR
      // as CR. BRKINT stays, so that a BREAK on the line still raises SIGINT.
      shared.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      shared.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
      // Output processing may stay, but line ends go out as written (CR LF, never CR CR LF).
      shared.raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONOCR | ONLRET);
      shared.raw.c_cc[VMIN] = 1;
      shared.raw.c_cc[VTIME] = 0;
      if (tcsetattr(fd_, TCSANOW, &shared.raw) != 0) return false;
      shared.rawWanted = 1;
      if (shared.wakePipe[0] < 0 && pipe2(shared.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        shared.wakePipe[0] = shared.wakePipe[1] = -1;
    }
    InstallHandlers(mode_);
    handlersInstalled_ = true;
    if (mode_ == Mode::kInteractive) ProbeEncoding();
    return true;
  }

  void Present(const ScreenState& screen) override {
    last_ = screen;
    presented_ = true;
    Show();
  }

  std::optional<PcKey> WaitKey(int timeoutMs) override {
    if (mode_ != Mode::kInteractive || fd_ < 0) {
      RequestBreak();  // no keyboard here: the input has ended
      return std::nullopt;
    }
    const std::int64_t until = timeoutMs >= 0 ? NowMs() + timeoutMs : -1;
    for (;;) {
      if (BreakRequested()) return std::nullopt;
      if (std::optional<PcKey> key = decoder_.Next()) return key;

      std::int64_t now = NowMs();
      int waitMs = -1;
      if (until >= 0) waitMs = static_cast<int>(std::max<std::int64_t>(0, until - now));
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline()) {
        const int escMs = static_cast<int>(std::max<std::int64_t>(0, *deadline - now));
        waitMs = waitMs < 0 ? escMs : std::min(waitMs, escMs);
      }

      pollfd fds[3] = {
          {fd_, POLLIN, 0}, {BreakWakeFd(), POLLIN, 0}, {shared.wakePipe[0], POLLIN, 0}};
      const int ready = poll(fds, 3, waitMs);
      if (ready < 0 && errno != EINTR) {
        RequestBreak();
        return std::nullopt;
      }
      if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
        DrainWakePipe();  // resized or continued: show the last screen again, as it now fits
        if (presented_) Show();
      }
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadInput()) {
        RequestBreak();  // end of input, or the terminal hung up
        return std::nullopt;
      }

      now = NowMs();
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline();
          deadline && now >= *deadline)
        decoder_.Timeout(now);
      if (std::optional<PcKey> key = decoder_.Next()) return key;
      if (until >= 0 && now >= until) return std::nullopt;
    }
  }

  void DropTypeAhead() override {
    if (mode_ != Mode::kInteractive || fd_ < 0) return;
    decoder_.Clear();
    tcflush(fd_, TCIFLUSH);
  }

  void Beep() override {
    if (fd_ >= 0 && !gone_) WriteAll("\a", 1);
  }

  void Shutdown() override {
    if (fd_ < 0) return;
    if (!gone_ && shared.drawn != 0) {
      frame_.clear();
      renderer_.Finish(frame_);
      WriteAll(frame_.data(), frame_.size());
    }
    if (shared.rawWanted != 0) {
      shared.rawWanted = 0;
      tcsetattr(fd_, TCSANOW, &shared.found);
    }
    if (handlersInstalled_) RemoveHandlers(mode_);
    handlersInstalled_ = false;
    shared.fd = -1;
    close(fd_);
    fd_ = -1;
  }

 private:
  static InputEncoding InputFor(OutputEncoding output) {
    return output == OutputEncoding::kUtf8 ? InputEncoding::kUtf8 : InputEncoding::kCp437;
  }

  TerminalSize Size() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return TerminalSize{};
    return TerminalSize{ws.ws_col, ws.ws_row};
  }

  // Brings the terminal up to date with the last model presented, in one write.
  void Show() {
    if (fd_ < 0 || gone_) return;
    if (shared.repaint != 0) {
      shared.repaint = 0;
      renderer_.Invalidate();
    }
    frame_.clear();
    renderer_.Render(last_, Size(), frame_);
    if (frame_.empty()) return;
    shared.drawn = 1;
    if (!WriteAll(frame_.data(), frame_.size())) renderer_.Invalidate();
  }

  // Writes everything, or gives up when the terminal has gone (it hung up).
  bool WriteAll(const char* data, std::size_t length) {
    while (length > 0) {
      const ssize_t n = write(fd_, data, length);
      if (n > 0) {
        data += n;
        length -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd out{fd_, POLLOUT, 0};
        poll(&out, 1, -1);
        continue;
      }
      gone_ = true;  // EIO, EPIPE and the like: nothing reaches the terminal any more
      return false;
    }
    return true;
  }

  void DrainWakePipe() {
    char drain[16];
    while (read(shared.wakePipe[0], drain, sizeof drain) > 0) {
    }
  }

  // Reads what the terminal sent and gives it to the decoder; false at the end of input.
  bool ReadInput() {
    char bytes[256];
    const ssize_t n = read(fd_, bytes, sizeof bytes);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    std::string_view got(bytes, static_cast<std::size_t>(n));
    const std::int64_t now = NowMs();
    if (lateReplyUntil_ > 0) {
      if (now > lateReplyUntil_) {
        lateReplyUntil_ = 0;
      } else if (const CursorReport report = FindCursorReport(got); report.column > 0) {
        lateReplyUntil_ = 0;
        decoder_.Add(got.substr(0, report.begin), now);
        got.remove_prefix(report.end);
        TakeProbeAnswer(report.column);
      }
    }
    decoder_.Add(got, now);
    return true;
  }

  // One UTF-8 character at the top left and a cursor position request: a terminal
  // that decodes UTF-8 advances one column, one that takes bytes as characters two.
  // The character is é (C3 A9): neither byte is a C1 control to a terminal that
  // reads bytes as ISO 8859, so such a terminal advances two columns as well.
  void ProbeEncoding() {
    constexpr char kProbe[] = "\x1b[H\xC3\xA9\x1b[6n";
    if (!WriteAll(kProbe, sizeof kProbe - 1)) return;
    const std::int64_t start = NowMs();
    input_.clear();
    for (;;) {
      const std::int64_t left = start + kProbeReplyMs - NowMs();
      if (left <= 0) break;
      pollfd in{fd_, POLLIN, 0};
      const int ready = poll(&in, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char bytes[256];
      const ssize_t n = read(fd_, bytes, sizeof bytes);
      if (n <= 0) break;
      if (input_.size() + static_cast<std::size_t>(n) > input_.capacity()) break;
      input_.append(bytes, static_cast<std::size_t>(n));
      if (const CursorReport report = FindCursorReport(input_); report.column > 0) {
        // Keys typed meanwhile stay for the decoder.
        input_.erase(report.begin, report.end - report.begin);
        decoder_.Add(input_, NowMs());
        input_.clear();
        TakeProbeAnswer(report.column);
        return;
      }
    }
    decoder_.Add(input_, NowMs());
    input_.clear();
    lateReplyUntil_ = start + kLateReplyMs;  // no answer yet: the locale decides for now
  }

  void TakeProbeAnswer(int column) {
    if (column < 2) return;  // the terminal did not move: no verdict
    const OutputEncoding encoding = column == 2 ? OutputEncoding::kUtf8 : OutputEncoding::kCp437;
    if (encoding == renderer_.Encoding()) return;
    renderer_.SetEncoding(encoding);
    decoder_.SetEncoding(InputFor(encoding));
    if (presented_) Show();
  }

  int fd_;
  Mode mode_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  ScreenState last_;        // the model last presented, for repaints while waiting
  bool presented_ = false;  // Present was called at least once
  bool gone_ = false;       // a write failed for good: the terminal hung up
  bool handlersInstalled_ = false;
  std::string frame_;  // the bytes of one Present, kept to avoid allocating
  std::string input_;  // bytes read during the start-up probe
  std::int64_t lateReplyUntil_ = 0;
};

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(Mode mode) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd)) {
    close(fd);
    return nullptr;
  }
  const OutputEncoding encoding = LocaleIsUtf8() ? OutputEncoding::kUtf8 : OutputEncoding::kCp437;
  const char* term = std::getenv("TERM");
  auto terminal = std::make_unique<Terminal>(fd, mode, encoding,
                                             ColorDepthForTerm(term != nullptr ? term : ""));
  if (!terminal->Start()) return nullptr;
  return terminal;
}

}  // namespace brind
