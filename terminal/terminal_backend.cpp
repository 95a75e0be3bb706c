// The terminal backend: /dev/tty in raw mode, the poll loop, one write per Present, keys
// through the decoder.
#include "terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/ctrl_break.h"
#include "terminal/encoding_probe.h"
#include "terminal/key_decoder.h"
#include "terminal/line_speed.h"
#include "terminal/raw_mode.h"
#include "terminal/terminal_profile.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminal_signals.h"
#include "termrules/locale_charset.h"

namespace brind {
namespace {

// The start-up probe's cursor reports are taken, and kept away from the key decoder, for
// this long after the probe (a slow link); nothing waits for them.
constexpr std::int64_t kProbeReplyMs = 3000;
// A terminal whose name says code page 437 and that has not answered the probe this long is
// taken at its name (some BBS clients answer no cursor position request); an answer that
// comes later still decides.
constexpr std::int64_t kProbeSilenceMs = 500;
// A program that ends sooner than this after the probe (a start-up that fails) takes in the
// answers still on their way first, so that they do not reach the shell as typed input.
constexpr std::int64_t kProbeAtExitMs = 200;
// Enough for the largest frame: every cell with its own colours and a 3-byte glyph.
constexpr std::size_t kFrameCapacity = 64 * 1024;
// Once a break has been requested, output waits this long in all for a terminal that does
// not read (a stalled link) before it is given up: the program ends within a second.
constexpr std::int64_t kOutputAfterBreakMs = 250;
// Ctrl-\, the Unix quit key: Ctrl-Break, as no field takes it.
constexpr PcKey kCtrlBackslash{28, 0};

// What the signal handlers share with the backend (terminal_signals.h).
TerminalSignalState& shared = TerminalSignals();

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Typed Latin-1 characters as UTF-8, which the key decoder maps to code page 437.
void Latin1ToUtf8(std::string_view bytes, std::string& out) {
  out.clear();
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out += ch;
      continue;
    }
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

class Terminal final : public TerminalBackend {
 public:
  // `sharedFlags`: the flags to put back on a descriptor shared with the process that started
  // the program; -1 for one of its own.
  Terminal(int fd, int sharedFlags, Mode mode, const TerminalProfile& profile)
      : fd_(fd),
        sharedFlags_(sharedFlags),
        mode_(mode),
        profile_(profile),
        renderer_(profile.encoding, profile.colors, profile.cursor, profile.editing,
                  profile.cursorSequences) {
    decoder_.SetEncoding(InputFor(profile.encoding));
    frame_.reserve(kFrameCapacity);
    input_.reserve(512);
    converted_.reserve(1024);
  }
  ~Terminal() override { Shutdown(); }

