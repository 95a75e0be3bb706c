// The run-time layer's state and its reset for tests.
#include "runtime/runtime_state.h"

#include "runtime/ctrl_break.h"
#include "runtime/testing.h"

namespace brind {

constinit RuntimeState runtimeState;

void ResetRuntime() {
  ClearBreak();  // the wake pipe stays: it is made once, as a fresh process would make it
  RuntimeState& state = Runtime();
  state.shutdownHook = nullptr;
  state.exitCleanup = nullptr;
  state.endHandler = nullptr;
  state.endEcho = nullptr;
}

}  // namespace brind
