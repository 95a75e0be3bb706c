// cfgedit's five commands as a user types them: the keys, the screen while they run, the bytes
// saved.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/keys.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

using namespace test::xterm;  // keys as an xterm sends them

// Each command shows itself in its own way: a field in prompt on bar, or C's help line.
bool FieldOpenAt(const PtySession& s, int row, int lastColumn) {
  return s.Cell(row, lastColumn).bg == 1;
}
bool RunningA(const PtySession& s) {
  return FieldOpenAt(s, 4, 74);
}
bool RunningB(const PtySession& s) {
  return FieldOpenAt(s, 5, 74);
}
bool RunningC(const PtySession& s) {
  return s.RowText(12).starts_with("Use the spacebar to cycle through") && s.CursorRow() == 6 &&
         s.CursorColumn() == 60;
}
bool RunningD(const PtySession& s) {
  return FieldOpenAt(s, 7, 47);
}
bool RunningE(const PtySession& s) {
  return FieldOpenAt(s, 8, 54);
}

// The main screen is back: no field, no help line, no legend, the cursor at "Select : ".
bool BackAtSelect(const PtySession& s) {
  return AtSelect(s) && s.RowText(12).starts_with("    ") &&
         s.RowText(9).starts_with("          ") && !RunningA(s) && !RunningB(s) && !RunningD(s) &&
         !RunningE(s);
}

// Starts the editor on a file (or none) and waits for the first main screen.
class EditorCommand : public ::testing::Test {
 protected:
  void Start(const Bytes* file = nullptr) {
    if (file != nullptr) dir_.Write("BRIND.CFG", *file);
    session_ = std::make_unique<PtySession>(EditorIn(dir_));
    ASSERT_TRUE(WaitForSelect(*session_)) << session_->ScreenText();
  }
  // Types keys and waits until the screen shows their effect.
  void Type(const std::string& keys, const std::function<bool(const PtySession&)>& shown) {
    session_->Send(keys);
    ASSERT_TRUE(session_->WaitFor([&] { return shown(*session_); })) << session_->ScreenText();
  }
  // Enter at "Select : ": saves and ends; returns the file as written.
  Bytes SaveAndEnd() {
    session_->Send(kEnter);
    EXPECT_EQ(session_->WaitExit(10s), 0) << session_->ScreenText();
    return dir_.Read("BRIND.CFG").value_or(Bytes{});
  }
  PtySession& s() { return *session_; }

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
};

// Every key that names a command runs it; each is ended with Enter and changes nothing.
TEST_F(EditorCommand, KeysThatRunEachCommand) {
  struct Case {
    const char* name;
    std::string key;
    bool (*running)(const PtySession&);
    std::string finish;  // the Enters that end the command without a change
  };
  const Case cases[] = {
      {"A", "A", RunningA, kEnter},
      {"a", "a", RunningA, kEnter},
      {"F7", "\x1b[18~", RunningA, kEnter},
      {"Ctrl-F4", "\x1b[1;5S", RunningA, kEnter},
      {"B", "B", RunningB, kEnter},
      {"b", "b", RunningB, kEnter},
      {"F8", "\x1b[19~", RunningB, kEnter},
      {"Ctrl-F5", "\x1b[15;5~", RunningB, kEnter},
      {"C", "C", RunningC, kEnter},
      {"c", "c", RunningC, kEnter},
      {"F9", "\x1b[20~", RunningC, kEnter},
      {"Ctrl-F6", "\x1b[17;5~", RunningC, kEnter},
      {"D", "D", RunningD, kEnter + kEnter + kEnter + kEnter},
      {"d", "d", RunningD, kEnter + kEnter + kEnter + kEnter},
      {"F10", "\x1b[21~", RunningD, kEnter + kEnter + kEnter + kEnter},
      {"Ctrl-F7", "\x1b[18;5~", RunningD, kEnter + kEnter + kEnter + kEnter},
      {"E", "E", RunningE, kEnter + kEnter},
      {"e", "e", RunningE, kEnter + kEnter},
      {"Ctrl-F8", "\x1b[19;5~", RunningE, kEnter + kEnter},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s().Send(c.key);
    ASSERT_TRUE(s().WaitFor([&] { return c.running(s()); })) << s().ScreenText();
    s().Send(c.finish);
    ASSERT_TRUE(s().WaitFor([&] { return BackAtSelect(s()); })) << s().ScreenText();
    ExpectDefaultMainScreen(s());
  }
  EXPECT_EQ(SaveAndEnd(), kDefaultRecord);
}

