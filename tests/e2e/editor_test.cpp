// cfgedit as a user sees it: start-up, the main screen, the exit, Ctrl-Break and file failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::regex kReport(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");

// The screen holds nothing but blanks.
bool BlankScreen(const PtySession& s) {
  return s.ScreenText().find_first_not_of(" \n") == std::string::npos;
}

// A record that differs from the default in every field, so that a rewrite shows.
Bytes CustomRecord() {
  Bytes record = kDefaultRecord;
  PutString(record, kSysOpName, "Ada Quill");
  PutString(record, kBbsName, "The Lamp Room");
  record[kFormatPhoneNumber] = 0;
  PutWord(record, kColorHighlight, 14);
  PutWord(record, kColorText, 3);
  PutWord(record, kColorPrompt, 12);
  PutWord(record, kColorBar, 4);
  PutString(record, kProtocolName, "Zmodem");
  PutString(record, kProtocolCommand, "sz %F");
  return record;
}

TEST(EditorStart, EmptyDirectoryShowsTheDefaultsAndCreatesTheFile) {
  TempDir dir;
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  ExpectDefaultMainScreen(s);
  EXPECT_EQ(s.CursorRow(), 10);
  EXPECT_EQ(s.CursorColumn(), 10);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
}

TEST(EditorStart, ExistingFileIsShownAsStored) {
  TempDir dir;
  dir.Write("BRIND.CFG", CustomRecord());
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  // Highlight 14 (yellow), prompt 12 (light red), bar 4 (red).
  ExpectRow(s, 1,
            {{1, " Brindovar v" + std::string(kVersion) + " ", 14, 4},
             {19, "\u2502", 12, 4},
             {20, " By Oskvarn Dulmetre of Pendlewick Productions" + std::string(15, ' '), 14, 4}});
  ExpectRow(
      s, 4,
      {{1, "  [", 4}, {4, "A", 12}, {5, "]  ", 4}, {8, "SysOp Name", 14}, {35, "Ada Quill", 14}});
  ExpectRow(
      s, 5,
      {{1, "  [", 4}, {4, "B", 12}, {5, "]  ", 4}, {8, "BBS Name", 14}, {35, "The Lamp Room", 14}});
  ExpectRow(s, 6,
            {{1, "  [", 4},
             {4, "C", 12},
             {5, "]  ", 4},
             {8, "Format Phone Number", 14},
             {35, "No      [               ]", 14}});
  ExpectRow(s, 7,
            {{1, "  [", 4},
             {4, "D", 12},
             {5, "]  ", 4},
             {8, "Brindovar Colors", 14},
             {34, " Highlight : 14 Text : 3  Prompt : 12 Bar : 4 ", 14}});
  ExpectRow(s, 8,
            {{1, "  [", 4},
             {4, "E", 12},
             {5, "]  ", 4},
             {8, "External Protocol", 14},
             {35, "Zmodem", 14}});
  ExpectRow(s, 10, {{1, "Select : ", 14}});
  EXPECT_EQ(dir.Read("BRIND.CFG"), CustomRecord());
}

TEST(EditorStart, FiftyCharacterNameWrapsOntoTheNextRow) {
  TempDir dir;
  Bytes file = kDefaultRecord;
  const std::string name = "Abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJWXYZ";
  PutString(file, kSysOpName, name);
  dir.Write("BRIND.CFG", file);
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  // Columns 35 to 80 take 46 characters; the last four cover "  [B" of the next row.
  ExpectRow(s, 4,
            {{1, "  [", 1},
             {4, "A", 9},
             {5, "]  ", 1},
             {8, "SysOp Name", 15},
             {35, name.substr(0, 46), 15}});
  ExpectRow(s, 5, {{1, "WXYZ", 15}, {5, "]  ", 1}, {8, "BBS Name", 15}, {35, "NoName BBS", 15}});
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(10s), 0);
  EXPECT_EQ(dir.Read("BRIND.CFG"), file);
}

