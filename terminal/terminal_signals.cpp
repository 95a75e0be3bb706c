// The terminal's signal handlers: async-signal-safe hand-back, stop and continue, resize.
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/terminal_profile.h"
#include "terminal/terminal_renderer.h"

namespace brind {
namespace {

TerminalSignalState state;

// Faults: a real one happens again when the handler returns. Ignoring them means nothing,
// and abort() ends the program whatever was set, so these and SIGABRT are always handled.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Every other signal whose default action ends the process, with or without a core dump,
// the real-time ones aside (their numbers are known only at run time). SIGINT, SIGTERM and
// SIGHUP are Ctrl-Break (ctrl_break.h); SIGPIPE is ignored.
constexpr int kEndingSignals[] = {SIGQUIT, SIGSYS,  SIGXCPU,   SIGXFSZ, SIGTRAP, SIGALRM,  SIGUSR1,
                                  SIGUSR2, SIGPROF, SIGVTALRM, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

bool IsFault(int sig) {
  for (int fault : kFaultSignals) {
    if (sig == fault) return true;
  }
  return false;
}

void WriteRaw(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // also when the terminal does not read: never wait in a handler
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void Wake() {
  if (state.wakePipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(state.wakePipe[1], &byte, 1);
}

// Async-signal-safe: colours, character set, cursor and autowrap back, then the modes as found.
// With something drawn after the cursor, the cursor goes to a new line below the screen, as at
// the end of the program.
void HandBackFromSignal() {
  if (state.fd < 0) return;
  if (!state.keypadOff.empty()) WriteRaw(state.fd, state.keypadOff.data(), state.keypadOff.size());
  if (state.drawn != 0) {
    const int below = state.handBackBelow;
    if (below > 0) {
      char move[16] = "\x1b[";
      std::size_t length = 2;
      for (int scale = below >= 100 ? 100 : below >= 10 ? 10 : 1; scale > 0; scale /= 10)
        move[length++] = static_cast<char>('0' + below / scale % 10);
      move[length++] = 'H';
      WriteRaw(state.fd, move, length);
    }
    const std::string_view bytes = HandBackBytes(
        static_cast<OutputEncoding>(state.encoding), static_cast<CursorBlink>(state.cursor),
        static_cast<CursorSequences>(state.cursorSequences));
    WriteRaw(state.fd, bytes.data(), bytes.size());
    if (below > 0) WriteRaw(state.fd, "\r\n\x1b[J", 5);
  }
  if (state.rawWanted != 0) tcsetattr(state.fd, TCSANOW, &state.found);
  if (state.sharedFlags >= 0) fcntl(state.fd, F_SETFL, state.sharedFlags);
}

// Raw mode, the keypad and the descriptor's flags again once the program runs on.
void TakeTerminalAgain() {
  if (state.rawWanted == 0) return;
  tcsetattr(state.fd, TCSANOW, &state.raw);
  if (state.sharedFlags >= 0) fcntl(state.fd, F_SETFL, state.sharedFlags | O_NONBLOCK);
  if (!state.keypadOn.empty()) WriteRaw(state.fd, state.keypadOn.data(), state.keypadOn.size());
}

void OnEndingSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  struct sigaction previous = state.previousActions[sig];
  const bool handledAnyway = IsFault(sig) || sig == SIGABRT;
  if (previous.sa_handler == SIG_IGN && !handledAnyway) {
    // Found ignored, in the instant before that was put back: it stays ignored.
    sigaction(sig, &previous, nullptr);
    state.ours[sig] = false;
    errno = savedErrno;
    return;
  }
  HandBackFromSignal();
  // Put back what was there before (the default action, or a sanitizer's report); a fault
  // then happens again on return, any other signal is raised again.
  if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  sigaction(sig, &previous, nullptr);
  state.ours[sig] = false;
  if (!IsFault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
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
  TakeTerminalAgain();
  state.repaint = 1;
  Wake();
  errno = savedErrno;
}

void OnContinueSignal(int) {
  const int savedErrno = errno;
  // Stopped by SIGSTOP, or the shell changed the modes meanwhile.
  TakeTerminalAgain();
  state.repaint = 1;
  Wake();
  errno = savedErrno;
}

void OnResizeSignal(int) {
  const int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

// Installs the handler; what was there before goes to `previous` where given, in the same call.
void Install(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, previous);
}

void InstallStopHandler() {
  Install(SIGTSTP, OnStopSignal, SA_RESTART);
}

// What becomes of a signal the program was started with ignored (as nohup and background jobs
// start them).
enum class WhenIgnored : std::uint8_t {
  kStayIgnored,  // it stays ignored
  kHandle,       // a fault or abort: ignoring it means nothing, the process ends anyway
};

// Our hand-back in front of whatever was there, found in the same call that installs it: one
// system call per signal. A signal found ignored that is to stay so is put back at once; one
// that arrives in between is dropped by the handler, as the ignored disposition would drop it.
void InstallEndingHandler(int sig, WhenIgnored whenIgnored) {
  if (sig <= 0 || sig >= NSIG || state.ours[sig]) return;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(sig, &action, &state.previousActions[sig]);
  state.ours[sig] = true;
  if (state.previousActions[sig].sa_handler == SIG_IGN &&
      whenIgnored == WhenIgnored::kStayIgnored) {
    sigaction(sig, &state.previousActions[sig], nullptr);
    state.ours[sig] = false;
  }
}

}  // namespace

void InstallTerminalSignalHandlers(TerminalBackend::Mode mode) {
  for (int sig : kFaultSignals) InstallEndingHandler(sig, WhenIgnored::kHandle);
  InstallEndingHandler(SIGABRT, WhenIgnored::kHandle);
  for (int sig : kEndingSignals) InstallEndingHandler(sig, WhenIgnored::kStayIgnored);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    InstallEndingHandler(sig, WhenIgnored::kStayIgnored);
  if (mode != TerminalBackend::Mode::kInteractive) return;
  Install(SIGTSTP, OnStopSignal, SA_RESTART, &state.previousActions[SIGTSTP]);
  Install(SIGCONT, OnContinueSignal, SA_RESTART, &state.previousActions[SIGCONT]);
  Install(SIGWINCH, OnResizeSignal, SA_RESTART, &state.previousActions[SIGWINCH]);
}

void RemoveTerminalSignalHandlers(TerminalBackend::Mode mode) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!state.ours[sig]) continue;
    sigaction(sig, &state.previousActions[sig], nullptr);
    state.ours[sig] = false;
  }
  if (mode != TerminalBackend::Mode::kInteractive) return;
  for (int sig : kJobSignals) sigaction(sig, &state.previousActions[sig], nullptr);
}

TerminalSignalState& TerminalSignals() {
  return state;
}

void DrainTerminalWakePipe() {
  char drain[16];
  while (read(state.wakePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace brind