TEST_F(EditorCommand, AShortensANameAndTheTailStaysBehindIt) {
  // A 40-character name with bytes behind it that were never part of the name.
  Bytes file = kDefaultRecord;
  const std::string longName = "Bartholomew Quillfeather of Saltmarsh 12";
  PutString(file, kSysOpName, longName);
  for (std::size_t i = 41; i <= 50; ++i) file[kSysOpName + i] = 0xEE;
  Start(&file);
  ASSERT_TRUE(s().WaitForText(4, 35, longName));

  Type("a", [](const PtySession& s) {
    return RunningA(s) && s.CursorRow() == 4 && s.CursorColumn() == 75;
  });
  // The field in prompt on bar (light blue on blue), overwrite mode with a block cursor.
  ExpectRow(
      s(), 4,
      {{1, "  [", 1}, {4, "A", 9}, {5, "]  ", 1}, {8, "SysOp Name", 15}, {35, longName, 9, 1}});
  EXPECT_EQ(s().CursorShape(), 1);

  Type(kCtrlY,
       [](const PtySession& s) { return s.CursorColumn() == 35 && s.Cell(4, 35).text == " "; });
  Type("Jane Doe", [](const PtySession& s) { return s.CursorColumn() == 43; });
  ExpectRow(s(), 4,
            {{1, "  [", 1},
             {4, "A", 9},
             {5, "]  ", 1},
             {8, "SysOp Name", 15},
             {35, "Jane Doe" + std::string(32, ' '), 9, 1}});

  Type(kEnter, BackAtSelect);
  ExpectRow(
      s(), 4,
      {{1, "  [", 1}, {4, "A", 9}, {5, "]  ", 1}, {8, "SysOp Name", 15}, {35, "Jane Doe", 15}});

  const Bytes saved = SaveAndEnd();
  Bytes expected = file;
  PutString(expected, kSysOpName, "Jane Doe");
  EXPECT_EQ(saved, expected);
  ASSERT_EQ(saved.size(), 183u);
  // Behind the eight characters: the rest of the old name, then the bytes that were there.
  EXPECT_EQ(std::string(saved.begin() + 9, saved.begin() + 41), longName.substr(8));
  EXPECT_EQ(Bytes(saved.begin() + 41, saved.begin() + 51), Bytes(10, 0xEE));
}

TEST_F(EditorCommand, BInsertsAtTheStartAndRemovesAtTheEnd) {
  Start();
  Type("b", [](const PtySession& s) { return RunningB(s) && s.CursorColumn() == 45; });
  Type(kHome, [](const PtySession& s) { return s.CursorColumn() == 35; });
  Type(kInsert, [](const PtySession& s) { return s.CursorShape() == 2; });  // underline
  Type("The ", [](const PtySession& s) { return s.RowText(5).substr(34, 14) == "The NoName BBS"; });
  EXPECT_EQ(s().CursorColumn(), 39);
  Type(kEnd, [](const PtySession& s) { return s.CursorColumn() == 49; });
  Type(kBackspace, [](const PtySession& s) { return s.CursorColumn() == 48; });
  ExpectRow(s(), 5,
            {{1, "  [", 1},
             {4, "B", 9},
             {5, "]  ", 1},
             {8, "BBS Name", 15},
             {35, "The NoName BB" + std::string(27, ' '), 9, 1}});
  Type(kEnter, BackAtSelect);
  EXPECT_TRUE(s().WaitForText(5, 35, "The NoName BB ", 0ms)) << s().RowText(5);

  // Longer than the stored name, so nothing of the old value is left behind it.
  Bytes expected = kDefaultRecord;
  PutString(expected, kBbsName, "The NoName BB");
  EXPECT_EQ(SaveAndEnd(), expected);
}

TEST_F(EditorCommand, CTogglesThePhoneFormat) {
  Bytes file = kDefaultRecord;
  file[kFormatPhoneNumber] = 2;  // any value but 0 reads as yes
  Start(&file);
  EXPECT_TRUE(s().WaitForText(6, 35, "Yes     (xxx) yyy-zzzz", 0ms));

  Type("c", RunningC);
  ExpectRow(s(), 12, {{1, "Use the spacebar to cycle through", 15}});
  EXPECT_EQ(s().RowText(6).substr(34, 25), "Yes     (xxx) yyy-zzzz   ");

  const auto shows = [](std::string text) {
    return [text](const PtySession& s) {
      return s.RowText(6).substr(34, 25) == text && s.CursorColumn() == 60;
    };
  };
  const std::string no = "No      [               ]";
  const std::string yes = "Yes     (xxx) yyy-zzzz   ";
  Type(" ", shows(no));
  ExpectRow(
      s(), 6,
      {{1, "  [", 1}, {4, "C", 9}, {5, "]  ", 1}, {8, "Format Phone Number", 15}, {35, no, 15}});
  Type(" ", shows(yes));
  // Alt-D gives 0 and then scan code 32, which is a Space.
  Type(
      "\x1b"
      "d",
      shows(no));
  // Letters, Esc and Enter-less keys do nothing; the Esc time-out must pass before the next key.
  s().Send("x");
  s().Send(kEsc);
  s().WaitQuiet(300ms);
  EXPECT_TRUE(shows(no)(s()));
  EXPECT_TRUE(RunningC(s()));

  Type(kEnter, BackAtSelect);
  ExpectRow(
      s(), 6,
      {{1, "  [", 1}, {4, "C", 9}, {5, "]  ", 1}, {8, "Format Phone Number", 15}, {35, no, 15}});
  ExpectBlankRows(s(), 11, 25);

  Bytes expected = file;
  expected[kFormatPhoneNumber] = 0;
  EXPECT_EQ(SaveAndEnd(), expected);
}

