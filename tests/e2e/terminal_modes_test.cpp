// cfgedit and the terminal's own modes: keypad-transmit mode on while it runs and off at every
// end, cursor shapes only in the sequences a terminal takes, a run without a controlling
// terminal, and the hand-back after a screen drawn in a blinking colour.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

constexpr std::string_view kCursorAndKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kCursorAndKeypadOff = "\x1b[?1l\x1b>";

// The position of the first frame: where the screen is cleared and autowrap turned off.
std::size_t FirstFrame(const std::string& wire) {
  return wire.find("\x1b[?7l");
}

bool HasDecscusr(const std::string& wire) {
  static const std::regex kDecscusr("\x1b\\[[0-9]* q");
  return std::regex_search(wire, kDecscusr);
}

// The keypad is put in transmit mode before the first frame where the terminal's description
// has the strings, and out of it again on every way out: Enter, Ctrl-\, a signal that is
// Ctrl-Break, one that ends the program through its handler, and a run-time stop at start-up.
TEST(TerminalModes, KeypadTransmitOnWhileRunningAndOffAtEveryEnd) {
  struct Term {
    const char* term;
    std::string_view on;
    std::string_view off;
  };
  const Term terms[] = {
      {"xterm-256color", kCursorAndKeypadOn, kCursorAndKeypadOff},
      {"st-256color", kCursorAndKeypadOn, kCursorAndKeypadOff},
      {"vt100", kCursorAndKeypadOn, kCursorAndKeypadOff},
      {"putty", kCursorAndKeypadOn, kCursorAndKeypadOff},
      {"screen", kCursorAndKeypadOn, kCursorAndKeypadOff},
      {"rxvt-unicode-256color", "\x1b=", "\x1b>"},
      {"linux", "", ""},
      {"ansi", "", ""},
  };
  enum class End { kEnter, kCtrlBackslash, kSigterm, kSigquit, kStartupFailure };
  struct Way {
    const char* name;
    End end;
    int code;
  };
  const Way ways[] = {
      {"Enter", End::kEnter, 0},
      {"Ctrl-\\", End::kCtrlBackslash, 255},
      {"SIGTERM", End::kSigterm, 255},
      {"SIGQUIT", End::kSigquit, 128 + SIGQUIT},
      {"a short BRIND.CFG", End::kStartupFailure, 100},
  };
  for (const Term& t : terms) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(t.term) + ", " + way.name);
      TempDir dir;
      if (way.end == End::kStartupFailure) dir.Write("BRIND.CFG", Bytes(111, 0));
      SessionOptions options = EditorIn(dir, {std::string("TERM=") + t.term});
      options.utf8 = std::string_view(t.term) != "ansi";
      PtySession s(options);
      if (way.end != End::kStartupFailure) {
        ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
        if (!t.on.empty()) {
          const std::size_t on = s.Wire().find(t.on);
          EXPECT_NE(on, std::string::npos);
          EXPECT_LT(on, FirstFrame(s.Wire()));
        }
      }
      if (way.end == End::kEnter) s.Send("\r");
      if (way.end == End::kCtrlBackslash) s.Send("\x1c");
      if (way.end == End::kSigterm) s.Signal(SIGTERM);
      if (way.end == End::kSigquit) s.Signal(SIGQUIT);
      EXPECT_EQ(s.WaitExit(10s), way.code);
      const std::string& wire = s.Wire();
      if (t.on.empty()) {
        EXPECT_EQ(wire.find("\x1b="), std::string::npos);
        EXPECT_EQ(wire.find("\x1b[?1h"), std::string::npos);
        continue;
      }
      const std::size_t on = wire.rfind(t.on);
      const std::size_t off = wire.rfind(t.off);
      ASSERT_NE(on, std::string::npos);
      ASSERT_NE(off, std::string::npos) << "keypad mode left on";
      EXPECT_GT(off, on);
    }
  }
}

// A VT100-class terminal shows the final q of DECSCUSR as a character: those get no cursor
// style at all, in either field mode and at the end; the Linux console gets its own sequence
// (a block, an underline, its default at the end); the others DECSCUSR.
TEST(TerminalModes, CursorShapesOnlyInSequencesTheTerminalTakes) {
  struct Case {
    const char* term;
    bool utf8;
    bool decscusr;
    bool linuxConsole;
  };
  const Case cases[] = {
      {"vt100", true, false, false},         {"vt102", true, false, false},
      {"ansi", false, false, false},         {"pcansi", false, false, false},
      {"syncterm", false, false, false},     {"linux", true, false, true},
      {"xterm-256color", true, true, false}, {"screen", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    SessionOptions options = EditorIn(dir, {std::string("TERM=") + c.term});
    options.utf8 = c.utf8;
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("a");  // overwrite mode: the tall cursor
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4 && s.CursorColumn() == 47; }));
    s.Send("\x1b[2~X");  // insert mode: the short one
    ASSERT_TRUE(s.WaitForText(4, 35, "NoName SysOpX")) << s.RowText(4);
    s.Send("\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
    const std::string& wire = s.Wire();
    EXPECT_EQ(HasDecscusr(wire), c.decscusr);
    const std::size_t block = wire.find("\x1b[?6c");
    const std::size_t underline = wire.find("\x1b[?2c", block == std::string::npos ? 0 : block);
    EXPECT_EQ(block != std::string::npos, c.linuxConsole);
    EXPECT_EQ(underline != std::string::npos, c.linuxConsole);
    const std::size_t reset = wire.rfind("\x1b[?0c");
    EXPECT_EQ(reset != std::string::npos && reset > underline, c.linuxConsole);
    // Whatever the sequence, the record is the one typed, with nothing stray in it.
    Bytes record = kDefaultRecord;
    PutString(record, kSysOpName, "NoName SysOpX");
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
  }
}