TEST(EditorStart, FileNameIsFoundWhateverItsLetterCase) {
  TempDir dir;
  dir.Write("brind.cfg", CustomRecord());
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  EXPECT_TRUE(s.WaitForText(4, 35, "Ada Quill", 0ms)) << s.RowText(4);
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(10s), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"brind.cfg"});
  EXPECT_EQ(dir.Read("brind.cfg"), CustomRecord());
}

// The one run that keeps the real pause before the end; the others skip it.
TEST(EditorExit, EnterSavesShowsTheExitScreenAndRestoresTheTerminal) {
  TempDir dir;
  SessionOptions options = EditorIn(dir);
  options.realExitPause = true;
  PtySession s(options);
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();

  const Clock::time_point enter = Clock::now();
  s.Send("\r");
  const std::optional<int> code = s.WaitExit(10s);
  const auto took = Clock::now() - enter;
  ASSERT_EQ(code, 0) << s.ScreenText();
  // The one-second pause after the save.
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 5s);

  const std::string line = "\u2500";
  ExpectRow(s, 1,
            {{1, Repeat(line, 5), 1},
             {6, "[", 9},
             {7, "Brindovar v" + std::string(kVersion), 15},
             {23, "]", 9},
             {24, Repeat(line, 57), 1}});
  ExpectRow(s, 2, {{1, "  \u25a0 ", 9}, {5, "Saving Configuration...", 15}});
  ExpectRow(s, 3, {{1, Repeat(line, 80), 1}});
  ExpectBlankRows(s, 4, 25, -1);  // the blank rest given back in the terminal's own colours
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);

  // The terminal is usable again: colours reset and line wrap back on after the last
  // line was drawn, the cursor shown, the modes as they were found.
  const std::string& wire = s.Wire();
  const std::size_t lastLine = wire.rfind("\xE2\x94\x80");
  ASSERT_NE(lastLine, std::string::npos);
  const std::string tail = wire.substr(lastLine);
  EXPECT_TRUE(tail.find("\x1b[0m") != std::string::npos || tail.find("\x1b[m") != std::string::npos)
      << "no SGR reset at the end";
  EXPECT_NE(tail.find("\x1b[?7h"), std::string::npos) << "autowrap not re-enabled at the end";
  EXPECT_TRUE(s.CursorVisible());
  ExpectModesRestored(s);
}

TEST(EditorExit, FileLongerThanARecordKeepsItsTail) {
  TempDir dir;
  Bytes file = CustomRecord();
  const Bytes tail = {0xA5, 0x00, 0x5A, 0xFF, 'e', 'x', 't', 'r', 'a'};
  file.insert(file.end(), tail.begin(), tail.end());
  dir.Write("BRIND.CFG", file);

  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  // Command C flips the phone format, so the first 183 bytes are really rewritten.
  s.Send("c");
  ASSERT_TRUE(s.WaitForText(12, 1, "Use the spacebar to cycle through"));
  s.Send(" \r");
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s) && s.RowText(12).starts_with(" "); }));
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(10s), 0);

  Bytes expected = file;
  expected[kFormatPhoneNumber] = 1;
  EXPECT_EQ(dir.Read("BRIND.CFG"), expected);
}

TEST(EditorExit, FailedWriteAtTheExitStopsBeforeTheLastLine) {
  TempDir dir;
  dir.Write("BRIND.CFG", CustomRecord());
  SessionOptions options = EditorIn(dir);
  // File steps of a run on an existing file: open, seek, read; at the exit the check of
  // the name, seek, write, close and the read-back.
  options.env = {"BRIND_FAULT=6:101"};
  options.stdoutToPty = false;
  options.stderrToPty = false;
  PtySession s(options);
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  s.Send("c");
  ASSERT_TRUE(s.WaitForText(12, 1, "Use the spacebar to cycle through"));
  s.Send(" \r");
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s) && s.RowText(12).starts_with(" "); }));
  s.Send("\r");
  const std::optional<int> code = s.WaitExit(10s);
  if (code == 0) GTEST_SKIP() << "cfgedit was built without the file-step fault seam";
  EXPECT_EQ(code, 101);
  std::smatch match;
  const std::string out = s.Stdout();
  ASSERT_TRUE(std::regex_match(out, match, kReport)) << out;
  EXPECT_EQ(match[1], "101");
  EXPECT_TRUE(s.WaitForText(2, 1, "  \u25a0 Saving Configuration...", 0ms)) << s.ScreenText();
  EXPECT_TRUE(s.RowText(3).starts_with("   ")) << "the closing line was drawn: " << s.RowText(3);
  EXPECT_EQ(s.Stderr(), "cfgedit: cannot write BRIND.CFG: No space left on device\n");
  EXPECT_EQ(dir.Read("BRIND.CFG"), CustomRecord());
  ExpectModesRestored(s);
}

