// The Ctrl-Break flag, the signals that set it and a pipe that wakes a waiting poll().
#include "console/ctrl_break.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace brind {
namespace {

volatile std::sig_atomic_t breakFlag = 0;
int wakePipe[2] = {-1, -1};

void EnsurePipe() {
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void OnSignal(int) {
  RequestBreak();
}

}  // namespace

void RequestBreak() {
  breakFlag = 1;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
  }
}

bool BreakRequested() {
  return breakFlag != 0;
}

void ClearBreak() {
  breakFlag = 0;
  if (wakePipe[0] < 0) return;
  char drain[16];
  while (read(wakePipe[0], drain, sizeof drain) > 0) {
  }
}

int BreakWakeFd() {
  EnsurePipe();
  return wakePipe[0];
}

void InstallBreakSignals() {
  EnsurePipe();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll() returns at once
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace brind
