// cfgedit on different terminals: their key sequences, character sets, colours, cursors and sizes,
// the terminal handed back on every way out, a break while the terminal reads nothing, and a
// start-up failure that leaves the terminal as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

const std::string kHandBack = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";
const std::string kSteadyHandBack = "\x1b[0m\x1b[2 q\x1b[?7h\x1b[?25h";

// The keys of one terminal family, as its keyboard sends them.
struct Family {
  const char* name;
  const char* term;
  const char* lang;
  bool utf8;          // the terminal decodes UTF-8; false: one byte, one code page 437 cell
  bool eightColours;  // bright foregrounds arrive as bold
  std::string commandA;
  std::string commandB;
  std::string home;
  std::string end;
  std::string left;
  std::string right;
  std::string insert;
  std::string del;  // a terminal without its own Delete gets Right, Backspace: the same edit
  std::string backspace;
};

const Family kFamilies[] = {
    {"xterm", "xterm-256color", "C.UTF-8", true, false, "\x1b[1;5S" /* Ctrl-F4 */,
     "\x1b[19~" /* F8 */, "\x1b[H", "\x1b[F", "\x1b[D", "\x1b[C", "\x1b[2~", "\x1b[3~", "\x7f"},
    {"VT220 and tmux", "tmux-256color", "C.UTF-8", true, false, "\x1b[18~" /* F7 */,
     "\x1b[15;5~" /* Ctrl-F5 */, "\x1b[1~", "\x1b[4~", "\x1b[D", "\x1b[C", "\x1b[2~", "\x1b[3~",
     "\x7f"},
    {"rxvt", "rxvt-unicode-256color", "C.UTF-8", true, false, "\x1b[18~", "\x1b[15^" /* Ctrl-F5 */,
     "\x1b[7~", "\x1b[8~", "\x1b[D", "\x1b[C", "\x1b[2~", "\x1b[3~", "\b"},
    {"Linux console", "linux", "C.UTF-8", true, true, "\x1b[18~", "\x1b[19~", "\x1b[1~", "\x1b[4~",
     "\x1b[D", "\x1b[C", "\x1b[2~", "\x1b[3~", "\x7f"},
    {"SyncTERM, code page 437", "ansi", "C", false, true, "a", "B", "\x1b[H", "\x1b[K", "\x1b[D",
     "\x1b[C", "\x1b[@", "\x1b[C\b", "\b"},
    // st as it sends its keys once keypad-transmit mode is on, as the editor sets it, and as it
    // sends them with the mode off (a terminal that ignores the mode).
    {"st, keypad mode on", "st-256color", "C.UTF-8", true, false, "\x1b[18~", "\x1b[15;5~",
     "\x1b[1~", "\x1b[4~", "\x1bOD", "\x1bOC", "\x1b[2~", "\x1b[3~", "\x7f"},
    {"st, keypad mode off", "st-256color", "C.UTF-8", true, false, "\x1b[18~", "\x1b[15;5~",
     "\x1b[H", "\x1b[4~", "\x1b[D", "\x1b[C", "\x1b[4h", "\x1b[P", "\x7f"},
};

// One short editing session: the SysOp name with every editing key, the BBS name in
// overwrite mode, the phone format toggled, saved with Enter.
std::vector<std::string> SessionKeys(const Family& f) {
  return {
      f.commandA,                                           // "NoName SysOp", cursor after it
      f.home,     f.del,                                    // "oName SysOp"
      f.right,    f.right,     f.insert, "X",               // "oNXame SysOp"
      f.end,      f.backspace,                              // "oNXame SysO"
      f.left,     f.left,      f.del,    "\r",              // "oNXame SyO"
      f.commandB, f.home,      "Z",      f.end, "!", "\r",  // "ZoName BBS!"
      "c",        " ",         "\r",                        // phone numbers not formatted
      "\r",                                                 // save
  };
}

