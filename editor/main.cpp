// cfgedit's entry: the arguments first, then a terminal (or a door's connection) is required
// before any file is touched.
#include <string_view>

#include "console/console.h"
#include "editor/editor.h"
#include "runtime/arguments.h"
#include "runtime/ctrl_break.h"
#include "runtime/program_end.h"
#include "terminal/door_start.h"
#include "terminal/terminal_backend.h"

namespace {

// The key names and exit codes in this text are written by hand, so a change to the menu's letters
// or to the code SaveAndExit ends with has to be repeated here.
constexpr brind::ProgramInfo kInfo = {
    "cfgedit", "[-C DIR] [--door32 FILE [--min-level N] [--idle MINUTES]] | --help | --version",
    "Edits BRIND.CFG, the Brindovar settings in the current directory, on an 80x25\n"
    "screen. Without BRIND.CFG it creates one with the default settings. As a BBS door\n"
    "(--door32) it edits them over the caller's connection that DOOR32.SYS names.\n"
    "\n"
    "At \"Select : \" the keys A to E (or F7 to F10, Ctrl-F4 to Ctrl-F8) edit a setting;\n"
    "Enter saves BRIND.CFG and leaves. Ctrl-\\ leaves at once without saving, as do\n"
    "SIGINT, SIGTERM and SIGHUP.\n"
    "\n"
    "Exit codes: 0 saved; 1 no terminal; 2 usage error; 75 BRIND.CFG is in use by\n"
    "another program; 255 left without saving; any other: the run-time error number\n"
    "of a failed file step (\"Runtime error NNN at 0000:XXXX.\" on standard output,\n"
    "the reason in words on standard error). A door that cannot run for the call (a\n"
    "bad drop file, a caller below --min-level, an ASCII terminal) ends with 1.\n",
    brind::DoorOptions::kYes};

}  // namespace

int main(int argc, char** argv) {
  const brind::ProgramOptions options = brind::HandleArguments(argc, argv, kInfo);
  // Declared outside both branches because StartConsole takes the object by reference: it has to
  // outlive the branch that opens it.
  std::unique_ptr<brind::ConsoleBackend> backend;
  if (options.door32) {
    // The drop file's name is the node's, so it is read before the board's directory.
    backend = brind::OpenDoor(options);
    // With "-C board --door32 node1/door32.sys" the drop file is looked up from the starting
    // directory, and BRIND.CFG then in board.
    brind::EnterDirectory(options);
  } else {
    brind::EnterDirectory(options);
    std::string_view whyNot;
    backend = brind::TerminalBackend::Open(brind::TerminalBackend::Mode::kInteractive, &whyNot);
    // A null pointer is Open's sign of failure, with the reason in whyNot; the dereference below
    // relies on the program ending here.
    if (backend == nullptr) brind::EndWithoutTerminal(whyNot);
  }
  brind::InstallBreakSignals();
  brind::StartConsole(*backend);
  // Needs the console started above and does not return, so backend stays in scope for the whole
  // run.
  brind::RunEditor();
}