TEST_F(EditorCommand, DEditsTheFourColoursAndEscStoresMinusOne) {
  Start();
  Type("d", [](const PtySession& s) { return RunningD(s) && s.CursorColumn() == 49; });
  // The highlight value in prompt on bar.
  EXPECT_EQ(s().Cell(7, 47).fg, 9);
  EXPECT_EQ(s().Cell(7, 48).text, "5");

  Type(kBackspace + kBackspace + "14", [](const PtySession& s) {
    return s.RowText(7).substr(46, 2) == "14" && s.CursorColumn() == 49;
  });
  Type(kEnter, [](const PtySession& s) { return s.CursorColumn() == 59 && s.Cell(7, 57).bg == 1; });
  // The new highlight is shown again in the highlight of this pass, white on black.
  EXPECT_EQ(s().Cell(7, 47).fg, 15);
  EXPECT_EQ(s().Cell(7, 47).bg, 0);
  EXPECT_EQ(s().Cell(7, 48).text, "4");

  Type(kEnter, [](const PtySession& s) { return s.CursorColumn() == 70 && s.Cell(7, 69).bg == 1; });
  Type(kBackspace + "12", [](const PtySession& s) {
    return s.RowText(7).substr(68, 2) == "12" && s.CursorColumn() == 71;
  });
  Type(kEnter, [](const PtySession& s) { return s.CursorColumn() == 79 && s.Cell(7, 78).bg == 1; });
  Type(kEsc, BackAtSelect);

  // The next pass draws with highlight 14, prompt 12 and bar -1: its low byte 255 gives a
  // light grey background, and as a foreground white with blink.
  ExpectRow(s(), 1,
            {{1, " Brindovar v" + std::string(kVersion) + " ", 14, 7},
             {19, "\u2502", 12, 7},
             {20, " By Oskvarn Dulmetre of Pendlewick Productions" + std::string(15, ' '), 14, 7}});
  ExpectRow(s(), 7,
            {{1, "  [", 15},
             {4, "D", 12},
             {5, "]  ", 15},
             {8, "Brindovar Colors", 14},
             {34, " Highlight : 14 Text : 11 Prompt : 12 Bar : -1 ", 14}});
  EXPECT_TRUE(s().Cell(7, 3).blink);
  EXPECT_FALSE(s().Cell(7, 4).blink);
  EXPECT_FALSE(s().Cell(7, 8).blink);

  Bytes expected = kDefaultRecord;
  PutWord(expected, kColorHighlight, 14);
  PutWord(expected, kColorPrompt, 12);
  PutWord(expected, kColorBar, -1);
  const Bytes saved = SaveAndEnd();
  EXPECT_EQ(saved, expected);
  ASSERT_EQ(saved.size(), 183u);
  EXPECT_EQ(saved[109], 0xFF);
  EXPECT_EQ(saved[110], 0xFF);
}