Bytes ExpectedRecord() {
  Bytes record = kDefaultRecord;
  PutString(record, kSysOpName, "oNXame SyO");
  PutString(record, kBbsName, "ZoName BBS!");
  record[kFormatPhoneNumber] = 0;
  return record;
}

bool ModesAsFound(const PtySession& s) {
  const termios& found = s.StartModes();
  const termios now = s.Modes();
  return now.c_lflag == found.c_lflag && now.c_iflag == found.c_iflag &&
         now.c_oflag == found.c_oflag;
}

bool InRawMode(const PtySession& s) {
  const termios now = s.Modes();
  return (now.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (now.c_iflag & (IXON | ICRNL)) == 0;
}

// A code page 437 byte on the wire, on its own and not inside a UTF-8 sequence.
bool HasCp437Byte(std::string_view wire, unsigned char byte) {
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (static_cast<unsigned char>(wire[i]) == byte &&
        (i == 0 || static_cast<unsigned char>(wire[i - 1]) < 0x80))
      return true;
  }
  return false;
}

TEST(TerminalFamilies, SameEditingSessionSavesTheSameRecord) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    SessionOptions options = EditorIn(dir);
    options.env = {std::string("TERM=") + f.term, std::string("LANG=") + f.lang};
    options.utf8 = f.utf8;
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    EXPECT_TRUE(InRawMode(s));

    // The title bar: white on blue, as bold light grey where only eight colours exist.
    const ScreenCell title = s.Cell(1, 2);
    EXPECT_EQ(title.text, "B");
    EXPECT_EQ(title.fg, f.eightColours ? 7 : 15);
    EXPECT_EQ(title.bold, f.eightColours);
    EXPECT_EQ(title.bg, 1);
    EXPECT_EQ(s.Cell(1, 19).text, "\u2502");

    for (const std::string& key : SessionKeys(f)) s.Send(key);
    ASSERT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
    EXPECT_EQ(dir.Read("BRIND.CFG"), ExpectedRecord());
    EXPECT_TRUE(ModesAsFound(s));

    // The exit screen's lines and square travel in the terminal's own encoding.
    const std::string& wire = s.Wire();
    EXPECT_EQ(HasCp437Byte(wire, 0xB3), !f.utf8);  // │ of the title bar
    EXPECT_EQ(HasCp437Byte(wire, 0xC4), !f.utf8);  // ─ of the exit screen
    EXPECT_EQ(HasCp437Byte(wire, 0xFE), !f.utf8);  // ■ of "Saving Configuration..."
    EXPECT_EQ(wire.find("\xE2\x94\x80") != std::string::npos, f.utf8);  // ─ in UTF-8
    EXPECT_TRUE(s.WaitForText(1, 1, "\u2500\u2500\u2500\u2500\u2500[Brindovar v1.10a]", 0ms))
        << s.RowText(1);
  }
}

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
      {"SIGXFSZ", SIGXFSZ, 128 + SIGXFSZ},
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
  EXPECT_TRUE(s.RowText(1).starts_with(" Brindovar v1.10a \u2502 By Oskvarn")) << s.RowText(1);
  EXPECT_EQ(s.RowText(2), std::string(60, ' '));  // nothing of row 1 wrapped

  s.Resize(25, 40);  // the field's cursor at column 47 lies beyond
  ASSERT_TRUE(s.WaitFor([&] { return !s.CursorVisible(); })) << s.ScreenText();
  EXPECT_TRUE(s.RowText(4).starts_with("  [A]  SysOp Name")) << s.RowText(4);

  s.Resize(43, 132);
  ASSERT_TRUE(s.WaitFor([&] {
    return s.CursorVisible() && s.RowText(1).starts_with(" Brindovar v1.10a \u2502 By Oskvarn");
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

// Which character set goes out, by what the terminal decodes (the probe), its name and the
// override; the screen reads right in each: the lines whole, the square, the letters.
TEST(TerminalCharacterSets, ChosenPerTerminalAndByHand) {
  enum class Wire { kUtf8, kCp437, kLatin1 };
  struct Case {
    const char* name;
    Wire terminal;  // what the emulated terminal decodes
    std::vector<std::string> env;
    Wire wire;    // what must go out
    bool probed;  // the probe was sent (no override)
  };
  const Case cases[] = {
      {"UTF-8 terminal and locale",
       Wire::kUtf8,
       {"TERM=xterm-256color", "LANG=C.UTF-8"},
       Wire::kUtf8,
       true},
      {"UTF-8 terminal, C locale: the probe decides",
       Wire::kUtf8,
       {"TERM=xterm", "LANG=C"},
       Wire::kUtf8,
       true},
      {"8-bit xterm, C locale", Wire::kLatin1, {"TERM=xterm", "LANG=C"}, Wire::kLatin1, true},
      {"8-bit xterm, UTF-8 locale: the probe decides",
       Wire::kLatin1,
       {"TERM=xterm", "LANG=C.UTF-8"},
       Wire::kLatin1,
       true},
      {"Linux console in 8-bit mode", Wire::kLatin1, {"TERM=linux", "LANG=C"}, Wire::kLatin1, true},
      {"SyncTERM, UTF-8 locale: the probe decides",
       Wire::kCp437,
       {"TERM=syncterm", "LANG=C.UTF-8"},
       Wire::kCp437,
       true},
      {"ANSI-BBS client", Wire::kCp437, {"TERM=ansi-bbs", "LANG=C"}, Wire::kCp437, true},
      {"by hand: Latin-1 on a BBS client's name",
       Wire::kLatin1,
       {"TERM=ansi", "LANG=C", "BRIND_CHARSET=latin1"},
       Wire::kLatin1,
       false},
      {"by hand: code page 437 on an xterm's name",
       Wire::kCp437,
       {"TERM=xterm-256color", "LANG=C.UTF-8", "BRIND_CHARSET=cp437"},
       Wire::kCp437,
       false},
      {"by hand: UTF-8",
       Wire::kUtf8,
       {"TERM=syncterm", "LANG=C", "BRIND_CHARSET=utf8"},
       Wire::kUtf8,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes record = kDefaultRecord;
    PutString(record, kBbsName, "Caf\x82 \x90t\x82");  // "Café Été", É is the byte 90 (DCS)
    dir.Write("BRIND.CFG", record);
    SessionOptions options = EditorIn(dir, c.env);
    options.utf8 = c.terminal == Wire::kUtf8;
    options.latin1 = c.terminal == Wire::kLatin1;
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    EXPECT_TRUE(s.RowText(1).starts_with(" Brindovar v1.10a \u2502 By Oskvarn")) << s.RowText(1);
    EXPECT_TRUE(s.RowText(4).starts_with("  [A]  SysOp Name                 NoName SysOp"));
    // Letters as the terminal shows them; a code page 437 terminal gets é (82) and É (90) as
    // ASCII look-alikes, since a byte 128-159 must never go out.
    // Until the probe has answered, letters whose UTF-8 has a byte 128-159 go out as look-alikes.
    const std::string cafe = c.wire == Wire::kCp437 ? "Cafe Ete" : "Caf\u00e9 \u00c9t\u00e9";
    EXPECT_TRUE(s.WaitForText(5, 35, cafe)) << s.RowText(5);
    s.WaitQuiet();
    const std::size_t settled = s.Wire().size();
    s.Send("\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    EXPECT_TRUE(s.WaitForText(1, 1, "\u2500\u2500\u2500\u2500\u2500[Brindovar v1.10a]", 0ms))
        << s.RowText(1);
    // The square: the DEC set has none; its diamond stands in.
    EXPECT_EQ(s.Cell(2, 3).text, c.wire == Wire::kLatin1 ? "\u25c6" : "\u25a0");
    EXPECT_TRUE(s.WaitForText(3, 1, Repeat("\u2500", 80), 0ms)) << s.RowText(3);

    // The exit screen, drawn once the probe has answered, in the character set chosen.
    const std::string& wire = s.Wire();
    const std::string exitScreen = wire.substr(settled);
    EXPECT_EQ(exitScreen.find("\xE2\x94\x80") != std::string::npos, c.wire == Wire::kUtf8);
    EXPECT_EQ(HasCp437Byte(exitScreen, 0xC4), c.wire == Wire::kCp437);  // ─
    EXPECT_EQ(exitScreen.find("\x1b(0") != std::string::npos, c.wire == Wire::kLatin1);
    EXPECT_EQ(HasCp437Byte(wire, 0xB3), c.wire == Wire::kCp437);  // │, on the main screen
    EXPECT_EQ(wire.find("\x1b[6n") != std::string::npos, c.probed);
    if (c.wire != Wire::kUtf8) {
      for (char ch : wire) {
        const auto byte = static_cast<unsigned char>(ch);
        ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << int{byte} << " on the wire";
      }
    }
  }
}

// A terminal that answers no cursor position request: where its name says code page 437,
// the screen is drawn again in code page 437 once the probe has gone unanswered for a while,
// and typed characters are read in it; an answer that comes later still decides; any other
// terminal keeps the first choice. Nothing waits meanwhile.
TEST(TerminalCharacterSets, ASilentTerminalIsTakenAtItsName) {
  enum class Late { kNone, kUtf8 };
  struct Case {
    const char* name;
    bool utf8;  // what the emulated terminal decodes; false: code page 437
    std::vector<std::string> env;
    Late late;  // the answer the terminal sends after the redraw in code page 437
    bool cp437;
  };
  const Case cases[] = {
      {"SyncTERM, UTF-8 locale", false, {"TERM=syncterm", "LANG=C.UTF-8"}, Late::kNone, true},
      {"ANSI-BBS client, C locale", false, {"TERM=ansi", "LANG=C"}, Late::kNone, true},
      {"SyncTERM's name, late answer: UTF-8",
       true,
       {"TERM=syncterm", "LANG=C.UTF-8"},
       Late::kUtf8,
       false},
      {"xterm", true, {"TERM=xterm-256color", "LANG=C.UTF-8"}, Late::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SessionOptions options = EditorIn(dir, c.env);
    options.utf8 = c.utf8;
    options.answers = false;
    PtySession s(options);
    ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
    if (c.cp437 || c.late == Late::kUtf8) {
      // │ of the title bar, at first its look-alike, then as the code page 437 byte.
      ASSERT_TRUE(s.WaitFor([&] { return HasCp437Byte(s.Wire(), 0xB3); })) << s.ScreenText();
    } else {
      std::this_thread::sleep_for(1s);
      s.WaitQuiet();
      EXPECT_FALSE(HasCp437Byte(s.Wire(), 0xB3));
    }
    if (c.late == Late::kUtf8) {
      s.Send("\x1b[1;1R\x1b[1;2R");  // é took one column
      ASSERT_TRUE(s.WaitFor([&] { return s.Cell(1, 19).text == "\u2502"; })) << s.RowText(1);
    }
    s.WaitQuiet();
    if (c.cp437) {
      EXPECT_EQ(s.Cell(1, 19).text, "\u2502");
    }
    // A typed character in the terminal's own character set: é as 82 or as UTF-8.
    s.Send("a\x19");
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4 && s.CursorColumn() == 35; }))
        << s.ScreenText();
    s.Send(c.cp437 ? "\x82" : "\xC3\xA9");
    s.Send("\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    Bytes record = kDefaultRecord;
    PutString(record, kSysOpName, "\x82");
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
    EXPECT_EQ(HasCp437Byte(s.Wire(), 0xC4), c.cp437);  // ─ of the exit screen
  }
}

// Typed characters come back as code page 437 codes in every character set; characters the
// code page lacks (À) are ignored.
TEST(TerminalCharacterSets, TypedCharactersFollowTheCharacterSet) {
  struct Case {
    const char* name;
    bool utf8;
    bool latin1;
    std::vector<std::string> env;
    std::string typed;  // é, t, À, £
  };
  const Case cases[] = {
      {"UTF-8", true, false, {}, "\xC3\xA9t\xC3\x80\xC2\xA3"},
      {"Latin-1", false, true, {"TERM=xterm", "LANG=C"}, "\xE9t\xC0\xA3"},
      {"code page 437", false, false, {"TERM=ansi", "LANG=C"}, "\x82t\x9C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SessionOptions options = EditorIn(dir, c.env);
    options.utf8 = c.utf8;
    options.latin1 = c.latin1;
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("a\x19");
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4 && s.CursorColumn() == 35; }))
        << s.ScreenText();
    s.Send(c.typed);
    s.Send("\r");
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    Bytes record = kDefaultRecord;
    PutString(record, kSysOpName, "\x82t\x9C");
    EXPECT_EQ(dir.Read("BRIND.CFG"), record);
  }
}

// The VGA colours where the terminal can show them: 24-bit by COLORTERM, the 256-colour cube
// by the terminal's name, sixteen elsewhere, eight (bright as bold) on the Linux console, or
// as chosen by hand. The title bar is white on blue in every form.
TEST(TerminalColours, ChosenByColortermTermAndByHand) {
  struct Case {
    std::vector<std::string> env;
    // The title bar's colours as SGR parameters on the wire, in one sequence or two.
    std::string fg;
    std::string bg;
    bool bold;
  };
  const Case cases[] = {
      {{"TERM=xterm"}, "97", "44", false},
      {{"TERM=xterm-256color"}, "38;5;231", "48;5;19", false},
      {{"TERM=xterm", "COLORTERM=truecolor"}, "38;2;255;255;255", "48;2;0;0;170", false},
      {{"TERM=rxvt-unicode-256color", "COLORTERM=24bit"},
       "38;2;255;255;255",
       "48;2;0;0;170",
       false},
      {{"TERM=linux"}, "1", "44", true},  // bright as bold
      {{"TERM=xterm-256color", "COLORTERM=truecolor", "BRIND_COLORS=16"}, "97", "44", false},
      {{"TERM=xterm", "BRIND_COLORS=256"}, "38;5;231", "48;5;19", false},
      {{"TERM=linux", "BRIND_COLORS=24bit"}, "38;2;255;255;255", "48;2;0;0;170", false},
  };
  // Whether some SGR sequence on the wire holds `params` as whole parameters.
  auto sentAsSgr = [](const std::string& wire, const std::string& params) {
    for (std::size_t at = wire.find("\x1b["); at != std::string::npos;
         at = wire.find("\x1b[", at + 2)) {
      const std::size_t end = wire.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || wire[end] != 'm') continue;
      const std::string all = ";" + wire.substr(at + 2, end - at - 2) + ";";
      if (all.find(";" + params + ";") != std::string::npos) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    std::string env;
    for (const std::string& entry : c.env) env += entry + " ";
    SCOPED_TRACE(env);
    TempDir dir;
    PtySession s(EditorIn(dir, c.env));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    EXPECT_TRUE(sentAsSgr(s.Wire(), c.fg));
    EXPECT_TRUE(sentAsSgr(s.Wire(), c.bg));
    const ScreenCell title = s.Cell(1, 2);
    EXPECT_EQ(title.fg, c.bold ? 7 : 15);
    EXPECT_EQ(title.bold, c.bold);
    EXPECT_EQ(title.bg, 1);
    EXPECT_EQ(s.Cell(1, 19).fg, c.bold ? 1 : 9);  // the prompt colour, light blue
    s.Send("\r");
    EXPECT_EQ(s.WaitExit(10s), 0);
  }
}

// Both cursor shapes show, and the hand-back leaves a visible cursor; on rxvt-unicode, whose
// blinking cursors can vanish, they are steady, and so is the block it is left with.
TEST(TerminalCursor, VisibleInBothModesAndAfterTheEnd) {
  struct Case {
    const char* term;
    bool blinks;
    const std::string& handBack;
  };
  const Case cases[] = {
      {"xterm-256color", true, kHandBack},
      {"rxvt-unicode-256color", false, kSteadyHandBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    PtySession s(EditorIn(dir, {std::string("TERM=") + c.term}));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("a");  // overwrite mode: a block
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorShape() == 1 && s.CursorRow() == 4; }))
        << s.ScreenText();
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorBlinks(), c.blinks);
    s.Send("\x1b[2~");  // insert mode: an underline
    ASSERT_TRUE(s.WaitFor([&] { return s.CursorShape() == 2; })) << s.ScreenText();
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorBlinks(), c.blinks);
    s.Send("\r\r");
    ASSERT_EQ(s.WaitExit(10s), 0);
    // The blank rest below the exit screen in the terminal's own colours, where the shell's
    // cursor shows.
    EXPECT_TRUE(s.Wire().ends_with(c.handBack + "\x1b[J")) << "ends with something else";
    EXPECT_EQ(s.Cell(4, 1).bg, -1);
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.CursorShape(), 1);
    if (!c.blinks) {
      EXPECT_FALSE(s.CursorBlinks());
    }
  }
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
    EXPECT_TRUE(s.RowText(1).starts_with(Repeat("\u2500", 5) + "[Brindovar v1.10a]"));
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

