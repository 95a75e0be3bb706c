// cfgedit on different terminals: their key sequences, encodings, colour depths and sizes, and the
// terminal handed back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor_e2e.h"
#include "pty_session.h"

namespace brind::e2e {
namespace {

const std::string kHandBack = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";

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
  s.Send("7");  // the second pass: blanks in another (unseen) colour, the cursor's cell drawn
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

// The terminal gets its modes, colours, cursor and autowrap back however the program ends.
TEST(TerminalOutput, HandsTheTerminalBackOnEveryWayOut) {
  struct Case {
    const char* name;
    int signal;  // 0: Enter at the main screen
    bool normalEnd;
  };
  const Case cases[] = {
      {"Enter", 0, true},          {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false},
      {"SIGSEGV", SIGSEGV, false}, {"SIGABRT", SIGABRT, false},
  };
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
    EXPECT_EQ(*code == 0, c.normalEnd) << "exit code " << *code;
    EXPECT_TRUE(ModesAsFound(s));
    const std::string& wire = s.Wire();
    const std::size_t handBack = wire.rfind(kHandBack);
    ASSERT_NE(handBack, std::string::npos);
    EXPECT_GT(handBack, wire.rfind("\x1b[?7l"));  // autowrap on again after it was turned off
    EXPECT_TRUE(s.CursorVisible());
  }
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
  for (int row = 1; row <= 43; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string text = s.RowText(row);
    EXPECT_EQ(text.substr(text.size() - 52), std::string(52, ' '));  // blank beyond column 80
  }
  for (int row = 26; row <= 43; ++row) EXPECT_EQ(s.RowText(row), std::string(132, ' '));

  s.Send("Q\r\r");  // the field still takes keys
  ASSERT_EQ(s.WaitExit(10s), 0) << s.ScreenText();
  Bytes record = kDefaultRecord;
  PutString(record, kSysOpName, "NoName SysOpQ");
  EXPECT_EQ(dir.Read("BRIND.CFG"), record);
}

}  // namespace
}  // namespace brind::e2e
