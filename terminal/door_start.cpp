// The door's start: drop file, connection, caller, profile, then the backend with the call's
// limits around it.
#include "terminal/door_start.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "files/lock.h"
#include "runtime/program_end.h"
#include "runtime/write_fully.h"
#include "terminal/call_limits.h"
#include "terminal/door_backend.h"
#include "terminal/door_file.h"
#include "terminal/telnet.h"
#include "terminal/terminal_backend.h"
#include "terminal/terminal_profile.h"
#include "termrules/shown_text.h"

namespace brind {
namespace {

// The exit code of a door that cannot run for this call (a bad drop file, a caller it is not
// for): the BBS goes on with the caller.
constexpr int kExitRefused = 1;

// The BBS family's terminal: code page 437, sixteen colours, erase in the current colours,
// ECH, ICH and DCH; nothing probed, as a BBS client may never answer.
TerminalProfile BbsClientProfile() {
  return ChooseProfile({.term = "ansi", .charset = "cp437"});
}

// Where the words of the end reach the caller of a socket or serial line, once the door has
// its connection: written as they are, 255 doubled on a socket.
struct CallerLine {
  DoorBackend* door = nullptr;  // once the backend is open
  int fd = -1;                  // before: the connection itself
  bool telnet = false;
};
CallerLine caller;

void WriteToCaller(std::string_view line) {
  if (caller.door != nullptr) {
    if (!caller.door->Gone()) caller.door->SendLine(line);
    return;
  }
  if (caller.fd < 0) return;
  std::string bytes;
  if (caller.telnet) {
    TelnetSession::Escape(line, bytes);
  } else {
    bytes = line;
  }
  bytes += "\r\n";
  // Blocking as the BBS left it: a few bytes, which the connection's buffer takes.
  if (caller.telnet) {
    send(caller.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } else {
    WriteFully(caller.fd, bytes);
  }
}

void EchoToCaller(std::string_view line, EndChannel) {
  WriteToCaller(line);
}

// On a local line standard output is the caller's terminal: what goes to standard error
// reaches the caller too, unless standard error is that terminal as well.
void EchoToLocalCaller(std::string_view line, EndChannel shownOn) {
  if (shownOn == EndChannel::kStandardOutput) return;
  struct stat out {};
  struct stat err {};
  if (fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
      out.st_dev == err.st_dev && out.st_ino == err.st_ino)
    return;
  WriteFully(STDOUT_FILENO, std::string(line) + "\r\n");
}

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

bool IsConnectedStreamSocket(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

// Whether the connection the drop file names is what its comm type says; the words why not.
std::optional<std::string> CheckConnection(const DoorCall& call) {
  const std::string descriptor = "descriptor " + std::to_string(call.handle);
  switch (call.comm) {
    case CommType::kTelnet:
      if (!IsOpen(call.handle)) return "line 2 (comm handle): " + descriptor + " is not open";
      if (!IsConnectedStreamSocket(call.handle))
        return "line 2 (comm handle): " + descriptor + " is no connected stream socket";
      return std::nullopt;
    case CommType::kSerial:
      if (!IsOpen(call.handle)) return "line 2 (comm handle): " + descriptor + " is not open";
      if (!isatty(call.handle))
        return "line 2 (comm handle): " + descriptor + " is no terminal device";
      return std::nullopt;
    case CommType::kLocal:
      if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return "comm type 0 (local): standard input and output are not the caller's terminal";
      return std::nullopt;
  }
  return std::nullopt;
}

// From now on the end's words reach the caller as well.
void ReachCaller(const DoorCall& call) {
  if (call.comm == CommType::kLocal) {
    SetEndEcho(EchoToLocalCaller);
    return;
  }
  caller.fd = call.handle;
  caller.telnet = call.comm == CommType::kTelnet;
  SetEndEcho(EchoToCaller);
}

// The terminal of a local call: TERM where it names one, else the BBS family's, as the
// emulation line says.
void ChooseLocalTerminal() {
  const char* term = std::getenv("TERM");
  const std::string_view name = term != nullptr ? term : "";
  if (!name.empty() && name != "dumb" && name != "unknown") return;
  setenv("TERM", "ansi", 1);
  setenv(kCharsetVariable, "cp437", 1);
}

}  // namespace

std::unique_ptr<ConsoleBackend> OpenDoor(const ProgramOptions& options) {
  const DoorFile file = ReadDoorFile(*options.door32);
  if (!file.error.empty()) {
    if (file.connectionKnown && !CheckConnection(file.call)) ReachCaller(file.call);
    EndWithMessage(kExitRefused, file.error);
  }
  const DoorCall& call = file.call;
  if (const std::optional<std::string> wrong = CheckConnection(call))
    EndWithMessage(kExitRefused, WithControlsAsQuestionMarks(*options.door32) + ": " + *wrong);
  ReachCaller(call);

  if (call.emulation == Emulation::kAscii)
    EndWithMessage(kExitRefused,
                   "this is a full-screen editor: it needs an ANSI terminal (emulation "
                   "ANSI, code page 437); it cannot run on an ASCII one");
  if (call.securityLevel < options.minLevel)
    EndWithMessage(kExitRefused, "this door is for the sysop (security level " +
                                     std::to_string(options.minLevel) + " and above)");
  if (call.minutesLeft == 0)
    EndWithMessage(kExitRefused, "the caller has no time left; nothing opened");

  std::unique_ptr<ConsoleBackend> connection;
  if (call.comm == CommType::kLocal) {
    ChooseLocalTerminal();
    connection = TerminalBackend::Open(TerminalBackend::Mode::kInteractive);
    if (connection == nullptr)
      EndWithMessage(kExitRefused, "comm type 0 (local): the caller's terminal cannot be opened");
  } else {
    const DoorLine line = call.comm == CommType::kTelnet ? DoorLine::kTelnet : DoorLine::kSerial;
    std::unique_ptr<DoorBackend> door = DoorBackend::Open(call.handle, line, BbsClientProfile());
    if (door == nullptr)
      EndWithMessage(kExitRefused, "the caller's connection cannot be used (descriptor " +
                                       std::to_string(call.handle) + ")");
    if (door->Gone()) EndProgram(kExitBreak);  // the caller hung up already: nothing opened
    caller.door = door.get();
    connection = std::move(door);
  }

  // A second editor refused the lock names this node.
  if (call.node > 0)
    prctl(PR_SET_NAME, ProgramNameWithNode(program_invocation_short_name, call.node).c_str());

  return std::make_unique<CallLimits>(
      std::move(connection), CallLimitSettings{call.minutesLeft, options.idleMinutes, call.node});
}

}  // namespace brind
