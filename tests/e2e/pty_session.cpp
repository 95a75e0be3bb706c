// A program in a pseudo-terminal, its screen read back through libvterm.
#include "tests/e2e/pty_session.h"

#include "tests/support/files.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace brind::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the reason from errno, so call it straight after the call that failed, before anything
// else can change errno.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}
// ReadAvailable and WriteToMaster need this: on a blocking descriptor they would hang where they
// expect EAGAIN. The other flags are kept by reading them first.
void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int MillisecondsUntil(Clock::time_point deadline) {
  // Rounded up, so that a wait never ends before its deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline in the past gives 0, which callers take as expired; a negative number would make
  // poll() wait without end.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// The child's environment: a few fixed entries, the pause at cfgedit's end cut to nothing
// unless the real one is asked for, the sanitizer settings of the test run, then the
// caller's entries, each replacing an earlier one of the same name.
std::vector<std::string> Environment(const std::string& home, const std::vector<std::string>& extra,
                                     bool realExitPause = false) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home,
                                  "TERM=xterm-256color", "LANG=C.UTF-8"};
  if (!realExitPause) env.push_back("BRIND_EXIT_PAUSE=0");
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  for (const std::string& entry : extra) {
    // The name keeps its '=', so "TERM=ansi" replaces "TERM=..." but leaves a variable such as
    // "TERMINFO=..." alone. Each entry must contain '='.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  return env;
}

// Everything after fork() in a child uses async-signal-safe calls only.
[[noreturn]] void ExecOrDie(const char* program, char* const* argv, char* const* envp,
                            const char* directory) {
  if (chdir(directory) != 0) {
    static const char kMessage[] = "e2e: cannot enter the working directory\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    // _exit, not exit: the forked copy must not run the test process's exit handlers or flush its
    // copied stdio buffers a second time.
    _exit(127);
  }
  // Returns only on failure. execve does not search PATH, so `program` has to be a path.
  execve(program, argv, envp);
  static const char kMessage[] = "e2e: cannot start the program\n";
  (void)!write(2, kMessage, sizeof kMessage - 1);
  _exit(127);
}

// The signal mask and ignored signals survive execve, so without this the program would inherit
// whatever the test runner had blocked or ignored.
void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGWINCH, SIGQUIT})
    signal(sig, SIG_DFL);
}

// Follows the shell's convention: a child killed by SIGKILL (9) gives 128 + 9 = 137. A status that
// is neither an exit nor a death by signal gives -1.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads what is there without waiting; false at end of file or on an error.
bool ReadAvailable(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Only "nothing there for now" is true. A read of 0 bytes is the end of file, and any other
    // error counts as the end too; bytes read before that are already in `into`.
    return n < 0 && errno == EAGAIN;
  }
}

// Encodes one code point by its size: U+2502 takes the three-byte branch and becomes E2 94 82.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The glyphs of bytes 128 to 255 on a code page 437 terminal (a BBS client).
constexpr std::uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The VGA colours in PC order, which the 256-colour and 24-bit forms stand for.
constexpr std::uint8_t kVga[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The tolerance of 10 is what the 256-colour cube needs: its level 95 has to pass for 85, and 175
// for 170. VGA levels lie 85 apart, so at most one entry can match. No match gives -2, since -1
// means the terminal's default colour.
int PcColourOfRgb(int red, int green, int blue) {
  for (int pc = 0; pc < 16; ++pc) {
    if (std::abs(kVga[pc][0] - red) <= 10 && std::abs(kVga[pc][1] - green) <= 10 &&
        std::abs(kVga[pc][2] - blue) <= 10)
      return pc;
  }
  return -2;
}

// The terminal's colour index (ANSI order: 1 red, 4 blue) as a PC colour number
// (1 blue, 4 red): bits 0 and 2 trade places, the bright bit stays. Entries 16-255 of the
// 256-colour palette (the 6x6x6 cube, then 24 greys) and 24-bit colours by their colour.
int PcColour(const VTermColor& colour, bool foreground) {
  // Tested first because libvterm marks a default colour with a flag beside its index or RGB
  // value; read by value it would pass for an ordinary colour.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_RGB(&colour))
    return PcColourOfRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  const int index = colour.indexed.idx;
  // For example 1 (red) gives 4, 4 (blue) gives 1, and 12 (bright blue, 1100) gives 8 | 1 = 9.
  if (index < 16) return (index & 0b1010) | ((index & 1) << 2) | ((index & 4) >> 2);
  if (index >= 232) {
    // Index 248 gives 8 + 10 * 16 = 168, close enough to 170 to be PC colour 7.
    const int grey = 8 + 10 * (index - 232);
    return PcColourOfRgb(grey, grey, grey);
  }
  const int levels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  // The cube index is a base-6 number with the digits red, green, blue. Index 19 gives 3, so
  // levels 0, 0, 175, which matches PC colour 1.
  return PcColourOfRgb(levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]);
}