  // Raw mode and the handlers; false when the device is no terminal.
  bool Start() {
    std::signal(SIGPIPE, SIG_IGN);  // a terminal that went away must not end the program
    shared.fd = fd_;
    shared.drawn = 0;
    shared.handBackBelow = 0;
    shared.repaint = 0;
    shared.encoding = static_cast<std::sig_atomic_t>(renderer_.Encoding());
    shared.cursor = static_cast<std::sig_atomic_t>(profile_.cursor);
    shared.cursorSequences = static_cast<std::sig_atomic_t>(profile_.cursorSequences);
    shared.sharedFlags = sharedFlags_;
    if (mode_ == Mode::kInteractive) {
      if (tcgetattr(fd_, &shared.found) != 0) return false;
      // On a slow serial line the bytes of one key come further apart.
      decoder_.SetCharacterTime(SerialCharacterTimeUs(shared.found));
      shared.raw = RawModes(shared.found);
      if (tcsetattr(fd_, TCSANOW, &shared.raw) != 0) return false;
      shared.rawWanted = 1;
      if (shared.wakePipe[0] < 0 && pipe2(shared.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        shared.wakePipe[0] = shared.wakePipe[1] = -1;
    }
    InstallTerminalSignalHandlers(mode_);
    handlersInstalled_ = true;
    // The editing and cursor keys as the terminal's description lists them (st's Insert and
    // Delete send nothing the description names without it).
    if (mode_ == Mode::kInteractive && !profile_.keypad.on.empty() &&
        WriteAll(profile_.keypad.on.data(), profile_.keypad.on.size())) {
      shared.keypadOff = profile_.keypad.off;
      shared.keypadOn = profile_.keypad.on;
    }
    if (mode_ == Mode::kInteractive && profile_.probe) ProbeEncoding();
    shared.encoding = static_cast<std::sig_atomic_t>(renderer_.HandBackEncoding());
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
      if (ready_) return std::exchange(ready_, std::nullopt);
      if (std::optional<PcKey> key = NextKey()) return key;
      if (BreakRequested()) return std::nullopt;

      std::int64_t now = NowMs();
      int waitMs = -1;
      auto waitUntil = [&](std::int64_t deadline) {
        const int ms = static_cast<int>(std::max<std::int64_t>(0, deadline - now));
        waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
      };
      if (until >= 0) waitUntil(until);
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline()) waitUntil(*deadline);
      if (silenceAt_ > 0) waitUntil(silenceAt_);

      pollfd fds[3] = {
          {fd_, POLLIN, 0}, {BreakWakeFd(), POLLIN, 0}, {shared.wakePipe[0], POLLIN, 0}};
      const int ready = poll(fds, 3, waitMs);
      if (ready < 0 && errno != EINTR) {
        RequestBreak();
        return std::nullopt;
      }
      if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
        DrainTerminalWakePipe();  // resized or continued: show the last screen again, as it now
                                  // fits
        if (presented_) Show();
      }
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadInput()) {
        RequestBreak();  // end of input, or the terminal hung up
        return std::nullopt;
      }

