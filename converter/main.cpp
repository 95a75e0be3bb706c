// cfgconvert's entry: the terminal when there is one, else the conversion runs unseen (scripts,
// cron).
#include <memory>

#include "console.h"
#include "converter.h"
#include "ctrl_break.h"
#include "terminal_backend.h"

int main() {
  std::unique_ptr<brind::TerminalBackend> terminal =
      brind::TerminalBackend::Open(brind::TerminalBackend::Mode::kOutputOnly);
  brind::NullBackend unseen;
  brind::ConsoleBackend& backend =
      terminal != nullptr ? static_cast<brind::ConsoleBackend&>(*terminal) : unseen;
  brind::InstallBreakSignals();
  brind::StartConsole(backend);
  brind::RunConverter();
}
