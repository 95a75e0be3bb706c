// What cfgedit sends a terminal: nothing for an unchanged screen, inserts and deletes of
// characters, one write for a burst of keys, erased blanks, the terminal handed back on every
// way out and after a stop, a resize, the blank rest given back, a break while the terminal
// reads nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/terminal_e2e.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

// A redraw of an unchanged screen puts nothing on the line.
TEST(TerminalOutput, UnchangedRedrawSendsNothing) {
  TempDir dir;
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  s.Send("7");  // the second pass: blanks in another, unseen colour; nothing is sent
  s.WaitQuiet(200ms);
  const std::size_t before = s.Wire().size();
  for (const char* key : {"7", " ", "\x1b", "\x1b[A", "\x03"}) {
    SCOPED_TRACE(key);
    s.Send(key);
    s.WaitQuiet(200ms);
    EXPECT_EQ(s.Wire().size(), before);
  }
  EXPECT_TRUE(AtSelect(s));
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(10s), 0);
}

// A character inserted or deleted before a long text goes out as an insert or delete of
// characters, held to the field, on every terminal that has them (the BBS family by its name,
// though the terminfo entry ansi lacks bce); the screen reads back right, colours and all.
TEST(TerminalOutput, EditsBeforeALongTextInsertAndDeleteCharacters) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123456789ABC";  // 39 characters
  struct Terminal {
    const char* term;
    const char* lang;
    bool utf8;  // false: a code page 437 terminal
  };
  const Terminal terminals[] = {
      {"xterm-256color", "C.UTF-8", true},
      {"ansi", "C", false},
      {"ansi-bbs", "C.UTF-8", false},
      {"syncterm", "C.UTF-8", false},
  };
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.term);
    TempDir dir;
    Bytes record = kDefaultRecord;
    PutString(record, kBbsName, name);
    dir.Write("BRIND.CFG", record);
    SessionOptions options =
        EditorIn(dir, {std::string("TERM=") + t.term, std::string("LANG=") + t.lang});
    options.utf8 = t.utf8;
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("b");
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 5 && s.CursorColumn() == 74; }));
    s.Send("\x1b[H\x1b[2~");  // Home, Insert
    s.WaitQuiet();

    struct Step {
      const char* name;
      std::string keys;
      std::string text;  // the field afterwards
      int cursor;
      std::string sequence;  // what must be on the wire
    };
    const Step steps[] = {
        {"insert", "X", "X" + name, 36, "\x1b[@"},
        {"delete", "\x1b[D\x1b[3~", name + " ", 35, "\x1b[P"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      const std::size_t before = s.Wire().size();
      s.Send(step.keys);
      ASSERT_TRUE(s.WaitForText(5, 35, step.text)) << s.RowText(5);
      ASSERT_TRUE(s.WaitFor([&] { return s.CursorColumn() == step.cursor; }));
      s.WaitQuiet();
      const std::string update = s.Wire().substr(before);
      EXPECT_NE(update.find(step.sequence), std::string::npos);
      EXPECT_LE(update.size(), 18u);
      // The field stays blue to column 74, the row black after it.
      EXPECT_EQ(s.BackgroundRow(5).substr(34), std::string(40, '1') + std::string(6, '0'));
    }
    s.Send("\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
  }
}

// The write system calls the process has made so far (/proc/<pid>/io); -1 when unknown.
long WriteCalls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

// Keys that arrive together (a paste, a fast typist on a slow link) are each handled as
// typed, and the screen is brought up to date once they have run dry: one write.
TEST(TerminalOutput, ABurstOfKeysGoesOutInOneWrite) {
  struct Case {
    const char* name;
    std::string burst;  // sent in one piece into the cleared BBS name
    std::string text;   // the field afterwards
    int cursor;
  };
  const std::string pasted = "abcdefghijklmnopqrstuvwxyz0123456789ABC";
  const Case cases[] = {
      {"a paste of 39 characters", pasted, pasted, 74},
      // Home, Insert, End, Backspace, Left twice, Delete: "The Harbour Ligt"
      {"editing keys among characters",
       "Harbour Lights\x1b[H\x1b[2~The \x1b[F\x7f\x1b[D\x1b[D\x1b[3~", "The Harbour Ligt", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("b\x19");  // the BBS name, cleared
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 5 && s.CursorColumn() == 35; }));
    s.WaitQuiet();
    const long before = WriteCalls(s.Pid());
    ASSERT_GE(before, 0);
    s.Send(c.burst);
    ASSERT_TRUE(s.WaitForText(5, 35, c.text + std::string(40 - c.text.size(), ' ')))
        << s.RowText(5);
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorColumn() == c.cursor; }));
    s.WaitQuiet();
    EXPECT_EQ(WriteCalls(s.Pid()) - before, 1);
    EXPECT_EQ(s.BackgroundRow(5).substr(34), std::string(40, '1') + std::string(6, '0'));
    s.Send("\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    Bytes record = kDefaultRecord;
    PutString(record, kBbsName, c.text);
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
  }
}