      now = NowMs();
      CheckProbeSilence(now);
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline();
          deadline && now >= *deadline)
        decoder_.Timeout(now);
      if (std::optional<PcKey> key = NextKey()) return key;
      if (until >= 0 && now >= until) return std::nullopt;
    }
  }

  bool KeyReady() override {
    if (mode_ != Mode::kInteractive || fd_ < 0 || BreakRequested()) return false;
    if (!ready_) ready_ = NextKey();
    if (!ready_) {
      // What the terminal has sent meanwhile. When it holds no key the screen is brought up
      // to date right after, and when it does once the keys have run dry: the probe's end
      // need not draw it.
      inShow_ = true;
      ReadWaitingInput();
      inShow_ = false;
      const std::int64_t now = NowMs();
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline();
          deadline && now >= *deadline)
        decoder_.Timeout(now);
      ready_ = NextKey();
    }
    return ready_.has_value() && !BreakRequested();
  }

  void DropTypeAhead() override {
    if (mode_ != Mode::kInteractive || fd_ < 0) return;
    decoder_.Clear();
    ready_.reset();
    tcflush(fd_, TCIFLUSH);
  }

  void Beep() override {
    if (fd_ >= 0 && !gone_) WriteAll("\a", 1);
  }

  void WriteLine(std::string_view text) override {
    if (fd_ < 0 || gone_) return;
    if (WriteAll(text.data(), text.size())) WriteAll("\r\n", 2);
  }

  void Shutdown() override {
    if (fd_ < 0) return;
    shuttingDown_ = true;
    AwaitProbeAnswer();
    if (!shared.keypadOff.empty()) {
      const std::string_view off = shared.keypadOff;
      shared.keypadOn = shared.keypadOff = {};
      if (!gone_) WriteAll(off.data(), off.size());
    }
    if (!gone_ && shared.drawn != 0) {
      frame_.clear();
      renderer_.HandBack(frame_);
      WriteAll(frame_.data(), frame_.size());
    }
    if (shared.rawWanted != 0) {
      shared.rawWanted = 0;
      tcsetattr(fd_, TCSANOW, &shared.found);
    }
    if (handlersInstalled_) RemoveTerminalSignalHandlers(mode_);
    handlersInstalled_ = false;
    if (sharedFlags_ >= 0) fcntl(fd_, F_SETFL, sharedFlags_);
    shared.sharedFlags = -1;
    shared.fd = -1;
    close(fd_);
    fd_ = -1;
  }

 private:
  // Latin-1 input is turned into UTF-8 before it is decoded.
  static InputEncoding InputFor(OutputEncoding output) {
    return output == OutputEncoding::kCp437 ? InputEncoding::kCp437 : InputEncoding::kUtf8;
  }

  // The next decoded key; Ctrl-\ is no key but Ctrl-Break.
  std::optional<PcKey> NextKey() {
    std::optional<PcKey> key = decoder_.Next();
    if (key && *key == kCtrlBackslash) {
      RequestBreak();
      return std::nullopt;
    }
    return key;
  }

  TerminalSize Size() const { return WindowSizeOf(fd_); }

  // Brings the terminal up to date with the last model presented, in one write.
  void Show() {
    if (fd_ < 0 || gone_) return;
    // The probe's answer may be in already: then the screen goes out in the right encoding.
    inShow_ = true;
    if (probeUntil_ > 0) ReadWaitingInput();
    if (shared.repaint != 0) {
      shared.repaint = 0;
      renderer_.Invalidate();
    }
    frame_.clear();
    renderer_.Render(last_, Size(), frame_);
    inShow_ = false;
    if (frame_.empty()) return;
    shared.handBackBelow = renderer_.HandBackBelowRow();
    shared.drawn = 1;
    if (!WriteAll(frame_.data(), frame_.size())) renderer_.Invalidate();
  }

  // Writes everything. While the terminal takes nothing (a stalled link), waits in poll()
  // together with the break: without limit until a break is requested, then only briefly.
  // Gives up for good when the terminal has gone (it hung up) or that time has passed.
  bool WriteAll(const char* data, std::size_t length) {
    while (length > 0) {
      const ssize_t n = write(fd_, data, length);
      if (n > 0) {
        data += n;
        length -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable()) continue;
      gone_ = true;  // EIO, EPIPE, a stalled link after a break: nothing more is sent
      return false;
    }
    return true;
  }

  bool WaitUntilWritable() {
    for (;;) {
      int waitMs = -1;
      const bool breaking = BreakRequested();
      if (breaking) {
        const std::int64_t now = NowMs();
        if (breakDeadline_ == 0) breakDeadline_ = now + kOutputAfterBreakMs;
        if (now >= breakDeadline_) return false;
        waitMs = static_cast<int>(breakDeadline_ - now);
      }
      // The break's descriptor stays readable once a break is requested: then only the time counts.
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {BreakWakeFd(), POLLIN, 0}};
      const int ready = poll(fds, breaking ? 1 : 2, waitMs);
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0 && fds[0].revents != 0) return true;  // writable, or an error write reports
    }
  }

  // Bytes read from the terminal to the decoder, in the encoding it expects.
  void AddInput(std::string_view bytes, std::int64_t now) {
    if (renderer_.Encoding() == OutputEncoding::kLatin1) {
      Latin1ToUtf8(bytes, converted_);
      bytes = converted_;
    }
    decoder_.Add(bytes, now);
  }

  // Reads what the terminal sent and gives it to the decoder; false at the end of input.
  bool ReadInput() {
    char bytes[256];
    const ssize_t n = read(fd_, bytes, sizeof bytes);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    const std::int64_t now = NowMs();
    if (probeUntil_ > 0 && now > probeUntil_) EndProbe();
    if (probeUntil_ == 0) {
      AddInput(std::string_view(bytes, static_cast<std::size_t>(n)), now);
      return true;
    }
    input_.assign(bytes, static_cast<std::size_t>(n));
    TakeProbeReports();
    AddInput(input_, now);
    return true;
  }

  // Takes in what the terminal has sent so far, without waiting.
  void ReadWaitingInput() {
    for (int reads = 0; reads < 8; ++reads) {
      pollfd in{fd_, POLLIN, 0};
      if (poll(&in, 1, 0) <= 0) break;
      if (!ReadInput()) {
        RequestBreak();  // end of input: acted on at the next key read or console write
        break;
      }
    }
    const std::int64_t now = NowMs();
    CheckProbeSilence(now);
    if (probeUntil_ > 0 && now > probeUntil_) EndProbe();
  }

  // The probe (encoding_probe.h). Nothing waits for the answer:
  // the screen goes out in the encoding the locale and the name suggest, safe on any
  // terminal meanwhile, and is drawn again once the answer is in.
  void ProbeEncoding() {
    if (!WriteAll(kEncodingProbe.data(), kEncodingProbe.size())) return;
    probeSent_ = NowMs();
    probeUntil_ = probeSent_ + kProbeReplyMs;
    if (profile_.eightBit == OutputEncoding::kCp437) silenceAt_ = probeSent_ + kProbeSilenceMs;
    renderer_.SetProvisional(Provisional::kYes);
  }

  // A terminal whose name says code page 437 and that has been silent since the probe gets
  // code page 437 and is drawn again; its reports, should they still come, are taken as ever.
  void CheckProbeSilence(std::int64_t now) {
    if (silenceAt_ == 0 || now < silenceAt_) return;
    silenceAt_ = 0;
    renderer_.SetEncoding(OutputEncoding::kCp437);
    renderer_.SetProvisional(Provisional::kNo);
    decoder_.SetEncoding(InputEncoding::kCp437);
    shared.encoding = static_cast<std::sig_atomic_t>(renderer_.HandBackEncoding());
    if (presented_ && !inShow_ && !shuttingDown_) Show();
  }

  void AwaitProbeAnswer() {
    while (probeUntil_ > 0 && mode_ == Mode::kInteractive && !BreakRequested()) {
      const std::int64_t left = probeSent_ + kProbeAtExitMs - NowMs();
      if (left <= 0) return;
      pollfd in{fd_, POLLIN, 0};
      const int ready = poll(&in, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !ReadInput()) return;
    }
  }

  // Takes the probe's cursor reports out of input_ (a terminal sends each in one piece).
  void TakeProbeReports() {
    while (probeUntil_ > 0) {
      const CursorReport report = FindCursorReport(input_);
      if (report.row == 0) return;
      input_.erase(report.begin, report.end - report.begin);
      probeReports_[probeReportCount_++] = report;
      if (probeReportCount_ < 2) continue;
      TakeProbeAnswer();
    }
  }

  void TakeProbeAnswer() {
    if (const std::optional<bool> utf8 = ProbeSaysUtf8(probeReports_[0], probeReports_[1])) {
      const OutputEncoding encoding = EncodingAfterProbe(profile_, *utf8);
      renderer_.SetEncoding(encoding);
      decoder_.SetEncoding(InputFor(encoding));
    }
    EndProbe();  // without a verdict, the first choice stays
  }

  // The encoding is settled: what was drawn provisionally, or in another encoding, is drawn
  // again.
  void EndProbe() {
    probeUntil_ = 0;
    silenceAt_ = 0;
    renderer_.SetProvisional(Provisional::kNo);
    shared.encoding = static_cast<std::sig_atomic_t>(renderer_.HandBackEncoding());
    if (presented_ && !inShow_ && !shuttingDown_) Show();
  }

  int fd_;
  int sharedFlags_;
  Mode mode_;
  TerminalProfile profile_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  ScreenState last_;        // the model last presented, for repaints while waiting
  bool presented_ = false;  // Present was called at least once
  bool gone_ = false;       // a write failed for good: the terminal hung up or stalled
  bool handlersInstalled_ = false;
  std::int64_t breakDeadline_ = 0;  // when output after a break is given up; 0 before one
  std::string frame_;               // the bytes of one Present, kept to avoid allocating
  std::string input_;               // bytes read while the probe's reports are awaited
  std::string converted_;           // Latin-1 input as UTF-8
  CursorReport probeReports_[2];
  int probeReportCount_ = 0;
  std::int64_t probeSent_ = 0;
  std::int64_t probeUntil_ = 0;  // while the probe's reports are awaited
  std::int64_t silenceAt_ = 0;   // when a silent terminal is taken at its name; 0: not to be
  bool shuttingDown_ = false;
  // Waiting input is taken in just before the screen is brought up to date (in Show, or
  // before a wait for a key): the probe's end need not draw it.
  bool inShow_ = false;
  std::optional<PcKey> ready_;  // a key taken in by KeyReady, for the next WaitKey
};

