// The end-to-end harness itself, on small shell programs: what it shows, sends and captures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

// The script is a single argument of `sh -c`, so a test can chain commands in it. Options not set
// here keep their defaults; a test changes them on the returned value before it builds the
// session.
SessionOptions Shell(const TempDir& dir, const std::string& script) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.directory = dir.path();
  return options;
}

TEST(Harness, ColoursArePcNumbersAndDefaultsAreMinusOne) {
  TempDir dir;
  // The eight normal and eight bright foregrounds in ANSI order, then backgrounds and blink.
  PtySession s(
      Shell(dir,
            "printf '\\033[30m0\\033[31m1\\033[32m2\\033[33m3\\033[34m4\\033[35m5"
            "\\033[36m6\\033[37m7\\033[90m8\\033[91m9\\033[92ma\\033[93mb\\033[94mc"
            "\\033[95md\\033[96me\\033[97mf\\033[0m'; "
            "printf '\\033[2;1H\\033[34;41mA\\033[94;47mB\\033[0mC\\033[5;37;40mD\\033[0m'"));
  // WaitExit also takes in what the program wrote before it ended, so the screen is complete for
  // the checks that follow.
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.RowText(1).substr(0, 16), "0123456789abcdef");
  // ANSI 0 1 2 3 4 5 6 7 are PC 0 4 2 6 1 5 3 7; the bright eight likewise, plus 8.
  EXPECT_EQ(s.ForegroundRow(1).substr(0, 17), "042615378cae9dbf.");

  // SGR 34 on 41 is ANSI 4 on ANSI 1; with bits 0 and 2 swapped that reads as PC 1 on PC 4.
  const ScreenCell a = s.Cell(2, 1);
  EXPECT_EQ(a.text, "A");
  EXPECT_EQ(a.fg, 1);
  EXPECT_EQ(a.bg, 4);
  // Bright colours keep bit 3: SGR 94 is index 12 (1100), which becomes 9 (1001).
  const ScreenCell b = s.Cell(2, 2);
  EXPECT_EQ(b.fg, 9);
  EXPECT_EQ(b.bg, 7);
  // After a reset the colours are the terminal's defaults, which stay distinct from an explicit 37
  // on 40, as D shows with 7 on 0.
  const ScreenCell c = s.Cell(2, 3);
  EXPECT_EQ(c.fg, -1);
  EXPECT_EQ(c.bg, -1);
  EXPECT_FALSE(c.blink);
  const ScreenCell d = s.Cell(2, 4);
  EXPECT_EQ(d.fg, 7);
  EXPECT_EQ(d.bg, 0);
  EXPECT_TRUE(d.blink);
  EXPECT_EQ(s.BlinkRow(2).substr(0, 5), "   b ");
  // A cell that was never written reads as a space, not as empty text.
  EXPECT_EQ(s.Cell(2, 5).text, " ");
  EXPECT_EQ(s.BackgroundRow(2).substr(0, 5), "47.0.");
}

// 256-colour entries and 24-bit colours count as the VGA colour they are (nearly); others
// are -2.
TEST(Harness, ColoursBeyondTheSixteenByTheirColour) {
  TempDir dir;
  PtySession s(Shell(dir,
                     "printf '\\033[38;5;19mA\\033[38;5;248mB\\033[38;5;130mC"
                     "\\033[38;2;85;85;255mD\\033[48;2;170;85;0mE\\033[38;5;200mF\\033[0m'"));
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.RowText(1).substr(0, 6), "ABCDEF");
  // Entry 19 is (0,0,175), within 10 of PC blue; 248 is grey 168, PC 7; 130 is (175,95,0), PC 6. E
  // keeps D's foreground, and 200, (255,0,215), is near no VGA colour.
  EXPECT_EQ(s.ForegroundRow(1).substr(0, 6), "17699?");
  EXPECT_EQ(s.BackgroundRow(1).substr(0, 6), "....66");
}

// An 8-bit Latin-1 terminal: bytes 160-255 are Latin-1 characters, bytes 128-159 C1 controls
// (9B is CSI), ESC ( 0 the line-drawing set.
TEST(Harness, Latin1TerminalTakesC1ControlsAndTheLineDrawingSet) {
  TempDir dir;
  // An octal escape takes at most three digits, so `\23331m` is byte 9B followed by "31m".
  SessionOptions options = Shell(dir, "printf '\\351\\23331mX\\033(0qx\\033(Bq'");
  // The Latin-1 switch is looked at only when UTF-8 is off, so both must be set.
  options.utf8 = false;
  options.latin1 = true;
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.Cell(1, 1).text, "\u00e9");
  EXPECT_EQ(s.Cell(1, 2).text, "X");
  EXPECT_EQ(s.Cell(1, 2).fg, 4);  // ANSI red
  EXPECT_EQ(s.Cell(1, 3).text, "\u2500");
  EXPECT_EQ(s.Cell(1, 4).text, "\u2502");
  // ESC ( B has switched back to ASCII, so this q is a letter again and not a line.
  EXPECT_EQ(s.Cell(1, 5).text, "q");
}