// One character for each cell, so that a row of colours lines up with its columns: '.' is the
// default colour, '?' a colour that matched no PC colour.
char ColourDigit(int colour) {
  if (colour == -1) return '.';
  if (colour < 0 || colour > 15) return '?';
  return "0123456789abcdef"[colour];
}

}  // namespace

// The pointers lead into `strings`, which must outlive the result and stay unchanged while it is
// used. The null at the end is what execve requires of argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the public methods share: the emulator, the descriptors and the child. Terminal output
// enters by Drain alone, which records it in `wire` and feeds the emulator, so the screen is only
// as fresh as the last Drain. Callbacks hold this object's address, so it must not move.
struct PtySession::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  int master = -1;
  int slave = -1;  // kept open so the modes can be read after the child has gone
  int outPipe = -1;
  int errPipe = -1;
  // Readable once the child has ended, so poll() can wait for output and the end together; -1
  // where the kernel gives no process descriptor.
  int pidFd = -1;
  pid_t pid = -1;
  // Once true, the pid may be given to another process, so it must not be signalled or waited for
  // again. exitCode means something only from then on.
  bool reaped = false;
  int exitCode = -1;
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursorBlinks = true;
  // When false, Drain translates the output before the emulator sees it; `latin1` counts only in
  // that case.
  bool utf8 = true;
  bool boldIsBright = false;  // a foreground 0-7 in bold is reported as 8-15
  bool latin1 = false;
  bool answers = true;
  termios startModes{};
  // The bytes exactly as the child sent them, before any translation, and never trimmed.
  std::string wire;
  std::string out;
  std::string err;

  // libvterm calls this from within vterm_input_write, so an answer is written back while Drain is
  // still running. With `answers` off the terminal stays silent to every probe.
  static void OnOutput(const char* bytes, size_t len, void* user) {
    // The terminal's answers (cursor position reports, device attributes) go back
    // to the program as if the terminal had typed them.
    Impl* self = static_cast<Impl*>(user);
    if (self->answers) self->WriteToMaster(std::string_view(bytes, len));
  }

  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    Impl* self = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlinks = value->boolean != 0;
    return 1;
  }

  // Asked of the emulator each time, so it follows Resize.
  int Columns() const {
    int rows = 0;
    int cols = 0;
    vterm_get_size(vt, &rows, &cols);
    return cols;
  }

  int Rows() const {
    int rows = 0;
    int cols = 0;
    vterm_get_size(vt, &rows, &cols);
    return rows;
  }

  void WriteToMaster(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The line is full: wait up to five seconds for the child to read some. The limit applies
        // to each stall, not to the whole text.
        pollfd p{master, POLLOUT, 0};
        if (poll(&p, 1, 5000) > 0) continue;
      }
      return;  // the child does not read: what is left is lost, as on a real line
    }
  }

  // Takes in what the child has written so far; true when there was anything.
  bool Drain() {
    // The result is not needed here: this process holds the slave side open, so the child's end is
    // learnt from its pid and not from an end of file.
    std::string chunk;
    ReadAvailable(master, chunk);
    // A pipe at its end is closed and set to -1, which both this test and poll() skip; left open,
    // it would make every poll() return at once.
    if (outPipe >= 0 && !ReadAvailable(outPipe, out)) {
      close(outPipe);
      outPipe = -1;
    }
    if (errPipe >= 0 && !ReadAvailable(errPipe, err)) {
      close(errPipe);
      errPipe = -1;
    }
    // Only terminal output counts for the result. Text that came through the pipes has been
    // stored, but does not make this true.
    if (chunk.empty()) return false;
    wire += chunk;
    if (!utf8) {
      // The emulator always decodes UTF-8; a one-byte terminal is emulated by giving it
      // each byte above 127 as the glyph that byte shows there, or on a Latin-1 terminal
      // bytes 128-159 as the 7-bit form of their C1 control (9B is ESC [).
      std::string glyphs;
      for (char ch : chunk) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
          glyphs += ch;
        } else if (!latin1) {
          // Byte B3 is entry 0x33 of the table, U+2502, and reaches the emulator as E2 94 82.
          AppendUtf8(glyphs, kCp437High[byte - 0x80]);
        } else if (byte < 0xA0) {
          glyphs += '\x1b';
          glyphs += static_cast<char>(byte - 0x40);
        } else {
          AppendUtf8(glyphs, byte);
        }
      }
      chunk.swap(glyphs);
    }
    // A chunk may end in the middle of an escape sequence; the emulator keeps its place until the
    // next one. The callbacks above run during this call.
    vterm_input_write(vt, chunk.data(), chunk.size());
    return true;
  }

  // With WNOHANG a child that still runs leaves everything unchanged; with 0 this blocks until it
  // ends. The status can be collected only once, hence the check of `reaped`.
  void Reap(int options) {
    if (reaped) return;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r != pid) return;
    reaped = true;
    exitCode = ExitCodeOf(status);
  }

  // Waits until the child writes something, ends, or the deadline passes. True when
  // output was taken in.
  bool WaitForOutput(Clock::time_point deadline) {
    for (;;) {
      if (Drain()) return true;
      if (!reaped) Reap(WNOHANG);
      // The child may have written between the Drain above and its end, so one more Drain picks up
      // the rest. After that each call returns false at once, which lets the waiting methods stop
      // before their deadline.
      if (reaped) return Drain();
      const int left = MillisecondsUntil(deadline);
      if (left == 0) return false;
      pollfd fds[4] = {
          {master, POLLIN, 0}, {pidFd, POLLIN, 0}, {outPipe, POLLIN, 0}, {errPipe, POLLIN, 0}};
      // Without a process descriptor the child's end is noticed on a short beat.
      const int timeout = pidFd >= 0 ? left : std::min(left, 10);
      // Which descriptor woke the poll does not matter: the loop drains and reaps again in any
      // case, also after a timeout or a signal.
      if (poll(fds, 4, timeout) < 0 && errno != EINTR) return false;
    }
  }
};