// Inside a burst, Ctrl-Break still ends the program after the keys before it, and a lone Esc
// at its end still acts after its time-out.
TEST(TerminalOutput, BreakAndEscInsideABurst) {
  {
    SCOPED_TRACE("Ctrl-\\ after two characters");
    TempDir dir;
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("bxy\x1c");
    EXPECT_EQ(s.WaitExit(10s), 255);
    EXPECT_TRUE(s.WaitForText(5, 35, "NoName BBSxy^C", 0ms)) << s.ScreenText();
    EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
  }
  {
    SCOPED_TRACE("Esc at the end, in the colours");
    TempDir dir;
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    // The highlight colour 3, then Esc clears the text colour and ends its field.
    s.Send(
        "d\x7f\x7f"
        "3\r\x1b");
    ASSERT_TRUE(s.WaitFor([&] {
      return s.RowText(7).find("Highlight : 3  Text : -1 Prompt : 9 ") != std::string::npos &&
             s.CursorRow() == 7 && s.CursorColumn() >= 69;  // in the prompt colour's field
    })) << s.ScreenText();
    s.Send("\r\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
    Bytes record = kDefaultRecord;
    PutWord(record, kColorHighlight, 3);
    PutWord(record, kColorText, -1);
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
  }
}

// A terminal that erases in the current background gets erase sequences for the blanks; one
// that does not gets every cell. Both read back as the same cells and colours.
TEST(TerminalOutput, ErasedBlanksReadBackAsTheScreenDrawnCellByCell) {
  struct Screens {
    std::vector<std::string>
        cells;  // per row: character, foreground (unseen on a blank), background
    std::string wire;
  };
  auto run = [](const char* term, bool utf8) {
    TempDir dir;
    SessionOptions options = EditorIn(dir, {std::string("TERM=") + term, "LANG=C.UTF-8"});
    options.utf8 = utf8;
    PtySession s(options);
    Screens screens;
    auto take = [&](int rows, int columns) {
      for (int row = 1; row <= rows; ++row) {
        std::string cells;
        for (int column = 1; column <= columns; ++column) {
          const ScreenCell cell = s.Cell(row, column);
          const bool blank = cell.text == " ";
          cells += cell.text + (blank ? "." : std::to_string(cell.fg)) + "/" +
                   std::to_string(cell.bg) + (cell.blink ? "b" : "") + " ";
        }
        screens.cells.push_back(cells);
      }
    };
    EXPECT_TRUE(WaitForSelect(s)) << s.ScreenText();
    take(25, 80);
    s.Resize(30, 100);  // a repaint on a larger terminal: black beyond the screen
    s.WaitQuiet();
    take(30, 100);
    s.Resize(25, 80);
    s.WaitQuiet();
    s.Send("\r");
    EXPECT_EQ(s.WaitExit(10s), 0);
    take(25, 80);  // the exit screen
    screens.wire = s.Wire();
    return screens;
  };
  struct Pair {
    const char* erasing;
    const char* drawing;  // the same colours and character set, every cell drawn
    bool utf8;
  };
  // The BBS family erases in the current colours whatever the terminfo entry ansi says; the
  // name of the DOS driver itself gets every cell.
  const Pair pairs[] = {
      {"xterm-256color", "tmux-256color", true},
      {"ansi", "ansi.sys", false},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.erasing);
    const Screens erased = run(p.erasing, p.utf8);
    const Screens drawn = run(p.drawing, p.utf8);
    EXPECT_EQ(erased.cells, drawn.cells);
    EXPECT_NE(erased.wire.find("\x1b[K"), std::string::npos);
    EXPECT_EQ(drawn.wire.find("\x1b[K"), std::string::npos);
    EXPECT_LT(erased.wire.size() * 2, drawn.wire.size());
  }
}