// Ctrl-Break ends the editor at once, saving nothing, wherever it waits: a signal, or Ctrl-\.
// The shell that follows starts on a new line below everything drawn, even when the break
// comes inside a field, and the screen above stays; so also for a signal that ends the program
// another way (SIGQUIT, through its handler).
TEST(EditorBreak, SignalsEndWithoutSavingAndLeaveTheShellBelowTheScreen) {
  struct Place {
    const char* name;
    std::vector<std::string> keys;  // what the user typed before the break, each waited for
    std::function<bool(const PtySession&)> ready;
    int row;  // where "^C" appears: at the cursor
    int column;
    int shellRow;      // where the cursor is left, at column 1
    int rows = 25;     // of the terminal
    int scrolled = 0;  // rows the hand-back scrolled the screen up by, to start a new line
  };
  const auto at = [](int row, int column) {
    return [row, column](const PtySession& s) {
      return s.CursorRow() == row && s.CursorColumn() == column;
    };
  };
  const auto panelsShown = [](const PtySession& s) {
    return s.RowText(12).starts_with("---Ledgend") && s.RowText(19).starts_with("-----") &&
           s.CursorRow() == 9 && s.CursorColumn() == 25;
  };
  const Place places[] = {
      // A change made by command C is in memory only when the break comes at "Select : ".
      {"at Select after a change",
       {"c", " \r"},
       [](const PtySession& s) { return AtSelect(s) && s.RowText(6).find("No") == 34; },
       10,
       10,
       11},
      {"in the phone format toggle",
       {"c", " "},
       [](const PtySession& s) {
         return s.RowText(6).find("No      [") == 34 && s.CursorColumn() == 60;
       },
       6,
       60,
       13},  // below the help line on row 12
      {"in a text field",
       {"a", "\x19", "Changed"},
       [](const PtySession& s) {
         return s.RowText(4).substr(34, 8) == "Changed " && s.CursorRow() == 4 &&
                s.CursorColumn() == 42;
       },
       4,
       42,
       11},
      {"in the BBS name", {"b"}, at(5, 45), 5, 45, 11},
      {"in a colour field",
       {"d", "\x7f\x7f", "3"},
       [](const PtySession& s) {
         return s.RowText(7).substr(46, 2) == "3 " && s.CursorRow() == 7 && s.CursorColumn() == 48;
       },
       7,
       48,
       11},
      {"in the bar colour, at column 79", {"d", "\r", "\r", "\r"}, at(7, 79), 7, 79, 11},
      {"in the protocol name", {"e"}, at(8, 45), 8, 45, 11},
      // Below the legend and the examples, which end on row 19.
      {"in the command line", {"e", "\r"}, panelsShown, 9, 25, 20},
      {"in the command line, the examples on the terminal's last row",
       {"e", "\r"},
       panelsShown,
       9,
       25,
       19,
       19,
       1},
  };
  struct Way {
    const char* name;
    int signal;  // 0: the key Ctrl-\ (byte 28)
    int code;
  };
  // The signals that are Ctrl-Break, the key, and a signal that ends the program at once.
  const Way ways[] = {{"SIGTERM", SIGTERM, 255},
                      {"SIGHUP", SIGHUP, 255},
                      {"SIGINT", SIGINT, 255},
                      {"Ctrl-\\", 0, 255},
                      {"SIGQUIT", SIGQUIT, 128 + SIGQUIT}};
  for (const Place& place : places) {
    for (const Way& way : ways) {
      const bool isBreak = way.code == 255;
      // At the menu nothing follows the cursor: SIGQUIT's hand-back leaves it there.
      if (!isBreak && place.shellRow == 11 && place.row == 10) continue;
      SCOPED_TRACE(std::string(place.name) + ", " + way.name);
      TempDir dir;
      SessionOptions options = EditorIn(dir);
      options.rows = place.rows;
      PtySession s(options);
      ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
      for (const std::string& key : place.keys) s.Send(key);
      ASSERT_TRUE(s.WaitFor([&] { return place.ready(s); })) << s.ScreenText();
      if (way.signal == 0) {
        s.Send("\x1c");
      } else {
        s.Signal(way.signal);
      }
      EXPECT_EQ(s.WaitExit(10s), way.code);
      s.Pump(50ms);
      if (isBreak) {
        EXPECT_TRUE(s.WaitForText(place.row - place.scrolled, place.column, "^C", 0ms))
            << s.ScreenText();
      }
      EXPECT_EQ(s.CursorRow(), place.shellRow) << s.ScreenText();
      EXPECT_EQ(s.CursorColumn(), 1);
      EXPECT_TRUE(s.CursorVisible());
      // The screen above as drawn; the shell's line blank in the terminal's own colours.
      EXPECT_TRUE(s.RowText(10 - place.scrolled).starts_with("Select : ")) << s.ScreenText();
      EXPECT_EQ(s.RowText(place.shellRow), std::string(80, ' '));
      EXPECT_EQ(s.BackgroundRow(place.shellRow), std::string(80, '.'));
      EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
      ExpectModesRestored(s);
    }
  }
}