// Prepares the terminal and the emulator completely, then starts the child, so that the size,
// speed and modes are in place when the program first asks for them.
PtySession::PtySession(const SessionOptions& options) : impl_(new Impl) {
  Impl& s = *impl_;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&s.master, &s.slave, nullptr, nullptr, &size) != 0) Fail("openpty");
  // The child must not keep these after execve. The copies that dup2 makes as 0, 1 and 2 do not
  // inherit the flag and stay open.
  SetCloseOnExec(s.master);
  SetCloseOnExec(s.slave);
  SetNonBlocking(s.master);
  // B0 means that no speed was asked for, and the terminal keeps its own.
  if (options.lineSpeed != B0) {
    termios modes{};
    tcgetattr(s.slave, &modes);
    cfsetispeed(&modes, options.lineSpeed);
    cfsetospeed(&modes, options.lineSpeed);
    if (tcsetattr(s.slave, TCSANOW, &modes) != 0) Fail("tcsetattr");
  }
  // Taken before the child exists, so these are the modes it finds, to compare with what it leaves
  // behind.
  tcgetattr(s.slave, &s.startModes);

  s.vt = vterm_new(options.rows, options.columns);
  vterm_set_utf8(s.vt, 1);
  s.utf8 = options.utf8;
  s.latin1 = options.latin1;
  s.answers = options.answers;
  vterm_output_set_callback(s.vt, &Impl::OnOutput, &s);
  s.state = vterm_obtain_state(s.vt);
  s.boldIsBright = options.boldIsBright;
  s.screen = vterm_obtain_screen(s.vt);
  // Static because libvterm keeps the pointer and does not copy the table.
  static const VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &Impl::OnTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(s.screen, &kCallbacks, &s);
  // The reset comes after the callbacks are set, so that the cursor properties it establishes
  // reach OnTermProp too.
  vterm_screen_reset(s.screen, 1);

  int outPipe[2] = {-1, -1};
  if (!options.stdoutToPty && pipe2(outPipe, O_CLOEXEC) != 0) Fail("pipe");
  int errPipe[2] = {-1, -1};
  if (!options.stderrToPty && pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe");

  // Everything the child needs is prepared before fork.
  std::vector<std::string> argStrings = {options.program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStrings =
      Environment(options.directory, options.env, options.realExitPause);
  // Only after both string lists are final: adding a string could move the others and leave these
  // pointers dangling.
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);
  uid_t uid = 0;
  gid_t gid = 0;
  // Looked up before fork, since getpwuid is not async-signal-safe. A user without a passwd entry
  // gets the group of the same number.
  if (options.runAsUid) {
    uid = *options.runAsUid;
    const passwd* user = getpwuid(uid);
    gid = user != nullptr ? user->pw_gid : static_cast<gid_t>(uid);
  }

  s.pid = fork();
  if (s.pid < 0) Fail("fork");
  if (s.pid == 0) {
    ResetSignals();
    // Only a session leader can take a controlling terminal, so setsid has to come before
    // TIOCSCTTY. With it the terminal can send the child signals such as SIGWINCH.
    setsid();
    ioctl(s.slave, TIOCSCTTY, 0);
    dup2(s.slave, 0);
    dup2(options.stdoutToPty ? s.slave : outPipe[1], 1);
    dup2(options.stderrToPty ? s.slave : errPipe[1], 2);
    // The groups go first: after setuid the process would no longer have the right to change them.
    // Code 126 tells this failure from the 127 of ExecOrDie.
    if (options.runAsUid && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
      _exit(126);
    }
    ExecOrDie(argv[0], argv.data(), envp.data(), options.directory.c_str());
  }
  // While this process held a write end, the pipe would never report its end, even with the child
  // gone.
  if (outPipe[1] >= 0) close(outPipe[1]);
  s.outPipe = outPipe[0];
  if (s.outPipe >= 0) SetNonBlocking(s.outPipe);
  if (errPipe[1] >= 0) close(errPipe[1]);
  s.errPipe = errPipe[0];
  if (s.errPipe >= 0) SetNonBlocking(s.errPipe);
  // A failed call gives -1, and the waits fall back to short polling.
  s.pidFd = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));
}

