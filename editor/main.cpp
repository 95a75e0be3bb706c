// cfgedit's entry: a terminal is required before any file is touched.
#include <cstdio>

#include "console.h"
#include "ctrl_break.h"
#include "editor.h"
#include "terminal_backend.h"

int main() {
  std::unique_ptr<brind::TerminalBackend> terminal =
      brind::TerminalBackend::Open(brind::TerminalBackend::Mode::kInteractive);
  if (terminal == nullptr) {
    std::fputs("cfgedit: needs a terminal (no controlling terminal could be opened)\n", stderr);
    return 1;
  }
  brind::InstallBreakSignals();
  brind::StartConsole(*terminal);
  brind::RunEditor();
}