TEST(Harness, ProgramReadsTheTerminalAndGetsTheCursorReport) {
  TempDir dir;
  // The program opens its controlling terminal, asks where the cursor is and shows the answer.
  PtySession s(Shell(dir,
                     "exec </dev/tty; stty raw -echo; printf 'ab\\033[6n'; "
                     "reply=$(dd bs=1 count=6 2>/dev/null); stty sane; "
                     "printf '\\r\\n'; printf '%s' \"$reply\" | od -An -tx1"));
  // While it waits, WaitExit feeds the request to the emulator, whose answer goes back to the
  // program. Without that reading, dd would wait for its six bytes.
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.WaitForScreen("1b 5b 31 3b 33 52", 0ms)) << s.ScreenText();  // ESC [ 1 ; 3 R
}

TEST(Harness, KeysReachTheProgram) {
  TempDir dir;
  PtySession s(Shell(dir, "printf 'name? '; read line; echo \"got:$line\""));
  // Sending before the prompt shows could put the echoed keys ahead of it and upset the row
  // layout.
  ASSERT_TRUE(s.WaitForText(1, 1, "name? "));
  s.Send("hello\r");
  ASSERT_TRUE(s.WaitForText(2, 1, "got:hello"));
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(Harness, ExitCodesAndSignals) {
  TempDir dir;
  {
    PtySession s(Shell(dir, "exit 7"));
    EXPECT_EQ(s.WaitExit(), 7);
    // The child can be waited for only once, so the second answer comes from the stored code.
    EXPECT_EQ(s.WaitExit(), 7);  // asked again, the same answer
  }
  {
    // With exec the sleep takes over the shell's process id, so the signal sent below reaches it
    // directly.
    PtySession s(Shell(dir, "echo up; exec sleep 30"));
    ASSERT_TRUE(s.WaitForText(1, 1, "up"));
    // No value means still running, which is different from any exit code.
    EXPECT_FALSE(s.WaitExit(50ms).has_value());
    s.Signal(SIGTERM);
    EXPECT_EQ(s.WaitExit(), 128 + SIGTERM);
  }
}

TEST(Harness, DestructorKillsAndReapsARunningChild) {
  TempDir dir;
  pid_t pid = 0;
  {
    PtySession s(Shell(dir, "exec sleep 30"));
    pid = s.Pid();
    ASSERT_GT(pid, 0);
  }
  // Cleared so that a leftover ESRCH cannot satisfy the check below.
  errno = 0;
  // Signal 0 only probes whether the process exists. A killed but unreaped child would still be
  // found, so ESRCH proves both steps.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(Harness, StandardOutputToAPipe) {
  TempDir dir;
  SessionOptions options = Shell(dir, "echo out; echo screen >/dev/tty; echo err >&2");
  // Only descriptor 1 moves to the pipe. The terminal stays the controlling one, so /dev/tty and
  // standard error still reach the screen.
  options.stdoutToPty = false;
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(), 0);
  // The pipe passes a bare newline; on the terminal side it would normally arrive as CR LF.
  EXPECT_EQ(s.Stdout(), "out\n");
  EXPECT_EQ(s.RowText(1).substr(0, 6), "screen");
  EXPECT_EQ(s.RowText(2).substr(0, 3), "err");
  EXPECT_EQ(s.ScreenText().find("out"), std::string::npos);
}

TEST(Harness, DirectoryEnvironmentAndUser) {
  TempDir dir;
  SessionOptions options = Shell(dir, "echo \"$(pwd) $(id -u) $TERM $LANG $HOME\"");
  // Replaces the fixed LANG=C.UTF-8 entry rather than adding a second LANG.
  options.env = {"LANG=C"};
  // Changing the user needs a privileged parent; without that the child exits with 126 and the
  // assertion on WaitExit stops the test.
  options.runAsUid = 65534;
  options.stdoutToPty = false;
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(), 0);
  // HOME is the session's directory, hence the same path at both ends.
  EXPECT_EQ(s.Stdout(), dir.path() + " 65534 xterm-256color C " + dir.path() + "\n");
}