PtySession::~PtySession() {
  Impl& s = *impl_;
  // A child still running is killed and then waited for, so no process outlives the session and no
  // zombie stays behind.
  if (!s.reaped) {
    kill(s.pid, SIGKILL);
    s.Reap(0);
  }
  for (int fd : {s.master, s.slave, s.outPipe, s.errPipe, s.pidFd}) {
    if (fd >= 0) close(fd);
  }
  vterm_free(s.vt);
  delete impl_;
}

void PtySession::Send(std::string_view bytes) {
  impl_->WriteToMaster(bytes);
}

// Returns at the first terminal output, not after the full `wait`; with 0 it only takes in what is
// already there.
void PtySession::Pump(std::chrono::milliseconds wait) {
  impl_->Drain();
  if (wait > 0ms) impl_->WaitForOutput(Clock::now() + wait);
}

bool PtySession::WaitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  impl_->Drain();
  while (!condition()) {
    // False means the deadline passed or the child ended. The condition is tried once more,
    // because pipe output or the end itself may have made it true without any new terminal output.
    if (!impl_->WaitForOutput(deadline)) return condition();
  }
  return true;
}

bool PtySession::WaitForText(int row, int column, std::string_view utf8,
                             std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        // Column 0 means anywhere in the row; otherwise the text has to begin exactly at `column`.
        // A match never runs on into the next row.
        if (column == 0) return RowText(row).find(utf8) != std::string::npos;
        std::string rest;
        for (int c = column; c <= impl_->Columns(); ++c) rest += Cell(row, c).text;
        return rest.starts_with(utf8);
      },
      timeout);
}

