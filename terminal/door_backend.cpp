// The door's backend: one descriptor, never blocking the door on a slow caller; telnet on a
// socket, raw mode on a serial line.
#include "terminal/door_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "runtime/ctrl_break.h"
#include "terminal/key_decoder.h"
#include "terminal/line_speed.h"
#include "terminal/raw_mode.h"
#include "terminal/telnet.h"
#include "terminal/terminal_renderer.h"

namespace brind {
namespace {

// Ctrl-\, as on the console: Ctrl-Break.
constexpr PcKey kCtrlBackslash{28, 0};
// How long the end's last bytes wait for a caller who takes nothing more: the screen handed
// back and the words of the end go out whole to a slow caller, and a caller who has stopped
// reading does not keep the door from returning to the BBS.
constexpr std::int64_t kEndOutputMs = 2000;
// After a break, as on the console: the door ends within a second.
constexpr std::int64_t kOutputAfterBreakMs = 250;
// Bytes read from the caller at once.
constexpr std::size_t kReadChunk = 512;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class Door final : public DoorBackend {
 public:
  Door(int fd, DoorLine line, const TerminalProfile& profile)
      : fd_(fd),
        line_(line),
        renderer_(profile.encoding, profile.colors, profile.cursor, profile.editing),
        decoder_(profile.encoding == OutputEncoding::kCp437 ? InputEncoding::kCp437
                                                            : InputEncoding::kUtf8) {}
  ~Door() override { Shutdown(); }

  bool Start() {
    std::signal(SIGPIPE, SIG_IGN);  // a caller who hung up must not end the door
    if (line_ == DoorLine::kSerial) {
      if (tcgetattr(fd_, &found_) != 0) return false;
      decoder_.SetCharacterTime(SerialCharacterTimeUs(found_));
      const termios raw = RawModes(found_);
      if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
      rawSet_ = true;
      // The flag belongs to the open file the BBS shares: given back at the end.
      flags_ = fcntl(fd_, F_GETFL);
      if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
      size_ = SerialSize();
      return true;
    }
    telnet_.Start(out_);  // commands, never escaped
    Flush();              // a caller already gone is found here: Gone() tells
    return true;
  }

  void Present(const ScreenState& screen) override {
    last_ = screen;
    presented_ = true;
    stale_ = true;
    Flush();
  }

  std::optional<PcKey> WaitKey(int timeoutMs) override {
    const std::int64_t until = timeoutMs >= 0 ? NowMs() + timeoutMs : -1;
    for (;;) {
      if (BreakRequested()) return std::nullopt;
      if (gone_) {
        RequestBreak();
        return std::nullopt;
      }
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

      const short events = static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT));
      pollfd fds[2] = {{fd_, events, 0}, {BreakWakeFd(), POLLIN, 0}};
      const int ready = poll(fds, 2, waitMs);
      if (ready < 0 && errno != EINTR) {
        Lose();
        continue;
      }
      if (ready > 0 && (fds[0].revents & POLLOUT) != 0) Flush();
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadInput();

      now = NowMs();
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline();
          deadline && now >= *deadline)
        decoder_.Timeout(now);
      if (std::optional<PcKey> key = NextKey()) return key;
      if (until >= 0 && now >= until && !gone_) return std::nullopt;
    }
  }

  bool KeyReady() override {
    if (gone_ || BreakRequested()) return false;
    if (!ready_) ready_ = NextKey();
    for (int reads = 0; !ready_ && reads < 8; ++reads) {
      pollfd in{fd_, POLLIN, 0};
      if (poll(&in, 1, 0) <= 0) break;
      ReadInput();
      const std::int64_t now = NowMs();
      if (const std::optional<std::int64_t> deadline = decoder_.Deadline();
          deadline && now >= *deadline)
        decoder_.Timeout(now);
      ready_ = NextKey();
    }
    return ready_.has_value() && !BreakRequested();
  }

  void DropTypeAhead() override {
    decoder_.Clear();
    ready_.reset();
  }

  void Beep() override {
    Queue("\a");
    Flush();
  }

  void WriteLine(std::string_view text) override {
    Queue(text);
    Queue("\r\n");
    Flush();
  }

  void SendLine(std::string_view text) override {
    WriteLine(text);
    Drain(kEndOutputMs);
  }

  bool Gone() const override { return gone_; }

  void Shutdown() override {
    if (shutDown_) return;
    shutDown_ = true;
    if (!gone_) {
      if (stale_) Render();
      std::string frame;
      if (presented_) renderer_.HandBack(frame);
      Queue(frame);
      Drain(BreakRequested() ? kOutputAfterBreakMs : kEndOutputMs);
    }
    if (rawSet_) tcsetattr(fd_, TCSANOW, &found_);
    rawSet_ = false;
    if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_);
    flags_ = -1;
  }

 private:
  // The next decoded key; Ctrl-\ and the caller's interrupt are Ctrl-Break.
  std::optional<PcKey> NextKey() {
    if (telnet_.Interrupted()) {
      RequestBreak();
      return std::nullopt;
    }
    std::optional<PcKey> key = decoder_.Next();
    if (key && *key == kCtrlBackslash) {
      RequestBreak();
      return std::nullopt;
    }
    return key;
  }

  TerminalSize SerialSize() const { return WindowSizeOf(fd_); }

  // The connection has ended: nothing more goes out, and the door ends.
  void Lose() {
    gone_ = true;
    out_.clear();
    RequestBreak();
  }

  void ReadInput() {
    char bytes[kReadChunk];
    const ssize_t n = line_ == DoorLine::kTelnet ? recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT)
                                                 : read(fd_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      Lose();  // end of file, a reset, a hang-up
      return;
    }
    const std::string_view got(bytes, static_cast<std::size_t>(n));
    if (line_ == DoorLine::kSerial) {
      decoder_.Add(got, NowMs());
      return;
    }
    keys_.clear();
    replies_.clear();
    telnet_.Take(got, keys_, replies_);
    if (!replies_.empty()) out_ += replies_;  // commands go out as they are, never escaped
    if (const std::optional<WindowSize> size = telnet_.TakeSize()) {
      size_ = TerminalSize{size->columns, size->rows};
      stale_ = presented_;  // the new size is drawn anew
    }
    decoder_.Add(keys_, NowMs());
    Flush();
  }

  // Data for the caller, telnet's 255 doubled.
  void Queue(std::string_view data) {
    if (gone_) return;
    if (line_ == DoorLine::kTelnet) {
      TelnetSession::Escape(data, out_);
    } else {
      out_ += data;
    }
  }

  // What the last screen needs, once the caller has taken everything before it.
  void Render() {
    frame_.clear();
    renderer_.Render(last_, size_, frame_);
    stale_ = false;
    Queue(frame_);
  }

  // Sends what the caller takes now without waiting; the rest waits for the next chance.
  void Flush() {
    if (gone_) return;
    if (out_.empty() && stale_) Render();
    while (!out_.empty()) {
      const ssize_t n = line_ == DoorLine::kTelnet
                            ? send(fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                            : write(fd_, out_.data(), out_.size());
      if (n > 0) {
        out_.erase(0, static_cast<std::size_t>(n));
        if (out_.empty() && stale_) Render();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      Lose();
      return;
    }
  }

  // Waits until everything queued has gone out, as long as the caller keeps taking it: it is
  // given up once the caller has taken nothing for `patienceMs`.
  void Drain(std::int64_t patienceMs) {
    Flush();
    std::int64_t deadline = NowMs() + patienceMs;
    while (!gone_ && !out_.empty()) {
      const std::int64_t left = deadline - NowMs();
      if (left <= 0) return;
      pollfd out{fd_, POLLOUT, 0};
      const int ready = poll(&out, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      const std::size_t before = out_.size();
      Flush();
      if (out_.size() < before && !BreakRequested()) deadline = NowMs() + patienceMs;
    }
  }

  int fd_;
  DoorLine line_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  TelnetSession telnet_;
  TerminalSize size_{};     // the caller's window: NAWS, the serial line's, else 80x25
  ScreenState last_;        // the model last presented
  bool presented_ = false;  // Present was called at least once
  bool stale_ = false;      // the caller does not yet have the last screen's update
  bool gone_ = false;       // the connection ended: nothing more is written
  bool shutDown_ = false;
  termios found_{};  // a serial line's modes as the BBS left them
  bool rawSet_ = false;
  int flags_ = -1;   // a serial line's file flags as found; -1: not changed
  std::string out_;  // bytes for the caller not yet taken
  std::string frame_;
  std::string keys_;
  std::string replies_;
  std::optional<PcKey> ready_;  // a key taken in by KeyReady, for the next WaitKey
};

}  // namespace

std::unique_ptr<DoorBackend> DoorBackend::Open(int fd, DoorLine line,
                                               const TerminalProfile& profile) {
  auto door = std::make_unique<Door>(fd, line, profile);
  if (!door->Start()) return nullptr;
  return door;
}

}  // namespace brind