// A digit typed after a negative colour (-1, empty, or one another program stored) starts the
// number afresh, so that command D stores -1 or 0 to the field's maximum; Enter alone keeps a
// stored value as it is.
TEST_F(EditorCommand, DigitsAfterANegativeColourStartAfresh) {
  struct Case {
    const char* name;
    std::size_t offset;  // kColorText or kColorBar
    std::int16_t stored;
    std::string keys;  // in that field, ending it
    std::int16_t saved;
  };
  const Case cases[] = {
      {"-1, then 2 3", kColorText, -1, "23" + kEnter, 2},
      {"-1, then 1 5", kColorText, -1, "15" + kEnter, 15},
      {"-1, then 0 0 7", kColorText, -1, "007" + kEnter, 7},
      {"-1, then Esc", kColorText, -1, kEsc, -1},
      {"-1 in the bar, then 9 5", kColorBar, -1, "95" + kEnter, 5},
      {"stored -5, Enter", kColorText, -5, kEnter, -5},
      {"stored -5, then 1 2", kColorText, -5, "12" + kEnter, 12},
      {"stored -5, Backspace", kColorText, -5, kBackspace + kEnter, -1},
      {"stored -5 in the bar, then 8", kColorBar, -5, "8" + kEnter, -5},
  };
  const auto columnLine = [](const Bytes& record) {
    std::string line;
    const char* const names[] = {" Highlight : ", " Text : ", " Prompt : ", " Bar : "};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t at = kColorHighlight + 2 * i;
      const auto value = static_cast<std::int16_t>(record[at] | record[at + 1] << 8);
      line += names[i] + std::to_string(value) + (value < 10 ? " " : "");
    }
    return line;
  };
  // The place of each colour field on row 7. A field is open when the cursor stands after
  // its value of one or two characters (its colours follow the bar colour, which may be
  // negative here).
  const int columns[] = {47, 57, 69, 78};
  const auto inField = [&columns](std::size_t i) {
    return [&columns, i](const PtySession& s) {
      return s.CursorRow() == 7 && s.CursorColumn() > columns[i] &&
             s.CursorColumn() <= columns[i] + 2;
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = kDefaultRecord;
    PutWord(file, c.offset, c.stored);
    Start(&file);
    const std::size_t field = (c.offset - kColorHighlight) / 2;
    Type("d", inField(0));
    for (std::size_t i = 1; i <= field; ++i) Type(kEnter, inField(i));
    s().Send(c.keys);
    for (std::size_t i = field + 1; i < 4; ++i) {
      ASSERT_TRUE(s().WaitFor([&] { return inField(i)(s()); })) << s().ScreenText();
      s().Send(kEnter);
    }
    ASSERT_TRUE(s().WaitFor([&] { return BackAtSelect(s()); })) << s().ScreenText();
    Bytes expected = file;
    PutWord(expected, c.offset, c.saved);
    EXPECT_EQ(s().RowText(7).substr(33, columnLine(expected).size()), columnLine(expected));
    EXPECT_EQ(SaveAndEnd(), expected);
  }
}

TEST_F(EditorCommand, EShowsTheLegendWhileTheCommandLineIsEdited) {
  Start();
  Type("e", [](const PtySession& s) { return RunningE(s) && s.CursorColumn() == 45; });
  Type(kCtrlY + "Zmodem", [](const PtySession& s) {
    return s.RowText(8).substr(34, 7) == "Zmodem " && s.CursorColumn() == 41;
  });
  Type(kEnter, [](const PtySession& s) {
    return s.CursorRow() == 9 && s.CursorColumn() == 25 && s.Cell(9, 74).bg == 1;
  });

  const std::string dashes68(68, '-');
  const std::string dashes78(78, '-');
  ExpectRow(s(), 9, {{10, "Command Line : ", 15}, {25, std::string(50, ' '), 9, 1}});
  ExpectRow(s(), 12, {{1, "---", 1}, {4, "Ledgend", 9}, {11, dashes68, 1}});
  ExpectRow(s(), 13, {{1, "              %F = Filename     %P = Com Port     %B = Baudrate", 15}});
  ExpectRow(s(), 14, {{1, dashes78, 1}});
  ExpectBlankRows(s(), 15, 15);
  ExpectRow(s(), 16, {{1, "---", 1}, {4, "Example", 9}, {11, dashes68, 1}});
  ExpectRow(s(), 17, {{1, " GSZ : C:\\RA\\GSZ.EXE port %P speed %B sz %F", 15}});
  ExpectRow(s(), 18, {{1, " DSZ : C:\\RA\\DSZ.COM port %P speed %B sz %F", 15}});
  ExpectRow(s(), 19, {{1, dashes78, 1}});

  const std::string command = "dsz port %P speed %B sz %F";
  Type(command, [&](const PtySession& s) { return s.CursorColumn() == 25 + 26; });
  EXPECT_TRUE(s().WaitForText(9, 25, command, 0ms));
  EXPECT_TRUE(s().WaitForText(12, 4, "Ledgend", 0ms));

  Type(kEnter, BackAtSelect);
  ExpectRow(s(), 8,
            {{1, "  [", 1},
             {4, "E", 9},
             {5, "]  ", 1},
             {8, "External Protocol", 15},
             {35, "Zmodem", 15}});
  ExpectBlankRows(s(), 9, 9);
  ExpectBlankRows(s(), 11, 25);

  Bytes expected = kDefaultRecord;
  PutString(expected, kProtocolName, "Zmodem");  // "ined" of "NotDefined" stays behind it
  PutString(expected, kProtocolCommand, command);
  const Bytes saved = SaveAndEnd();
  EXPECT_EQ(saved, expected);
  ASSERT_EQ(saved.size(), 183u);
  EXPECT_EQ(std::string(saved.begin() + 118, saved.begin() + 122), "ined");
}

}  // namespace
}  // namespace brind::e2e
