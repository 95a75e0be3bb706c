// Which character set cfgedit sends, by the probe, the terminal's name and the override, and
// typed characters read in it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/terminal_e2e.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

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
    EXPECT_TRUE(
        s.RowText(1).starts_with(" Brindovar v" + std::string(kVersion) + " \u2502 By Oskvarn"))
        << s.RowText(1);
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
    EXPECT_TRUE(s.WaitForText(
        1, 1, "\u2500\u2500\u2500\u2500\u2500[Brindovar v" + std::string(kVersion) + "]", 0ms))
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

}  // namespace
}  // namespace brind::e2e