// Without a controlling terminal (started through setsid, as su -c and some door launchers
// start programs) the editor uses standard input and output, which are the terminal: it draws,
// takes keys, notices a resize at the next redraw though no SIGWINCH can reach it, ends with
// Ctrl-\, and saves. As another user, who may not open the terminal by its name, it uses
// standard input's open file and puts its flags back at the end.
TEST(TerminalModes, WithoutAControllingTerminalStandardInputAndOutputAreUsed) {
  struct Case {
    const char* name;
    bool otherUser;
  };
  for (const Case c : {Case{"the terminal's owner", false}, Case{"another user", true}}) {
    SCOPED_TRACE(c.name);
    for (const bool breakOff : {false, true}) {
      SCOPED_TRACE(breakOff ? "Ctrl-\\" : "Enter");
      TempDir dir;
      ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
      SessionOptions options = EditorIn(dir);
      options.program = "/usr/bin/setsid";
      options.args = {"--wait", CfgEditPath()};
      if (c.otherUser) options.runAsUid = 65534;
      PtySession s(options);
      const int flagsBefore = s.TerminalFlags();
      ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
      ExpectDefaultMainScreen(s);
      EXPECT_EQ(s.Modes().c_lflag & (ECHO | ICANON), 0u);

      s.Resize(30, 100);  // no SIGWINCH reaches the editor: the next redraw asks for the size
      s.Send("a");
      ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4 && s.CursorColumn() == 47; }))
          << s.ScreenText();
      EXPECT_EQ(s.BackgroundRow(1).substr(80), std::string(20, '0'));
      EXPECT_EQ(s.BackgroundRow(30), std::string(100, '0'));
      s.Send("!\r");
      ASSERT_TRUE(s.WaitForText(4, 35, "NoName SysOp!")) << s.RowText(4);
      if (breakOff) {
        s.Send("\x1c");
        EXPECT_EQ(s.WaitExit(10s), 255);
        EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
      } else {
        s.Send("\r");
        EXPECT_EQ(s.WaitExit(10s), 0);
        Bytes record = kDefaultRecord;
        PutString(record, kSysOpName, "NoName SysOp!");
        EXPECT_EQ(dir.Read("BRIND.CFG"), record);
      }
      ExpectModesRestored(s);
      EXPECT_EQ(s.TerminalFlags(), flagsBefore);
    }
  }
}

// Where neither the controlling terminal nor standard input and output will do, the editor
// says why and what to do, and touches nothing.
TEST(TerminalModes, WithoutAnyUsableTerminalItSaysWhatToDo) {
  TempDir dir;
  SessionOptions options = EditorIn(dir);
  options.program = "/usr/bin/setsid";
  options.args = {"--wait", CfgEditPath()};
  options.stdoutToPty = false;  // standard output to a pipe, standard input the terminal
  options.stderrToPty = false;
  PtySession s(options);
  EXPECT_EQ(s.WaitExit(kStartTimeout), 1);
  const std::string err = s.Stderr();
  EXPECT_TRUE(err.starts_with("cfgedit: needs a terminal")) << err;
  EXPECT_NE(err.find("runuser -u USER -- cfgedit"), std::string::npos) << err;
  EXPECT_NE(err.find("su - USER"), std::string::npos) << err;
  EXPECT_TRUE(dir.Entries().empty());
}

// A highlight whose value has any of bits 4-7 set draws blinking white; a blank cell in it
// shows only its black background. The exit screen is left as drawn, the shell's cursor right
// below the last row drawn: after Enter below the exit screen, after Ctrl-\ below "^C".
TEST(TerminalModes, BlinkingHighlightLeavesTheExitScreenInPlace) {
  {
    SCOPED_TRACE("Enter, after Esc in the highlight field");
    TempDir dir;
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("D");
    s.Send("\x1b");  // alone: a lone Esc acts after its time-out
    std::this_thread::sleep_for(300ms);
    s.Send("\r\r\r");
    ASSERT_TRUE(s.WaitFor([&] {
      return AtSelect(s) && s.RowText(7).find("-1 ") != std::string::npos;
    })) << s.ScreenText();
    s.Send("\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    s.Pump(50ms);
    EXPECT_TRUE(s.RowText(1).starts_with(Repeat("\u2500", 5) + "[Brindovar v" +
                                         std::string(kVersion) + "]"))
        << s.ScreenText();
    EXPECT_TRUE(s.RowText(2).starts_with("  \u25a0 Saving Configuration...")) << s.RowText(2);
    EXPECT_EQ(s.RowText(3), Repeat("\u2500", 80));
    EXPECT_TRUE(s.Cell(1, 7).blink);
    EXPECT_EQ(s.CursorRow(), 4);
    EXPECT_EQ(s.CursorColumn(), 1);
  }
  {
    SCOPED_TRACE("Ctrl-\\, highlight FF FF in the file");
    TempDir dir;
    Bytes record = kDefaultRecord;
    PutWord(record, kColorHighlight, -1);
    dir.Write("BRIND.CFG", record);
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("x");  // a redraw: from now on the blanks are blinking white on black
    s.WaitQuiet();
    s.Send("\x1c");
    ASSERT_EQ(s.WaitExit(10s), 255);
    s.Pump(50ms);
    EXPECT_TRUE(s.RowText(1).starts_with(" Brindovar v" + std::string(kVersion) + " \u2502"))
        << s.ScreenText();
    EXPECT_TRUE(s.RowText(10).starts_with("Select : ^C")) << s.RowText(10);
    EXPECT_EQ(s.CursorRow(), 11);
    EXPECT_EQ(s.CursorColumn(), 1);
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
  }
}

}  // namespace
}  // namespace brind::e2e