// Keys that name no command only redraw the main screen; Ctrl-C is one of them.
TEST(EditorKeys, KeysWithoutACommandChangeNothing) {
  struct Key {
    const char* name;
    std::string bytes;
  };
  const Key keys[] = {
      {"Ctrl-C", "\x03"},
      {"digit", "7"},
      {"Space", " "},
      {"letter F", "F"},
      {"Esc", "\x1b"},
      {"F1", "\x1bOP"},
      {"Up", "\x1b[A"},
      {"F5", "\x1b[15~"},
      {"Alt-A",
       "\x1b"
       "a"},
      {"Tab", "\t"},
      {"Backspace", "\x7f"},
      {"Ctrl-F9", "\x1b[20;5~"},
  };
  TempDir dir;
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  const std::string before = s.ScreenText();
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    s.Send(key.bytes);
    // Nothing is to change, so there is nothing to wait for but quiet (past the Esc time-out).
    s.WaitQuiet(300ms);
    EXPECT_EQ(s.ScreenText(), before);
    EXPECT_TRUE(AtSelect(s));
    EXPECT_FALSE(s.WaitExit(0ms).has_value());
  }
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(10s), 0) << "a key started something: " << s.ScreenText();
  EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
}

// Files the editor cannot use stop it with the run-time error report before anything is drawn.
TEST(EditorFiles, UnusableFilesStopWithTheReport) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setUp;
    std::optional<uid_t> user;
    int code;
    const char* words;  // how the line on standard error starts
  };
  constexpr const char* kShort =
      "cfgedit: cannot read BRIND.CFG: the file is shorter than one record";
  const auto sized = [](std::size_t size) {
    return [size](const TempDir& dir) {
      dir.Write("BRIND.CFG", Bytes(kDefaultRecord.begin(),
                                   kDefaultRecord.begin() + static_cast<std::ptrdiff_t>(size)));
    };
  };
  const Case cases[] = {
      {"empty file", sized(0), std::nullopt, 100, kShort},
      {"110 bytes", sized(110), std::nullopt, 100, kShort},
      // The older format says what to do about it.
      {"111 bytes, the older format", sized(111), std::nullopt, 100,
       "cfgedit: cannot read BRIND.CFG: it looks like a v1.01x file (111 bytes); run cfgconvert "
       "first\n"},
      {"182 bytes", sized(182), std::nullopt, 100, kShort},
      // Another user's file that this one may only read: the words name that, not a creation.
      {"read-only file",
       [](const TempDir& dir) {
         dir.Write("BRIND.CFG", CustomRecord());
         chmod(dir.File("BRIND.CFG").c_str(), 0444);
       },
       65534, 5, "cfgedit: cannot open BRIND.CFG for writing: Permission denied\n"},
      {"a directory named BRIND.CFG",
       [](const TempDir& dir) { mkdir(dir.File("BRIND.CFG").c_str(), 0755); }, std::nullopt, 5,
       "cfgedit: cannot create BRIND.CFG: it is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setUp(dir);
    const std::optional<Bytes> before = dir.Read("BRIND.CFG");
    const std::vector<std::string> entries = dir.Entries();
    SessionOptions options = EditorIn(dir);
    options.runAsUid = c.user;
    options.stdoutToPty = false;
    options.stderrToPty = false;
    PtySession s(options);
    EXPECT_EQ(s.WaitExit(kStartTimeout), c.code);
    // The words on standard error name the step, the file and the reason.
    EXPECT_TRUE(s.Stderr().starts_with(c.words)) << s.Stderr();
    const std::string out = s.Stdout();
    std::smatch match;
    EXPECT_TRUE(std::regex_match(out, match, kReport)) << out;
    EXPECT_EQ(match[1], (c.code == 5 ? "005" : "100"));
    EXPECT_TRUE(BlankScreen(s)) << s.ScreenText();
    EXPECT_EQ(dir.Read("BRIND.CFG"), before);
    EXPECT_EQ(dir.Entries(), entries);
    ExpectModesRestored(s);
  }
}