TEST(Harness, CursorShapeAndVisibility) {
  TempDir dir;
  PtySession s(
      Shell(dir, "printf '\\033[4 q\\033[?25l1'; read x; printf '\\033[2 q\\033[?25h2'; read x"));
  // The digit is printed after the escape sequences, so once it shows, both have taken effect. The
  // program then waits in `read`, which holds this state for the checks.
  ASSERT_TRUE(s.WaitForText(1, 1, "1"));
  EXPECT_EQ(s.CursorShape(), 2);  // underline
  EXPECT_FALSE(s.CursorVisible());
  s.Send("\r");
  ASSERT_TRUE(s.WaitForScreen("2"));
  EXPECT_EQ(s.CursorShape(), 1);  // block
  EXPECT_TRUE(s.CursorVisible());
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(Harness, CursorPositionIsOneBased) {
  TempDir dir;
  PtySession s(Shell(dir, "printf '\\033[10;10HX'; read x"));
  ASSERT_TRUE(s.WaitForText(10, 10, "X"));
  EXPECT_EQ(s.CursorRow(), 10);
  // Printing X in column 10 moved the cursor one column on.
  EXPECT_EQ(s.CursorColumn(), 11);
}

TEST(Harness, ResizeTellsTheProgram) {
  TempDir dir;
  // The shell runs a trap only after its foreground command ends, so the short sleeps keep the
  // answer prompt. The loop has no end of its own; the session's destructor kills it.
  PtySession s(Shell(dir, "trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done"));
  // The first size is printed after the trap is set, so a resize from here on cannot be missed.
  ASSERT_TRUE(s.WaitForText(1, 1, "25 80"));
  s.Resize(30, 100);
  EXPECT_TRUE(s.WaitForText(2, 1, "30 100")) << s.ScreenText();
}

TEST(Harness, Utf8SwitchDecidesHowBytesBecomeCells) {
  struct Case {
    bool utf8;
    std::string firstCell;
    std::string secondCell;
  };
  const Case cases[] = {
      {true, "\u2500", "x"},        // one box line, then x
      {false, "\u0393", "\u00f6"},  // code page 437: three bytes, three glyphs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8 ? "UTF-8" : "one byte per cell");
    TempDir dir;
    // The octal bytes are E2 94 80, the UTF-8 form of U+2500. Code page 437 shows them as three
    // separate glyphs, which pushes x to column 4.
    SessionOptions options = Shell(dir, "printf '\\342\\224\\200x'");
    options.utf8 = c.utf8;
    PtySession s(options);
    ASSERT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.Cell(1, 1).text, c.firstCell);
    EXPECT_EQ(s.Cell(1, 2).text, c.secondCell);
    EXPECT_EQ(s.Cell(1, c.utf8 ? 2 : 4).text, "x");
  }
}

TEST(Harness, WireKeepsEveryByteAndModesCanBeRead) {
  TempDir dir;
  PtySession s(Shell(dir, "stty -echo; printf '\\033[31mX\\033[0m'"));
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.Wire().find("\x1b[31mX\x1b[0m"), std::string::npos);
  // StartModes was read before the program started, so its `stty -echo` does not show there.
  EXPECT_NE(s.StartModes().c_lflag & ECHO, 0u);
  EXPECT_EQ(s.Modes().c_lflag & ECHO, 0u);  // what the program left behind
}

TEST(Harness, WaitForGivesUpOnceTheChildHasEnded) {
  TempDir dir;
  PtySession s(Shell(dir, "echo done"));
  const auto start = std::chrono::steady_clock::now();
  // The program ends at once, so the wait must return long before its 20 s are up; the 10 s limit
  // below leaves room for a slow machine.
  EXPECT_FALSE(s.WaitForScreen("never", 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // Even with no time to wait, the condition is checked against what is already on the screen.
  EXPECT_TRUE(s.WaitForScreen("done", 0ms));
}

TEST(Harness, WaitQuietEndsOnceNothingComes) {
  TempDir dir;
  PtySession s(Shell(dir, "echo up; exec sleep 30"));
  ASSERT_TRUE(s.WaitForText(1, 1, "up"));
  const auto start = std::chrono::steady_clock::now();
  // The program is still running, so it is the 50 ms of silence that ends this wait, not an exit.
  s.WaitQuiet(50ms, 20s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Harness, RunWithoutTerminal) {
  TempDir dir;
  TempDir scripts;
  const std::string script =
      "#!/bin/sh\n"
      "if (exec </dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi\n"
      "cat; echo \"$PROBE $(pwd)\"; echo err >&2; exit 3\n";
  scripts.Write("probe", std::vector<unsigned char>(script.begin(), script.end()));
  // The script is started directly by execve, which needs the execute bit.
  chmod(scripts.File("probe").c_str(), 0755);

  // No controlling terminal, standard input at its end at once, both outputs captured.
  const PlainRun run = RunWithoutTerminal(scripts.File("probe"), dir.path(), {"PROBE=1"});
  EXPECT_EQ(run.exitCode, 3);
  // `cat` adds nothing because its input ends at once; the "1" is PROBE from the extra
  // environment.
  EXPECT_EQ(run.out, "no-tty\n1 " + dir.path() + "\n");
  EXPECT_EQ(run.err, "err\n");
}

TEST(Harness, TempDirFilesAndCleanUp) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    EXPECT_TRUE(dir.Entries().empty());
    dir.Write("B", {1, 2, 3});
    dir.Write("a", {});
    // The expected order is by byte value: 'B' (66) before 'a' (97).
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"B", "a"}));
    EXPECT_EQ(dir.Read("B"), (std::vector<unsigned char>{1, 2, 3}));
    // An empty file gives an empty vector, while a missing one gives no value.
    EXPECT_EQ(dir.Read("a"), std::vector<unsigned char>{});
    EXPECT_FALSE(dir.Read("missing").has_value());
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    EXPECT_FALSE(dir.Read("sub").has_value());
    // A file inside a subdirectory makes the clean-up prove that it removes whole trees.
    dir.Write("sub/deep", {9});
  }
  struct stat info {};
  EXPECT_NE(stat(path.c_str(), &info), 0);
}

}  // namespace
}  // namespace brind::e2e
