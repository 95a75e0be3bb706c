// Plays the BBS for cfgedit as a door: a listener on the loopback, the drop file, and the door
// started with the caller's connection inherited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace brind::e2e {

// The descriptor number the door inherits the caller's connection as.
inline constexpr int kDoorHandle = 5;

// The eleven lines of DOOR32.SYS, LF line ends.
struct DropFileLines {
  int comm = 2;
  int handle = kDoorHandle;
  int level = 255;
  int minutes = 60;
  int emulation = 1;
  int node = 3;
  std::string Text() const;
};

// A stream socket listening on 127.0.0.1 (never another address) at a port the system chose.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  int Port() const { return port_; }
  // The next caller's connection; -1 when none came in time.
  int Accept(std::chrono::milliseconds timeout = 10s);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// cfgedit run by the BBS in `dir` (the node's directory): `connection` becomes its descriptor
// kDoorHandle (the test's copy stays the test's), standard input is /dev/null, standard output
// and error are read by the test. No controlling terminal, no other descriptor.
class DoorProcess {
 public:
  DoorProcess(const TempDir& dir, int connection, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {});
  ~DoorProcess();  // kills a door still running
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // The exit code, or 128 + signal number; nothing on time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 10s);
  std::string Stdout();  // what it wrote so far
  std::string Stderr();
  pid_t Pid() const { return pid_; }

 private:
  void ReadPipes();
  pid_t pid_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> exitCode_;
};

}  // namespace brind::e2e
