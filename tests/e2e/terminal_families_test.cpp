// cfgedit in the families of terminals: each keyboard's sequences for the same editing session
// save the same record.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/terminal_e2e.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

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
    EXPECT_TRUE(s.WaitForText(
        1, 1, "\u2500\u2500\u2500\u2500\u2500[Brindovar v" + std::string(kVersion) + "]", 0ms))
        << s.RowText(1);
  }
}

}  // namespace
}  // namespace brind::e2e
