// cfgconvert's entry: the arguments first; the terminal when there is one, else the
// lines go to standard output as plain text (scripts, cron).
#include <unistd.h>

#include <memory>

#include "console/console.h"
#include "converter/converter.h"
#include "runtime/arguments.h"
#include "runtime/ctrl_break.h"
#include "terminal/plain_text_backend.h"
#include "terminal/terminal_backend.h"

namespace {

// The record sizes and exit codes are spelled out by hand here, so a change to kLegacyRecordSize,
// kConfigRecordSize or the codes RunConverter ends with needs the same change in this text.
constexpr brind::ProgramInfo kInfo = {
    "cfgconvert", "[-C DIR] | --help | --version",
    "Upgrades a BRIND.CFG of Brindovar v1.01x (111 bytes) in the current directory to\n"
    "the current 183-byte record, replacing it in one atomic step. A missing file, or\n"
    "one of any other length, is reported and left alone.\n"
    "\n"
    "Without a terminal the lines it shows go to standard output as plain text.\n"
    "\n"
    "Exit codes: 0 converted, not found or of unknown format (the message says which);\n"
    "2 usage error; 75 BRIND.CFG is in use by another program; 255 stopped by SIGINT,\n"
    "SIGTERM or SIGHUP; any other: the run-time error number of a failed file step\n"
    "(\"Runtime error NNN at 0000:XXXX.\" on standard output, the reason in words on\n"
    "standard error).\n"};

}  // namespace

int main(int argc, char** argv) {
  // Comes before any file step: the converter names BRIND.CFG without a path, so the directory
  // entered here decides which one is converted.
  brind::EnterDirectory(brind::HandleArguments(argc, argv, kInfo));
  std::unique_ptr<brind::TerminalBackend> terminal =
      brind::TerminalBackend::Open(brind::TerminalBackend::Mode::kOutputOnly);
  brind::PlainTextBackend plain(STDOUT_FILENO);
  // The two backends are different types, so the cast to their common base gives the conditional
  // one type; a null terminal selects plain.
  brind::ConsoleBackend& backend =
      terminal != nullptr ? static_cast<brind::ConsoleBackend&>(*terminal) : plain;
  brind::InstallBreakSignals();
  brind::StartConsole(backend);
  // Does not return: each outcome ends the program inside it, with its own exit code.
  brind::RunConverter();
}
