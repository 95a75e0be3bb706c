// The BBS's side of a door: listener, drop file, the door's process.
#include "tests/e2e/door_node.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace brind::e2e {
namespace {

// Plays the BBS end of a door session. A listener on the loopback yields the caller's connection,
// which a forked child takes over as descriptor kDoorHandle before it executes the program at
// CfgEditPath(). The parent keeps the read ends of two non-blocking pipes and gathers the door's
// output whenever the test waits or asks for it. Once the exit code is stored, the child has been
// reaped and is not waited for or signalled again.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Appends what is there now. On a non-blocking pipe an empty one ends the loop with EAGAIN, just
// as end of file does, so a call never waits for the door.
void ReadInto(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

}  // namespace

std::string DropFileLines::Text() const {
  return std::to_string(comm) + "\n" + std::to_string(handle) +
         "\n38400\nTest BBS 1.0\n1\nSysop Name\nsysop\n" + std::to_string(level) + "\n" +
         std::to_string(minutes) + "\n" + std::to_string(emulation) + "\n" + std::to_string(node) +
         "\n";
}

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (listen(fd_, 4) != 0) Fail("listen");
  // Port 0 lets the system pick a free port at bind, so the number has to be read back from the
  // socket.
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  close(fd_);
}

int LoopbackListener::Accept(std::chrono::milliseconds timeout) {
  pollfd in{fd_, POLLIN, 0};
  if (poll(&in, 1, static_cast<int>(timeout.count())) <= 0) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

DoorProcess::DoorProcess(const TempDir& dir, int connection, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) Fail("pipe");
  std::vector<std::string> argStrings = {CfgEditPath()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                         "LANG=C.UTF-8"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      envStrings.push_back(std::string(name) + "=" + value);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  // The pointers refer to the strings above, which must stay unchanged until execve.
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
    setsid();
    const int devNull = open("/dev/null", O_RDONLY);
    // The standard descriptors are set up before kDoorHandle is overwritten, since a pipe end may
    // itself have number 5.
    dup2(devNull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // When source and target are the same number, dup2 does nothing and close-on-exec would stay
    // set, so it is cleared by hand.
    if (connection == kDoorHandle) fcntl(connection, F_SETFD, 0);
    if (connection >= 0) dup2(connection, kDoorHandle);  // dup2 leaves close-on-exec off
    for (int fd = 3; fd < kDoorHandle; ++fd) close(fd);
    close_range(kDoorHandle + 1, ~0U, 0);
    if (chdir(dir.path().c_str()) == 0) execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's write ends closed, the pipes can reach end of file when the door exits.
  close(out[1]);
  close(err[1]);
  outPipe_ = out[0];
  errPipe_ = err[0];
  fcntl(outPipe_, F_SETFL, O_NONBLOCK);
  fcntl(errPipe_, F_SETFL, O_NONBLOCK);
}

DoorProcess::~DoorProcess() {
  // A stored exit code means the pid was already reaped and may belong to another process by now.
  if (!exitCode_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(outPipe_);
  close(errPipe_);
}

void DoorProcess::ReadPipes() {
  ReadInto(outPipe_, out_);
  ReadInto(errPipe_, err_);
}

std::optional<int> DoorProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exitCode_) {
    // Draining on each round keeps a door with much output from blocking on a full pipe and never
    // exiting.
    ReadPipes();
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A door ended by SIGKILL (9) gives 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  // Picks up what the door wrote between the last drain and its exit.
  ReadPipes();
  return exitCode_;
}

std::string DoorProcess::Stdout() {
  ReadPipes();
  return out_;
}

std::string DoorProcess::Stderr() {
  ReadPipes();
  return err_;
}

}  // namespace brind::e2e