bool PtySession::WaitForScreen(std::string_view utf8, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        for (int r = 1; r <= impl_->Rows(); ++r) {
          if (RowText(r).find(utf8) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

// Each piece of terminal output starts the quiet time anew: with 200 ms, output at 0 and 150 ms
// means a return at about 350 ms. Pipe output does not restart it. Reaching `timeout` is not
// reported.
void PtySession::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  impl_->Drain();
  while (Clock::now() < deadline) {
    // Nothing came for `quiet` (or the child has ended with all its output in): settled.
    if (!impl_->WaitForOutput(std::min(Clock::now() + quiet, deadline))) return;
  }
}

std::string PtySession::RowText(int row) const {
  std::string text;
  // Blanks at the end of the row are kept, so a search can rely on them. Offsets in the result are
  // bytes, not columns, once a glyph takes more than one byte.
  for (int c = 1; c <= impl_->Columns(); ++c) text += Cell(row, c).text;
  return text;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int r = 1; r <= impl_->Rows(); ++r) {
    if (r > 1) text += '\n';
    text += RowText(r);
  }
  return text;
}

ScreenCell PtySession::Cell(int row, int column) const {
  VTermScreenCell cell{};
  ScreenCell result;
  // Rows and columns count from 1 here and from 0 in libvterm. A place outside the screen reads as
  // a space with the default ScreenCell's attributes.
  if (vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &cell) == 0) {
    result.text = " ";
    return result;
  }
  if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
    // The right half of a double-width character: it has no text of its own.
  } else if (cell.chars[0] == 0) {
    result.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(result.text, cell.chars[i]);
    }
  }
  result.fg = PcColour(cell.fg, true);
  result.bg = PcColour(cell.bg, false);
  result.blink = cell.attrs.blink != 0;
  result.bold = cell.attrs.bold != 0;
  // Done after the change to PC numbers: a bold 7 becomes 15, while the default (-1) and unmatched
  // (-2) colours stay as they are. `bold` itself is still reported.
  if (impl_->boldIsBright && result.bold && result.fg >= 0 && result.fg < 8) result.fg += 8;
  return result;
}

std::string PtySession::ForegroundRow(int row) const {
  std::string digits;
  for (int c = 1; c <= impl_->Columns(); ++c) digits += ColourDigit(Cell(row, c).fg);
  return digits;
}

std::string PtySession::BackgroundRow(int row) const {
  std::string digits;
  for (int c = 1; c <= impl_->Columns(); ++c) digits += ColourDigit(Cell(row, c).bg);
  return digits;
}

std::string PtySession::BlinkRow(int row) const {
  std::string marks;
  for (int c = 1; c <= impl_->Columns(); ++c) marks += Cell(row, c).blink ? 'b' : ' ';
  return marks;
}

int PtySession::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.row + 1;
}

int PtySession::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.col + 1;
}

bool PtySession::CursorVisible() const {
  return impl_->cursorVisible;
}

int PtySession::CursorShape() const {
  return impl_->cursorShape;
}

bool PtySession::CursorBlinks() const {
  return impl_->cursorBlinks;
}

void PtySession::Resize(int rows, int columns) {
  // Output already written was meant for the old size, so it is taken in first. The emulator is
  // then resized before the child is told, so that the redraw meets a screen of the new size.
  impl_->Drain();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  vterm_set_size(impl_->vt, rows, columns);
  ioctl(impl_->master, TIOCSWINSZ, &size);  // the child's process group gets SIGWINCH
}

void PtySession::Signal(int sig) {
  if (!impl_->reaped) kill(impl_->pid, sig);
}

pid_t PtySession::Pid() const {
  return impl_->pid;
}

// Goes on reading while it waits, since a child blocked on a full terminal could never end. At the
// deadline it gives nullopt and leaves the child running.
std::optional<int> PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!impl_->reaped) {
    impl_->WaitForOutput(deadline);
    if (!impl_->reaped && Clock::now() >= deadline) return std::nullopt;
  }
  while (impl_->Drain()) {
  }
  return impl_->exitCode;
}

// Unlike WaitExit this reads none of the output, so whatever the child wrote stays in the
// terminal. A timeout of 0 makes it a single check.
std::optional<int> PtySession::WaitExitUnread(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    impl_->Reap(WNOHANG);
    if (impl_->reaped) return impl_->exitCode;
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return std::nullopt;
    pollfd child{impl_->pidFd, POLLIN, 0};
    if (impl_->pidFd < 0 || poll(&child, 1, std::min(left, 10)) < 0) {
      // Without a usable process descriptor, sleeps at most 10 ms before it looks again.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
    }
  }
}

bool PtySession::OutputBlocked() const {
  pollfd out{impl_->slave, POLLOUT, 0};
  // Asks the child's side of the terminal without waiting: 0 means that a write there would block
  // now.
  return poll(&out, 1, 0) == 0;
}

// Takes in nothing new, so it shows what earlier calls have read. The reference stays tied to the
// session and grows with later reads.
const std::string& PtySession::Wire() const {
  return impl_->wire;
}