// Nothing is drawn before the record is read: a start-up failure leaves what the terminal
// showed, the probe leaves no mark, and the report follows where the cursor was.
TEST(TerminalStartup, FailureLeavesTheEarlierContents) {
  struct Case {
    const char* name;
    bool utf8;
    std::string before;  // what the shell wrote before the editor started
    int reportRow;
    int reportColumn;
  };
  const Case cases[] = {
      {"UTF-8, at a line's start", true, "earlier 1\\nearlier 2\\n", 3, 1},
      {"UTF-8, after a prompt", true, "earlier 1\\nprompt> ", 2, 9},
      {"Latin-1, at a line's start", false, "earlier 1\\nearlier 2\\n", 3, 1},
      {"Latin-1, after a prompt", false, "earlier 1\\nprompt> ", 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("BRIND.CFG", Bytes(100, 0));  // shorter than a record: error 100
    SessionOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "printf '" + c.before + "'; exec " + CfgEditPath()};
    options.directory = dir.path();
    options.utf8 = c.utf8;
    options.latin1 = !c.utf8;
    if (!c.utf8) options.env = {"TERM=xterm", "LANG=C"};
    PtySession s(options);
    EXPECT_EQ(s.WaitExit(kStartTimeout), 100);
    s.Pump(100ms);
    EXPECT_TRUE(s.RowText(1).starts_with("earlier 1" + std::string(30, ' '))) << s.ScreenText();
    EXPECT_TRUE(s.WaitForText(c.reportRow, c.reportColumn, "Runtime error 100 at 0000:0040.", 0ms))
        << s.ScreenText();
    if (c.reportRow == 3) {
      EXPECT_TRUE(s.RowText(2).starts_with("earlier 2" + std::string(30, ' '))) << s.ScreenText();
    }
    // Below the report, the reason in words (standard error), then nothing.
    EXPECT_TRUE(s.RowText(c.reportRow + 1).starts_with("cfgedit: cannot read BRIND.CFG: "))
        << s.ScreenText();
    for (int row = c.reportRow + 2; row <= 25; ++row) {
      EXPECT_EQ(s.RowText(row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(s.CursorRow(), c.reportRow + 2);
    EXPECT_EQ(s.CursorColumn(), 1);
    EXPECT_EQ(s.Wire().find("\x1b[2J"), std::string::npos) << "the terminal was cleared";
    EXPECT_TRUE(ModesAsFound(s));
    EXPECT_EQ(dir.Read("BRIND.CFG"), Bytes(100, 0));
  }
}

}  // namespace
}  // namespace brind::e2e
