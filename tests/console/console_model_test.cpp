// The console model on the memory backend: output rules, attributes, keys and Ctrl-Break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"
#include "files/record_file.h"
#include "runtime/ctrl_break.h"
#include "tests/support/console_fixture.h"
#include "tests/support/program_stop.h"
#include "tests/support/screen_text.h"
#include "tests/support/table_case.h"

namespace brind {
namespace {

using test::RowText;
using test::RunUntilEnd;

// Started in yellow on blue with blink: the start clears the blink.
class ConsoleTest : public test::MemoryConsoleTest {
 protected:
  ConsoleTest() : MemoryConsoleTest(0x9E) {}
};

TEST_F(ConsoleTest, StartsBlankInTheStartAttributeWithoutBlink) {
  EXPECT_EQ(GetTextAttribute(), 0x1E);
  EXPECT_EQ(Screen().At(80, 25), (Cell{' ', 0x1E}));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ConsoleTest, WrapsAtColumn80AndScrollsBelowRow25) {
  SetTextAttribute(0x07);
  MoveTo(79, 1);
  PutText("ab");
  EXPECT_EQ(Screen().At(80, 1).ch, 'b');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);

  MoveTo(1, 1);
  PutText("top");
  MoveTo(80, 25);
  SetTextAttribute(0x40);
  PutChar('z');  // the 80th character of row 25 scrolls the screen
  EXPECT_EQ(RowText(Screen(), 1), std::string(80, ' '));  // "top" and the old row 1 scrolled away
  EXPECT_EQ(Screen().At(80, 24).ch, 'z');
  EXPECT_EQ(Screen().At(1, 25), (Cell{' ', 0x40}));  // the new line is blank in the attribute
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleTest, ScrollMovesEveryRowUp) {
  MoveTo(1, 2);
  PutText("second");
  MoveTo(1, 25);
  NewLine();
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 6), "second");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleTest, ControlCodes) {
  MoveTo(5, 3);
  PutText("ab\b");
  EXPECT_EQ(CursorColumn(), 6);
  EXPECT_EQ(Screen().At(6, 3).ch, 'b');  // backspace erases nothing
  PutChar(10);
  EXPECT_EQ(CursorColumn(), 6);
  EXPECT_EQ(CursorRow(), 4);
  PutChar(13);
  EXPECT_EQ(CursorColumn(), 1);
  MoveTo(1, 4);
  PutChar(8);
  EXPECT_EQ(CursorColumn(), 1);
  PutChar(7);
  EXPECT_EQ(backend.beeps(), 1);
  EXPECT_EQ(CursorColumn(), 1);
  // Every other code shows its glyph, 9 and 27 included.
  PutText(std::string("\x09\x1b\x00\xff", 4));
  EXPECT_EQ(Screen().At(1, 4).ch, 9);
  EXPECT_EQ(Screen().At(2, 4).ch, 27);
  EXPECT_EQ(Screen().At(3, 4).ch, 0);
  EXPECT_EQ(Screen().At(4, 4).ch, 255);
}

TEST_F(ConsoleTest, PutGlyphsShowsControlCodesWithoutActingOnThem) {
  MoveTo(79, 2);
  PutGlyphs("\x07\x08\x0a\x0d");
  EXPECT_EQ(Screen().At(79, 2).ch, 7);
  EXPECT_EQ(Screen().At(80, 2).ch, 8);
  EXPECT_EQ(Screen().At(1, 3).ch, 10);  // it still wraps like any output
  EXPECT_EQ(Screen().At(2, 3).ch, 13);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(ConsoleTest, MoveToIgnoresPositionsOutsideTheScreen) {
  MoveTo(7, 8);
  for (auto [column, row] : {std::pair{0, 5}, {1, 26}, {81, 1}, {5, 0}, {-1, -1}}) {
    MoveTo(column, row);
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 8);
  }
}

TEST_F(ConsoleTest, ForegroundAndBackgroundRules) {
  const struct {
    std::uint8_t before;
    bool foreground;
    int value;
    std::uint8_t after;
  } cases[] = {
      {0x07, true, 20, 0x84},     // bits 4-7 set: mod 16 with blink
      {0x17, true, 15, 0x1F},     // background stays
      {0x9F, true, 3, 0x13},      // blink off again
      {0x07, true, 255, 0x8F},    // -1 as a colour: white with blink
      {0x07, true, 0x10F, 0x0F},  // only the low 8 bits count
      {0x07, false, 9, 0x17},     // background 9 mod 8 = 1
      {0x8F, false, 255, 0xFF},   // the rest stays, blink included
  };
  using Case = decltype(cases[0]);
  const auto describe = [](Case c) {
    return ::testing::Message() << "attribute " << int(c.before)
                                << (c.foreground ? ", foreground " : ", background ") << c.value;
  };
  test::ForEachCase(cases, describe, [](Case c) {
    SetTextAttribute(c.before);
    if (c.foreground) {
      SetForeground(c.value);
    } else {
      SetBackground(c.value);
    }
    EXPECT_EQ(GetTextAttribute(), c.after);
  });
}