std::string PtySession::Stdout() {
  // Drains the terminal as well, so asking for this text can also move the screen and Wire()
  // forward.
  impl_->Drain();
  return impl_->out;
}

std::string PtySession::Stderr() {
  impl_->Drain();
  return impl_->err;
}

const termios& PtySession::StartModes() const {
  return impl_->startModes;
}

termios PtySession::Modes() const {
  termios modes{};
  tcgetattr(impl_->slave, &modes);
  return modes;
}

int PtySession::TerminalFlags() const {
  // File status flags belong to the open terminal, which the child shares through its inherited
  // copies, so an O_NONBLOCK it sets or leaves behind shows here.
  return fcntl(impl_->slave, F_GETFL);
}

// Runs a program to its end with an empty standard input and collects both outputs separately. It
// shares Environment and ExecOrDie with PtySession, so both kinds of run start alike.
PlainRun RunWithoutTerminal(const std::string& program, const std::string& directory,
                            const std::vector<std::string>& env,
                            const std::vector<std::string>& args) {
  PlainRun run;
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe");
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = Environment(directory, env);
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);

  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ResetSignals();
    setsid();  // a new session without a controlling terminal
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    ExecOrDie(argv[0], argv.data(), envp.data(), directory.c_str());
  }
  close(outPipe[1]);
  close(errPipe[1]);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);

  // Both pipes are read until they close; a program that hangs is killed after a while.
  const Clock::time_point deadline = Clock::now() + 30s;
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    // A closed pipe is passed as -1, which poll() ignores; otherwise its end of file would wake
    // the loop again and again.
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                     {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, MillisecondsUntil(deadline)) == 0) {
      // The output read so far is kept, and the exit code becomes 137 if the kill is what ended
      // the program.
      kill(pid, SIGKILL);
      break;
    }
    // Both pipes are read whichever one woke the poll, so neither can fill up and block the
    // program while the other is being watched.
    if (outOpen) outOpen = ReadAvailable(outPipe[0], run.out);
    if (errOpen) errOpen = ReadAvailable(errPipe[0], run.err);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = ExitCodeOf(status);
  return run;
}

TempDir::TempDir() {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
  char pattern[] = "/tmp/brind-e2e-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) Fail("mkdtemp");
  path_ = made;
  // An unprivileged child must be able to create and change files here.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  // The overload with an error code does not throw on a file system error, as a destructor must
  // not.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::Write(std::string_view name, const std::vector<unsigned char>& bytes) const {
  if (!test::WriteFile(File(name), bytes)) Fail("writing " + File(name));
}

std::optional<std::vector<unsigned char>> TempDir::Read(std::string_view name) const {
  std::error_code error;
  // A missing file, a directory or anything else that is not a regular file gives nullopt.
  if (!std::filesystem::is_regular_file(File(name), error)) return std::nullopt;
  return test::ReadFile(File(name));
}

std::vector<std::string> TempDir::Entries() const {
  return test::DirectoryEntries(path_);
}

std::string CfgEditPath() {
  return CFGEDIT_PATH;
}
std::string CfgConvertPath() {
  return CFGCONVERT_PATH;
}

// The state letter of /proc/<pid>/stat: 'T' once the process has stopped itself.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The state follows the command name, which stands in parentheses and may itself contain spaces
  // or ')'. So the last ')' is the one to look for: "12 (a) b) T" gives 'T'. A process that is
  // gone gives '?'.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool WaitUntilStopped(PtySession& s, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const char state = ProcessState(s.Pid());
    if (state == 'T' || state == 't') {
      // What it wrote just before it stopped may still be on its way through the terminal.
      s.WaitQuiet(50ms, 1s);
      return true;
    }
    // A zombie or a vanished process can no longer stop, so waiting on is pointless.
    if (state == 'Z' || state == '?') return false;
    // Keeps reading between looks, so that a child blocked on its output can get as far as
    // stopping.
    s.Pump(5ms);
  }
  return false;
}

// Does nothing unless the environment names a directory. An earlier fragment of the same name is
// replaced, and a file that cannot be opened is passed over silently.
void WriteReportFragment(const std::string& fileName, const std::string& markdown) {
  const char* dir = std::getenv("BRIND_RELIABILITY_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream(std::string(dir) + "/" + fileName, std::ios::trunc) << markdown;
}

}  // namespace brind::e2e
