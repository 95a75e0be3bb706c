// The Ctrl-Break flag, the signals that set it and a pipe that wakes a waiting poll().
#include "runtime/ctrl_break.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "runtime/runtime_state.h"
#include "runtime/testing.h"

namespace brind {
namespace {

void EnsurePipe() {
  int* const wakePipe = Runtime().wakePipe;
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void OnSignal(int) {
  RequestBreak();
}

}  // namespace

void RequestBreak() {
  RuntimeState& state = Runtime();
  state.breakRequested = 1;
  if (state.wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(state.wakePipe[1], &byte, 1);
  }
}

bool BreakRequested() {
  return Runtime().breakRequested != 0;
}

void ClearBreak() {
  RuntimeState& state = Runtime();
  state.breakRequested = 0;
  if (state.wakePipe[0] < 0) return;
  char drain[16];
  while (read(state.wakePipe[0], drain, sizeof drain) > 0) {
  }
}

int BreakWakeFd() {
  EnsurePipe();
  return Runtime().wakePipe[0];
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