TEST_F(ConsoleTest, PutIntIsPlainDecimal) {
  MoveTo(1, 1);
  PutInt(0);
  PutChar(' ');
  PutInt(-1);
  PutChar(' ');
  PutInt(-2147483647 - 1);
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 16), "0 -1 -2147483648");
}

TEST_F(ConsoleTest, TextOutputDoesNothingWhileAFileErrorIsPending) {
  RecordFile f;
  BindName(f, "/nonexistent/x");
  Unchecked(OpenRecords(f, 1));
  MoveTo(1, 1);
  PutText("hidden");
  PutChar('x');
  NewLine();
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 6), "      ");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(LastIoError(), 2);
  PutText("shown");
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 5), "shown");
}

TEST_F(ConsoleTest, ExtendedKeysGiveZeroThenTheScanCode) {
  backend.AddKeys(std::string("a\0\x4b", 3));
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyWaiting());  // the pending scan code
  EXPECT_EQ(GetKey(), 0x4b);
}

TEST_F(ConsoleTest, KeyWaitingConsumesNothingAndTheScreenIsShownBeforeAWait) {
  backend.AddKeys("q");
  MoveTo(1, 1);
  PutText("before");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(backend.lastPresented().At(1, 1).ch, 'b');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(ConsoleTest, CtrlBreakAtAKeyReadDropsTypeAheadWritesCaretCAndEnds255) {
  backend.AddKeys("xyz");
  MoveTo(1, 3);
  EXPECT_EQ(RunUntilEnd([] {
              RequestBreak();
              GetKey();
            }),
            255);
  EXPECT_EQ(RowText(Screen(), 3).substr(0, 2), "^C");
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(backend.KeysLeft(), 0u);
  EXPECT_EQ(backend.shutdowns(), 1);
  EXPECT_EQ(backend.lastPresented().At(2, 3).ch, 'C');  // shown before the end
}

TEST_F(ConsoleTest, CtrlBreakAtAConsoleWrite) {
  MoveTo(1, 1);
  EXPECT_EQ(RunUntilEnd([] {
              RequestBreak();
              PutText("never");
            }),
            255);
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 5), "^C   ");
}

// Until the program draws, the device keeps what it showed: a stop shows nothing of the
// model, and a break writes its "^C" as a line below what was there.
TEST_F(ConsoleTest, NothingIsShownBeforeTheProgramDraws) {
  EXPECT_EQ(RunUntilEnd([] { StopWithError(100); }), 100);
  EXPECT_EQ(backend.presents(), 0);
  EXPECT_EQ(backend.shutdowns(), 1);
  EXPECT_TRUE(backend.lines().empty());

  StartConsole(backend);
  EXPECT_EQ(RunUntilEnd([] {
              RequestBreak();
              ClearScreen();
            }),
            255);
  EXPECT_EQ(backend.presents(), 0);
  EXPECT_EQ(backend.lines(), std::vector<std::string>{"^C"});

  // Once something was drawn the model is shown at the end, the "^C" in it.
  StartConsole(backend);
  EXPECT_EQ(RunUntilEnd([] {
              PutText("drawn");
              RequestBreak();
              PutText("never");
            }),
            255);
  EXPECT_EQ(backend.presents(), 1);
  EXPECT_EQ(backend.lastPresented().RowText(1).substr(0, 7), "drawn^C");
  EXPECT_EQ(backend.lines().size(), 1u);
}

TEST_F(ConsoleTest, EndOfScriptedInputIsCtrlBreak) {
  EXPECT_EQ(RunUntilEnd([] { GetKey(); }), 255);
}

TEST_F(ConsoleTest, CtrlCIsAnOrdinaryKey) {
  backend.AddKeys("\x03");
  EXPECT_EQ(GetKey(), 3);
}

TEST_F(ConsoleTest, ClearScreenUsesTheAttributeAndHomesTheCursor) {
  SetTextAttribute(0x1F);
  MoveTo(40, 12);
  ClearScreen();
  EXPECT_EQ(Screen().At(40, 12), (Cell{' ', 0x1F}));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

}  // namespace
}  // namespace brind
