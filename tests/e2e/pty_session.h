// Runs a program in a pseudo-terminal and reads its screen through libvterm.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brind::e2e {

using namespace std::chrono_literals;

// One cell of the emulated terminal. Colours are PC colour numbers (0 black,
// 1 blue, 4 red, 7 light grey, 9 light blue, 15 white ...), translated from the
// terminal's colour index (0-15), or from a 256-colour entry or 24-bit colour that is the
// VGA colour or within a few steps of it; -1 for the terminal's default colour, -2 for any
// other colour.
struct ScreenCell {
  std::string text;  // the character as UTF-8; " " for an empty cell
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool bold = false;
};

struct SessionOptions {
  std::string program;            // path of the executable
  std::vector<std::string> args;  // arguments after the program name
  std::string directory;          // working directory of the child
  int rows = 25;
  int columns = 80;
  std::vector<std::string> env;   // "NAME=value", added to a small clean environment
  std::optional<uid_t> runAsUid;  // drop to this user in the child (tests run as root)
  bool stdoutToPty = true;        // false: standard output to a pipe (read with Stdout())
  bool stderrToPty = true;        // false: standard error to a pipe (read with Stderr())
  // The emulated terminal decodes UTF-8; false: one byte, one cell, as on a code page 437
  // terminal (bytes 128-255 show their CP437 glyph).
  bool utf8 = true;
  // The line speed the terminal reports (B300, B9600 ...); B0: as a pseudo-terminal starts,
  // 38400.
  speed_t lineSpeed = B0;
  // With utf8 false: an 8-bit ISO 8859-1 terminal instead (an xterm +u8, the Linux console
  // in 8-bit mode): bytes 128-159 act as the C1 controls they are there, 160-255 show their
  // Latin-1 character, and ESC ( 0 selects the line-drawing set.
  bool latin1 = false;
  // Bold shows the bright colour of a foreground 30-37, as on a BBS client (and the DOS ANSI
  // driver): a bold cell of colour 0-7 reports 8-15.
  bool boldIsBright = false;
  // The terminal answers the program's queries (cursor position reports); false: it answers
  // none, as some BBS clients.
  bool answers = true;
  // cfgedit's one-second pause before it ends, as a user has it; false: the test build's
  // pause of no time (BRIND_EXIT_PAUSE=0), for runs that only need what comes after it.
  bool realExitPause = false;
};

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  ~PtySession();  // kills a child still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as the terminal's keyboard would.
  void Send(std::string_view bytes);
  // Feeds everything the child has written so far into the emulator (waits up to `wait` for more).
  void Pump(std::chrono::milliseconds wait = 0ms);

  // Waits until row `row` (1-based) contains `utf8` starting at `column`, or anywhere when column
  // is 0.
  bool WaitForText(int row, int column, std::string_view utf8,
                   std::chrono::milliseconds timeout = 5s);
  // Waits until the screen anywhere contains `utf8`.
  bool WaitForScreen(std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  // Waits until the child has written nothing for `quiet` (the screen has settled).
  void WaitQuiet(std::chrono::milliseconds quiet = 100ms, std::chrono::milliseconds timeout = 5s);
  // Waits until `condition` (which reads the screen) holds; it is tested again after every
  // read from the child. Gives up early once the child has ended and all its output is in.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

  std::string RowText(int row) const;  // the whole row as UTF-8, trailing blanks kept
  std::string ScreenText() const;      // every row, joined with '\n'
  ScreenCell Cell(int row, int column) const;
  // One character per cell: the colour as a hex digit 0-f, '.' for the default colour,
  // '?' for a colour outside the sixteen.
  std::string ForegroundRow(int row) const;
  std::string BackgroundRow(int row) const;
  // One character per cell: 'b' where the cell blinks, ' ' elsewhere.
  std::string BlinkRow(int row) const;
  int CursorRow() const;     // 1-based
  int CursorColumn() const;  // 1-based
  bool CursorVisible() const;
  int CursorShape() const;  // libvterm's VTERM_PROP_CURSORSHAPE: 1 block, 2 underline, 3 bar
  bool CursorBlinks() const;

  void Resize(int rows, int columns);
  void Signal(int sig);
  pid_t Pid() const;
  // Waits for the child to end; the exit code, or 128 + signal number. Nothing on time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 5s);
  // The same, but reading nothing meanwhile, as a terminal behind a stalled link.
  std::optional<int> WaitExitUnread(std::chrono::milliseconds timeout);
  // The terminal has taken in all it can while nothing was read: the child's next write waits.
  bool OutputBlocked() const;

  const std::string& Wire() const;  // every byte the child wrote to the terminal
  std::string Stdout();             // what it wrote to standard output, when not the terminal
  std::string Stderr();             // what it wrote to standard error, when not the terminal

  // The terminal's modes (termios) as the child found them, and as they are now; after the
  // child has ended, the second shows what it left behind.
  const termios& StartModes() const;
  termios Modes() const;
  // The file status flags (O_NONBLOCK ...) of the terminal's open file that the child's
  // standard input, output and error share; after the child has ended, what it left.
  int TerminalFlags() const;

 private:
  struct Impl;
  Impl* impl_;
};

// Runs a program with no controlling terminal at all (a script, cron): its own
// session, standard input from /dev/null, standard output and error captured.
struct PlainRun {
  int exitCode = -1;  // or 128 + signal number
  std::string out;
  std::string err;
};
PlainRun RunWithoutTerminal(const std::string& program, const std::string& directory,
                            const std::vector<std::string>& env = {},
                            const std::vector<std::string>& args = {});

// A fresh empty directory below the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const;
  void Write(std::string_view name, const std::vector<unsigned char>& bytes) const;
  std::optional<std::vector<unsigned char>> Read(std::string_view name) const;
  std::vector<std::string> Entries() const;  // names in the directory, sorted

 private:
  std::string path_;
};

// The state letter of a process in /proc/<pid>/stat ('T' when stopped), '?' when gone.
char ProcessState(pid_t pid);
// Waits until the child has stopped itself (the fault seam's BRIND_STOP_AT), reading its
// output meanwhile so that it never blocks on it.
bool WaitUntilStopped(PtySession& s, std::chrono::milliseconds timeout = 15s);

// Writes a markdown fragment of the reliability report into the directory named by
// BRIND_RELIABILITY_DIR; does nothing when it is not set.
void WriteReportFragment(const std::string& fileName, const std::string& markdown);

// Paths of the built programs, set by CMake.
// execve wants arrays of char*; they point into `strings`, which must outlive them.
std::vector<char*> Pointers(std::vector<std::string>& strings);

std::string CfgEditPath();
std::string CfgConvertPath();

}  // namespace brind::e2e