// The terminal the program runs on, as found.
struct Device {
  int fd = -1;
  int sharedFlags = -1;  // the flags to put back on a descriptor shared with the caller
  std::string_view whyNot = {};
};

constexpr std::string_view kNoTerminal =
    "needs a terminal (no controlling terminal could be opened)";
constexpr std::string_view kNotUsable =
    "needs a terminal: it has no controlling terminal (as under su -c or setsid), and its "
    "standard input and output are not one terminal open for reading and writing; start it "
    "with runuser -u USER -- cfgedit, or log in as the user with su - USER first";

bool IsTerminalDevice(int fd, dev_t device) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device &&
         isatty(fd) != 0;
}

Device FindTerminal() {
  // Non-blocking, so that output to a terminal that reads nothing can wait together with a
  // break. The flag belongs to this open file alone, not to the shell's descriptors.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    if (isatty(fd) != 0) return {.fd = fd};
    close(fd);
  }
  // No controlling terminal: su -c, setsid and some door launchers start programs so, with
  // standard input and output still the terminal. Then that terminal is used.
  const bool anyTerminal =
      isatty(STDIN_FILENO) != 0 || isatty(STDOUT_FILENO) != 0 || isatty(STDERR_FILENO) != 0;
  struct stat in {};
  if (isatty(STDIN_FILENO) == 0 || fstat(STDIN_FILENO, &in) != 0 ||
      !IsTerminalDevice(STDOUT_FILENO, in.st_rdev))
    return {.whyNot = anyTerminal ? kNotUsable : kNoTerminal};
  // Opened again by its name, the descriptor and its flags are the program's own.
  if (const char* name = ttyname(STDIN_FILENO)) {
    const int again = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (again >= 0 && IsTerminalDevice(again, in.st_rdev)) return {.fd = again};
    if (again >= 0) close(again);
  }
  // A terminal this user may not open (su -c to another user): standard input's own open
  // file, where it reads and writes. Its non-blocking flag is shared with the descriptors of
  // the process that started the program, and put back on every way out.
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return {.whyNot = kNotUsable};
  const int copy = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return {.whyNot = kNotUsable};
  if (fcntl(copy, F_SETFL, flags | O_NONBLOCK) != 0) {
    close(copy);
    return {.whyNot = kNotUsable};
  }
  return {.fd = copy, .sharedFlags = flags};
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(Mode mode, std::string_view* whyNot) {
  const Device device = FindTerminal();
  if (device.fd < 0) {
    if (whyNot != nullptr) *whyNot = device.whyNot;
    return nullptr;
  }
  const int fd = device.fd;
  TerminalEnvironment environment;
  environment.term = Variable("TERM");
  environment.colorTerm = Variable("COLORTERM");
  environment.charset = Variable(kCharsetVariable);
  environment.colors = Variable(kColorsVariable);
  environment.localeUtf8 = LocaleIsUtf8();
  auto terminal =
      std::make_unique<Terminal>(fd, device.sharedFlags, mode, ChooseProfile(environment));
  if (!terminal->Start()) {
    if (whyNot != nullptr) *whyNot = kNoTerminal;
    return nullptr;
  }
  return terminal;
}

}  // namespace brind