TEST(EditorFiles, UnwritableDirectoryWithoutFileStopsWithFive) {
  TempDir dir;
  const std::string locked = dir.File("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  SessionOptions options = EditorIn(dir);
  options.directory = locked;
  options.runAsUid = 65534;
  options.stdoutToPty = false;
  PtySession s(options);
  EXPECT_EQ(s.WaitExit(kStartTimeout), 5);
  EXPECT_TRUE(std::regex_match(s.Stdout(), kReport)) << s.Stdout();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked"});
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(EditorFiles, ReportGoesToTheTerminalWhenStandardOutputIsIt) {
  TempDir dir;
  dir.Write("BRIND.CFG", Bytes(110, 0));
  PtySession s(EditorIn(dir));
  EXPECT_EQ(s.WaitExit(kStartTimeout), 100);
  EXPECT_TRUE(s.WaitForScreen("Runtime error 100 at ", 0ms)) << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find("Brindovar"), std::string::npos);
}

TEST(EditorWithoutTerminal, SaysSoAndTouchesNoFile) {
  TempDir dir;
  const PlainRun run = RunWithoutTerminal(CfgEditPath(), dir.path());
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.exitCode, 255);
  EXPECT_FALSE(run.err.empty());
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_TRUE(dir.Entries().empty());
}

// The 80x25 screen at the top left whatever the terminal's size; a resize repaints.
TEST(EditorTerminals, SmallerAndLargerTerminals) {
  TempDir dir;
  SessionOptions options = EditorIn(dir);
  options.rows = 12;
  options.columns = 60;
  PtySession s(options);
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(10).starts_with("Select : "); }, kStartTimeout))
      << s.ScreenText();
  const std::string title = " Brindovar v" + std::string(kVersion) +
                            " \u2502 By Oskvarn Dulmetre of Pendlewick Productions";
  std::string shown;
  for (const std::string& cell : Cells(title)) {
    if (Cells(shown).size() < 60) shown += cell;
  }
  EXPECT_EQ(s.RowText(1), shown);
  // Nothing wraps: the rest of the title and of row 7 are cut, rows 2 and 8 show no overflow.
  EXPECT_EQ(s.RowText(2), std::string(60, ' '));
  EXPECT_TRUE(s.RowText(8).starts_with("  [E]  External Protocol")) << s.RowText(8);

  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(1).starts_with(title); })) << s.ScreenText();
  EXPECT_TRUE(s.WaitFor([&] { return AtSelect(s); }));
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(s.RowText(row).substr(s.RowText(row).size() - 20), std::string(20, ' '));
  }
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(s.RowText(row), std::string(100, ' '));
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(10s), 0);
}

}  // namespace
}  // namespace brind::e2e