// The terminal gets its modes, colours, cursor and autowrap back however the program ends:
// Enter, Ctrl-Break, and every signal whose default action ends the process, which then
// ends it as it would have (the sanitizers report faults and aborts their own way).
TEST(TerminalOutput, HandsTheTerminalBackOnEveryWayOut) {
  struct Case {
    const char* name;
    int signal;  // 0: Enter at the main screen
    int code;    // the exit code, or 128 + the signal; -1: anything but 0
  };
  const Case cases[] = {
      {"Enter", 0, 0},
      {"SIGTERM", SIGTERM, 255},
      {"SIGHUP", SIGHUP, 255},
      {"SIGSEGV", SIGSEGV, -1},
      {"SIGABRT", SIGABRT, -1},
      {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
      {"SIGTRAP", SIGTRAP, 128 + SIGTRAP},
      {"SIGSYS", SIGSYS, 128 + SIGSYS},
      {"SIGXCPU", SIGXCPU, 128 + SIGXCPU},
      // Ignored, so that a file-size limit is a write's error with words: the editor goes
      // on, and Enter then saves.
      {"SIGXFSZ", SIGXFSZ, 0},
      {"SIGUSR1", SIGUSR1, 128 + SIGUSR1},
      {"SIGUSR2", SIGUSR2, 128 + SIGUSR2},
      {"SIGALRM", SIGALRM, 128 + SIGALRM},
      {"SIGVTALRM", SIGVTALRM, 128 + SIGVTALRM},
      {"SIGPROF", SIGPROF, 128 + SIGPROF},
      {"SIGPOLL", SIGPOLL, 128 + SIGPOLL},
      {"SIGSTKFLT", SIGSTKFLT, 128 + SIGSTKFLT},
      {"SIGPWR", SIGPWR, 128 + SIGPWR},
      {"SIGRTMIN", SIGRTMIN, 128 + SIGRTMIN},
      {"SIGRTMIN+5", SIGRTMIN + 5, 128 + SIGRTMIN + 5},
      {"SIGRTMAX", SIGRTMAX, 128 + SIGRTMAX},
  };
  std::string table =
      "| way out at \"Select : \" | exit code | terminal modes | colours, autowrap, cursor |\n"
      "| --- | --- | --- | --- |\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    if (c.signal == 0) {
      s.Send("\r");
    } else {
      s.Signal(c.signal);
    }
    if (c.signal == SIGXFSZ) {
      EXPECT_FALSE(s.WaitExit(300ms).has_value());
      s.Send("\r");
    }
    const std::optional<int> code = s.WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    if (c.code >= 0) {
      EXPECT_EQ(*code, c.code);
    } else {
      EXPECT_NE(*code, 0);
    }
    EXPECT_TRUE(ModesAsFound(s));
    const std::string& wire = s.Wire();
    const std::size_t handBack = wire.rfind(kHandBack);
    // Autowrap on again after it was turned off, the cursor shown.
    const bool handedBack = handBack != std::string::npos && handBack > wire.rfind("\x1b[?7l");
    EXPECT_TRUE(handedBack);
    EXPECT_TRUE(s.CursorVisible());
    table += std::string("| ") + c.name + " | " +
             (*code > 128 && *code != 255 ? "ended by the signal" : std::to_string(*code)) + " | " +
             (ModesAsFound(s) ? "as found" : "**changed**") + " | " +
             (handedBack && s.CursorVisible() ? "handed back" : "**not handed back**") + " |\n";
  }
  WriteReportFragment("terminal-signals.md", table);
}

// A stop gives the terminal back; once the program runs on it is raw again and repainted.
TEST(TerminalOutput, StopAndContinueRepaint) {
  TempDir dir;
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  const std::size_t before = s.Wire().size();
  s.Signal(SIGTSTP);
  // Here the stop itself may not happen (a process group without a shell is not stopped),
  // but the hand-back and the repaint on continuing do.
  ASSERT_TRUE(s.WaitFor([&] { return s.Wire().find(kHandBack, before) != std::string::npos; }));
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] {
    const std::size_t handBack = s.Wire().find(kHandBack, before);
    return s.Wire().find("\x1b[2J", handBack) != std::string::npos && AtSelect(s);
  })) << s.ScreenText();
  EXPECT_TRUE(InRawMode(s));
  ExpectDefaultMainScreen(s);
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(10s), 0);
  EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
}

// A resize while a text field waits repaints at once; the cursor hides while it lies beyond
// the terminal and shows again when it fits.
TEST(TerminalOutput, ResizeWhileAFieldWaits) {
  TempDir dir;
  SessionOptions options = EditorIn(dir);
  options.rows = 20;
  options.columns = 60;
  PtySession s(options);
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(10).starts_with("Select : "); }, kStartTimeout))
      << s.ScreenText();
  s.Send("A");
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4 && s.CursorColumn() == 47; }))
      << s.ScreenText();
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(
      s.RowText(1).starts_with(" Brindovar v" + std::string(kVersion) + " \u2502 By Oskvarn"))
      << s.RowText(1);
  EXPECT_EQ(s.RowText(2), std::string(60, ' '));  // nothing of row 1 wrapped

  s.Resize(25, 40);  // the field's cursor at column 47 lies beyond
  ASSERT_TRUE(s.WaitFor([&] { return !s.CursorVisible(); })) << s.ScreenText();
  EXPECT_TRUE(s.RowText(4).starts_with("  [A]  SysOp Name")) << s.RowText(4);

  s.Resize(43, 132);
  ASSERT_TRUE(s.WaitFor([&] {
    return s.CursorVisible() &&
           s.RowText(1).starts_with(" Brindovar v" + std::string(kVersion) + " \u2502 By Oskvarn");
  })) << s.ScreenText();
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 47);
  EXPECT_TRUE(s.RowText(4).starts_with("  [A]  SysOp Name                 NoName SysOp"));
  // Blank and black beyond column 80 and row 25, not in the terminal's own background.
  for (int row = 1; row <= 43; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string text = s.RowText(row);
    EXPECT_EQ(text.substr(text.size() - 52), std::string(52, ' '));
    EXPECT_EQ(s.BackgroundRow(row).substr(80), std::string(52, '0'));
  }
  for (int row = 26; row <= 43; ++row) {
    EXPECT_EQ(s.RowText(row), std::string(132, ' '));
    EXPECT_EQ(s.BackgroundRow(row), std::string(132, '0'));
  }

  s.Send("Q\r\r");  // the field still takes keys
  ASSERT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
  Bytes record = kDefaultRecord;
  PutString(record, kSysOpName, "NoName SysOpQ");
  EXPECT_EQ(dir.Read("BRIND.CFG"), record);
}

// After a normal end the blank rest goes back to the terminal's own colours in every family
// of terminals, those that erase in the current background and those that do not (tmux, GNU
// screen), also where the terminal is larger than the screen: below the exit screen and beside
// it. The exit screen itself stays as drawn.
TEST(TerminalOutput, NormalEndGivesTheBlankRestBack) {
  struct Case {
    const char* term;
    int columns;
    int rows;
  };
  const Case cases[] = {
      {"xterm-256color", 132, 43}, {"tmux-256color", 80, 25}, {"tmux-256color", 132, 43},
      {"screen", 100, 24},         {"linux", 100, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.term << " " << c.columns << "x" << c.rows);
    TempDir dir;
    SessionOptions options = EditorIn(dir, {std::string("TERM=") + c.term});
    options.columns = c.columns;
    options.rows = c.rows;
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    s.Pump(50ms);
    const auto beyond = static_cast<std::size_t>(c.columns - 80);
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(s.BackgroundRow(row), std::string(80, '0') + std::string(beyond, '.'));
    }
    EXPECT_TRUE(s.RowText(1).starts_with(Repeat("\u2500", 5) + "[Brindovar v" +
                                         std::string(kVersion) + "]"));
    for (int row = 4; row <= c.rows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(s.BackgroundRow(row), std::string(static_cast<std::size_t>(c.columns), '.'));
    }
    EXPECT_EQ(s.CursorRow(), 4);
    EXPECT_EQ(s.CursorColumn(), 1);
  }
}

// A break ends the editor within a second while the terminal takes nothing more (a stalled
// link): the output waits together with the break, and the hand-back does not wait long.
TEST(TerminalOutput, BreakEndsTheEditorWhileTheTerminalReadsNothing) {
  std::string table =
      "| break while the output is blocked | exit code | terminal modes | BRIND.CFG |\n"
      "| --- | --- | --- | --- |\n";
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    // Each continue repaints the whole screen; nothing is read from here on. The kernel
    // moves what the program wrote on to the reading side in the background, so the
    // terminal may seem full for a moment before it is: it must stay full.
    const auto fillUntil = std::chrono::steady_clock::now() + 20s;
    auto full = [&] {
      if (!s.OutputBlocked()) return false;
      std::this_thread::sleep_for(100ms);
      return s.OutputBlocked();
    };
    while (!full() && std::chrono::steady_clock::now() < fillUntil) {
      s.Signal(SIGCONT);
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(s.OutputBlocked());
    std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(s.WaitExitUnread(0ms).has_value()) << "ended before the break";

    s.Signal(sig);
    // The program gives the output a quarter of a second after the break; the margin is
    // for a sanitizer build on a loaded machine, not part of the bound.
    const std::optional<int> code = s.WaitExitUnread(3s);
    EXPECT_EQ(code, 255);
    ASSERT_TRUE(s.WaitExit(10s).has_value());
    EXPECT_TRUE(ModesAsFound(s));
    EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
    table += std::string("| SIG") + sigabbrev_np(sig) + " | " +
             (code ? std::to_string(*code) + ", while the terminal still read nothing"
                   : "**still running**") +
             " | " + (ModesAsFound(s) ? "as found" : "**changed**") + " | " +
             (dir.Read("BRIND.CFG") == kDefaultRecord ? "unchanged" : "**changed**") + " |\n";
  }
  WriteReportFragment("terminal-blocked.md", table);
}

}  // namespace
}  // namespace brind::e2e
