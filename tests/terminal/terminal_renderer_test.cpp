// The diff renderer: exact bytes for the cases that matter, and a strict terminal that replays
// them.
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "config/cp437.h"
#include "tests/support/replay_terminal.h"

namespace brind {
namespace {

using test::ReplayTerminal;

// The start of a full repaint: colours reset, erased in black, autowrap off.
const std::string kClear = "\x1b[0;40m\x1b[2J\x1b[?7l";

// Shows control bytes readably in failure messages.
std::string Visible(std::string_view bytes) {
  std::string text;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0x1b) {
      text += "\\e";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else {
      text += ch;
    }
  }
  return text;
}

ScreenState Filled(std::uint8_t ch, std::uint8_t attr) {
  ScreenState screen;
  for (Cell& cell : screen.cells) cell = Cell{ch, attr};
  return screen;
}

TEST(TerminalRendererTest, FirstFrameClearsThenDrawsEveryCell) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
  ScreenState screen = Filled(' ', 0x07);
  screen.At(1, 1) = Cell{'A', 0x1F};
  screen.cursorColumn = 10;
  screen.cursorRow = 10;
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  ASSERT_TRUE(out.starts_with(kClear + "\x1b[H\x1b[97;44mA\x1b[37;40m "))
      << Visible(out.substr(0, 60));

  ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, ColorDepth::kSixteen);
  terminal.Feed(out);
  terminal.ExpectShows(screen);
  EXPECT_EQ(terminal.column(), 10);
  EXPECT_EQ(terminal.row(), 10);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorStyle(), 3);  // the start shape, scan lines 6 and 7: an underline
}

TEST(TerminalRendererTest, UnchangedFrameWritesNothing) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
  ScreenState screen = Filled('x', 0x1E);
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  out.clear();
  renderer.Render(screen, {80, 25}, out);
  EXPECT_EQ(Visible(out), "");
  renderer.Render(screen, {0, 0}, out);  // an unknown size counts as 80x25
  EXPECT_EQ(Visible(out), "");
}

// After a first frame of blanks in light grey on black, cursor at (10,10): one change.
TEST(TerminalRendererTest, SmallChangesCostOnlyTheirBytes) {
  struct Case {
    const char* name;
    void (*change)(ScreenState&);
    std::string expected;
  };
  const Case cases[] = {
      {"one cell, same colours", [](ScreenState& s) { s.At(35, 5).ch = 'Q'; },
       "\x1b[5;35HQ\x1b[10;10H"},
      {"one cell, new colour",
       [](ScreenState& s) {
         s.At(35, 5) = Cell{'Q', 0x0C};
       },
       "\x1b[5;35H\x1b[91mQ\x1b[10;10H"},
      {"one cell, new background",
       [](ScreenState& s) {
         s.At(35, 5) = Cell{'Q', 0x17};
       },
       "\x1b[5;35H\x1b[44mQ\x1b[10;10H"},
      {"a run in one colour",
       [](ScreenState& s) {
         for (int c = 3; c <= 6; ++c) s.At(c, 2) = Cell{'z', 0x1F};
       },
       "\x1b[2;3H\x1b[97;44mzzzz\x1b[10;10H"},
      {"two runs, gap rewritten",
       [](ScreenState& s) {
         s.At(3, 2).ch = 'a';
         s.At(5, 2).ch = 'b';
       },
       "\x1b[2;3Ha b\x1b[10;10H"},
      {"two runs, gap skipped",
       [](ScreenState& s) {
         s.At(3, 2).ch = 'a';
         s.At(30, 2).ch = 'b';
       },
       "\x1b[2;3Ha\x1b[26Cb\x1b[10;10H"},
      {"next row below",
       [](ScreenState& s) {
         s.At(12, 10).ch = 'a';
         s.At(1, 11).ch = 'b';
       },
       "  a\r\nb\x1b[A\x1b[8C"},
      {"blink on",
       [](ScreenState& s) {
         s.At(10, 10) = Cell{'*', 0x87};
       },
       "\x1b[5m*\b"},
      {"blanks in another foreground, the cursor staying",
       [](ScreenState& s) {
         for (Cell& cell : s.cells) cell.attr = 0x0F;
       },
       ""},
      {"blanks in another foreground, the cursor moving onto one",
       [](ScreenState& s) {
         for (Cell& cell : s.cells) cell.attr = 0x0F;
         s.cursorColumn = 11;
       },
       " \x1b[97m \b"},  // only the cell under the cursor
      {"blanks in another background",
       [](ScreenState& s) {
         for (int c = 1; c <= 80; ++c) s.At(c, 25).attr = 0x17;
       },
       "\x1b[25H\x1b[44m" + std::string(80, ' ') + "\x1b[10;10H"},
      {"cursor one right", [](ScreenState& s) { s.cursorColumn = 11; }, " "},
      {"cursor one left", [](ScreenState& s) { s.cursorColumn = 9; }, "\b"},
      {"cursor to column 1", [](ScreenState& s) { s.cursorColumn = 1; }, "\r"},
      {"cursor to the next line",
       [](ScreenState& s) {
         s.cursorColumn = 1;
         s.cursorRow = 11;
       },
       "\r\n"},
      {"cursor one down", [](ScreenState& s) { s.cursorRow = 11; }, "\x1b[B"},
      {"cursor home", [](ScreenState& s) { s.cursorColumn = s.cursorRow = 1; }, "\x1b[H"},
      {"cursor far",
       [](ScreenState& s) {
         s.cursorColumn = 50;
         s.cursorRow = 20;
       },
       "\x1b[20;50H"},
      {"cursor tall: a block",
       [](ScreenState& s) {
         s.cursorFirst = 1;
         s.cursorLast = 5;
       },
       "\x1b[1 q"},
      {"cursor short: an underline",
       [](ScreenState& s) {
         s.cursorFirst = 4;
         s.cursorLast = 5;
       },
       ""},
      {"cursor full cell: a block",
       [](ScreenState& s) {
         s.cursorFirst = 0;
         s.cursorLast = 7;
       },
       "\x1b[1 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
    ScreenState screen = Filled(' ', 0x07);
    screen.cursorColumn = 10;
    screen.cursorRow = 10;
    std::string first;
    renderer.Render(screen, {80, 25}, first);
    ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, ColorDepth::kSixteen);
    terminal.Feed(first);

    c.change(screen);
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    EXPECT_EQ(Visible(out), Visible(c.expected));
    terminal.Feed(out);
    const bool stayed = screen.cursorColumn == 10 && screen.cursorRow == 10;
    terminal.ExpectShowsWithCursor(
        screen, stayed ? ReplayTerminal::Blanks::kCursorStayed : ReplayTerminal::Blanks::kAsSeen);
  }
}

// The SGR of a whole screen in one attribute, from the terminal cleared in black.
TEST(TerminalRendererTest, ColoursAsExplicitSgr) {
  struct Case {
    std::uint8_t attr;
    ColorDepth depth;
    std::string sgr;
  };
  const Case cases[] = {
      {0x07, ColorDepth::kSixteen, "37"},       // light grey on black, black already
      {0x1F, ColorDepth::kSixteen, "97;44"},    // white on blue: bits 0 and 2 swapped
      {0x14, ColorDepth::kSixteen, "31;44"},    // red on blue
      {0x63, ColorDepth::kSixteen, "36;43"},    // cyan on brown
      {0x09, ColorDepth::kSixteen, "94"},       // light blue
      {0x9E, ColorDepth::kSixteen, "5;93;44"},  // yellow on blue, blinking
      {0x1F, ColorDepth::kEight, "1;37;44"},    // bright as bold
      {0x07, ColorDepth::kEight, "37"},
      {0xC9, ColorDepth::kEight, "5;1;34;41"},
      // The VGA colours: the nearest entries of the cube and the grey ramp, or themselves.
      {0x1F, ColorDepth::k256, "38;5;231;48;5;19"},
      {0x07, ColorDepth::k256, "38;5;248"},
      {0x6E, ColorDepth::k256, "38;5;227;48;5;130"},
      {0x99, ColorDepth::k256, "5;38;5;63;48;5;19"},
      {0x1F, ColorDepth::kRgb, "38;2;255;255;255;48;2;0;0;170"},
      {0x07, ColorDepth::kRgb, "38;2;170;170;170"},
      {0x68, ColorDepth::kRgb, "38;2;85;85;85;48;2;170;85;0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << int{c.attr} << " depth " << int(c.depth));
    TerminalRenderer renderer(OutputEncoding::kUtf8, c.depth);
    const ScreenState screen = Filled('#', c.attr);
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    const std::string black = c.depth == ColorDepth::k256   ? "0;48;5;16"
                              : c.depth == ColorDepth::kRgb ? "0;48;2;0;0;0"
                                                            : "0;40";
    const std::string clear = "\x1b[" + black + "m\x1b[2J\x1b[?7l";
    EXPECT_EQ(Visible(out.substr(0, clear.size() + c.sgr.size() + 7)),
              Visible(clear + "\x1b[H\x1b[" + c.sgr + "m#"));
    ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, c.depth);
    terminal.Feed(out);
    terminal.ExpectShows(screen);
  }
}

TEST(TerminalRendererTest, OneSgrPerRunOfColours) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
  ScreenState screen = Filled(' ', 0x07);
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  // The title row of the editor: highlight on bar, one cell prompt on bar, highlight on bar.
  for (int c = 1; c <= 80; ++c) screen.At(c, 1) = Cell{'t', 0x1F};
  screen.At(19, 1) = Cell{179, 0x19};
  screen.cursorColumn = 1;
  screen.cursorRow = 2;
  out.clear();
  renderer.Render(screen, {80, 25}, out);
  EXPECT_EQ(Visible(out), Visible("\x1b[97;44m" + std::string(18, 't') + "\x1b[94m\xE2\x94\x82" +
                                  "\x1b[97m" + std::string(61, 't') + "\r\n"));
}

// Each VGA colour as the entry of the cube or the grey ramp nearest to it; never one of
// the first sixteen entries, which are the terminal's own palette.
TEST(TerminalRendererTest, VgaColoursIn256Colours) {
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(pc);
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::k256);
    std::string out;
    renderer.Render(Filled('#', static_cast<std::uint8_t>(pc)), {80, 25}, out);
    EXPECT_NE(out.find("\x1b[38;5;" + std::to_string(nearest[pc]) + "m#"), std::string::npos)
        << Visible(out.substr(0, 60));
  }
}

TEST(TerminalRendererTest, BlinkAndBoldAreTurnedOffAgain) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kEight);
  ScreenState screen = Filled(' ', 0x07);
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, ColorDepth::kEight);
  terminal.Feed(out);
  screen.At(1, 3) = Cell{'a', 0x8F};  // white, blinking: bold and blink
  screen.cursorColumn = 2;
  screen.cursorRow = 3;
  out.clear();
  renderer.Render(screen, {80, 25}, out);
  EXPECT_EQ(Visible(out), Visible("\x1b[3H\x1b[5;1ma"));
  terminal.Feed(out);
  screen.At(2, 3) = Cell{'b', 0x07};  // light grey: both off
  screen.cursorColumn = 3;
  out.clear();
  renderer.Render(screen, {80, 25}, out);
  EXPECT_EQ(Visible(out), Visible("\x1b[25;22mb"));
  terminal.Feed(out);
  terminal.ExpectShowsWithCursor(screen);
}

// A code from the model never reaches the terminal as a control.
TEST(TerminalRendererTest, ControlCodesGoOutAsGlyphs) {
  struct Case {
    std::uint8_t code;
    OutputEncoding encoding;
    std::string glyph;
  };
  const Case cases[] = {
      {27, OutputEncoding::kUtf8, "\xE2\x86\x90"},   // ←
      {7, OutputEncoding::kUtf8, "\xE2\x80\xA2"},    // •
      {155, OutputEncoding::kUtf8, "\xC2\xA2"},      // ¢, not the 8-bit CSI
      {13, OutputEncoding::kUtf8, "\xE2\x99\xAA"},   // ♪
      {127, OutputEncoding::kUtf8, "\xE2\x8C\x82"},  // ⌂
      {0, OutputEncoding::kUtf8, " "},
      {255, OutputEncoding::kUtf8, " "},
      {179, OutputEncoding::kUtf8, "\xE2\x94\x82"},  // │
      {27, OutputEncoding::kCp437, "<"},
      {7, OutputEncoding::kCp437, "\xF9"},
      {10, OutputEncoding::kCp437, "\xDB"},
      {8, OutputEncoding::kCp437, "\xDB"},
      {127, OutputEncoding::kCp437, "^"},
      {0, OutputEncoding::kCp437, " "},
      {255, OutputEncoding::kCp437, " "},
      {179, OutputEncoding::kCp437, "\xB3"},
      {196, OutputEncoding::kCp437, "\xC4"},
      // Codes 128 to 159 are C1 controls to a terminal guessed wrong: look-alikes.
      {155, OutputEncoding::kCp437, "c"},
      {130, OutputEncoding::kCp437, "e"},
      {160, OutputEncoding::kCp437, "\xA0"},  // á, a code of its own from here on
      // Latin-1: the letter itself where it has one, DEC line drawing, else a look-alike.
      {130, OutputEncoding::kLatin1, "\xE9"},  // é
      {144, OutputEncoding::kLatin1, "\xC9"},  // É, the byte 90 (DCS) in code page 437
      {155, OutputEncoding::kLatin1, "\xA2"},  // ¢, the byte 9B (CSI) in code page 437
      {157, OutputEncoding::kLatin1, "\xA5"},  // ¥, the byte 9D (OSC)
      {158, OutputEncoding::kLatin1, "P"},     // ₧
      {159, OutputEncoding::kLatin1, "f"},     // ƒ
      {20, OutputEncoding::kLatin1, "\xB6"},   // ¶
      {248, OutputEncoding::kLatin1, "\xB0"},  // °
      {250, OutputEncoding::kLatin1, "\xB7"},  // ·
      {225, OutputEncoding::kLatin1, "\xDF"},  // ß
      {179, OutputEncoding::kLatin1, "\x1b(0x"},
      {196, OutputEncoding::kLatin1, "\x1b(0q"},
      {201, OutputEncoding::kLatin1, "\x1b(0l"},  // ╔ as ┌
      {206, OutputEncoding::kLatin1, "\x1b(0n"},  // ╬ as ┼
      {177, OutputEncoding::kLatin1, "\x1b(0a"},  // ▒
      {254, OutputEncoding::kLatin1, "\x1b(0`"},  // ■ as the diamond
      {7, OutputEncoding::kLatin1, "\x1b(0~"},    // • as the centred dot
      {227, OutputEncoding::kLatin1, "\x1b(0{"},  // π
      {219, OutputEncoding::kLatin1, "#"},        // █
      {27, OutputEncoding::kLatin1, "<"},
      {127, OutputEncoding::kLatin1, "^"},
      {255, OutputEncoding::kLatin1, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code} << " encoding " << int(c.encoding));
    TerminalRenderer renderer(c.encoding, ColorDepth::kSixteen);
    ScreenState screen = Filled('.', 0x07);  // so that the blanks of 0 and 255 show
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    screen.At(5, 3).ch = c.code;
    screen.cursorColumn = 6;
    screen.cursorRow = 3;
    out.clear();
    renderer.Render(screen, {80, 25}, out);
    // The line-drawing set is left again for the next cell ('.') at once.
    const std::string back = c.glyph.starts_with("\x1b(") && c.code != 0 ? "\x1b(B" : "";
    EXPECT_EQ(Visible(out), Visible("\x1b[3;5H" + c.glyph));
    screen.At(6, 3).ch = 'z';
    screen.cursorColumn = 7;
    out.clear();
    renderer.Render(screen, {80, 25}, out);
    EXPECT_EQ(Visible(out), Visible(back + "z"));
  }
  // Every code: a printable glyph; in UTF-8 a whole character, elsewhere one byte that is
  // no C1 control, and in the line-drawing set one of its characters.
  for (OutputEncoding encoding :
       {OutputEncoding::kUtf8, OutputEncoding::kCp437, OutputEncoding::kLatin1}) {
    TerminalRenderer renderer(encoding, ColorDepth::kSixteen);
    for (int code = 0; code < 256; ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      const std::string_view glyph = renderer.Glyph(byte);
      SCOPED_TRACE(testing::Message() << "encoding " << int(encoding) << " code " << code
                                      << " glyph " << Visible(glyph));
      ASSERT_FALSE(glyph.empty());
      const auto lead = static_cast<unsigned char>(glyph[0]);
      EXPECT_TRUE(lead >= 0x20 && lead != 0x7F);
      if (encoding == OutputEncoding::kUtf8) {
        EXPECT_FALSE(lead >= 0x80 && lead < 0xC2);
        EXPECT_FALSE(renderer.LineDrawing(byte));
        continue;
      }
      EXPECT_EQ(glyph.size(), 1u);
      EXPECT_FALSE(lead >= 0x80 && lead < 0xA0);
      if (renderer.LineDrawing(byte)) {
        EXPECT_EQ(encoding, OutputEncoding::kLatin1);
        EXPECT_TRUE(lead >= 0x5F && lead <= 0x7E);
      }
    }
  }
}

// Line glyphs in the DEC set: one switch for a run of them, one back for what follows;
// the hand-back leaves the ASCII set on.
TEST(TerminalRendererTest, Latin1LinesSwitchTheCharacterSetOncePerRun) {
  TerminalRenderer renderer(OutputEncoding::kLatin1, ColorDepth::kSixteen);
  ScreenState screen = Filled(' ', 0x07);
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  EXPECT_TRUE(out.starts_with("\x1b[0;40m\x1b(B\x1b[2J")) << Visible(out.substr(0, 30));
  ReplayTerminal terminal(80, 25, OutputEncoding::kLatin1, ColorDepth::kSixteen);
  terminal.Feed(out);

  for (int c = 1; c <= 5; ++c) screen.At(c, 1).ch = 196;
  screen.At(6, 1).ch = '[';
  screen.At(7, 1).ch = 130;  // é
  screen.At(8, 1).ch = 196;
  screen.cursorColumn = 9;
  screen.cursorRow = 1;
  out.clear();
  renderer.Render(screen, {80, 25}, out);
  EXPECT_EQ(Visible(out), Visible("\x1b(0qqqqq\x1b(B[\xE9\x1b(0q"));
  terminal.Feed(out);
  terminal.ExpectShows(screen, ReplayTerminal::Blanks::kAsSeen);
  EXPECT_TRUE(terminal.lineDrawing());

  out.clear();
  renderer.HandBack(out);
  terminal.Feed(out);
  EXPECT_FALSE(terminal.lineDrawing());
  EXPECT_EQ(Visible(out),
            Visible(std::string(HandBackBytes(OutputEncoding::kLatin1, CursorBlink::kBlinking)) +
                    "\x1b[J"));
}

TEST(TerminalRendererTest, SizesOtherThan80x25) {
  struct Case {
    int columns;
    int rows;
    int cursorColumn;
    int cursorRow;
    bool cursorShown;
  };
  const Case cases[] = {
      {60, 20, 10, 10, true},  {60, 20, 70, 10, false}, {60, 20, 10, 25, false},
      {132, 43, 80, 25, true}, {80, 24, 1, 25, false},  {1, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " cursor " << c.cursorColumn
                                    << "," << c.cursorRow);
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
    ScreenState screen;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column)
        screen.At(column, row) = Cell{static_cast<std::uint8_t>('A' + (row + column) % 26),
                                      static_cast<std::uint8_t>((row * 7 + column) & 0x7F)};
    }
    screen.cursorColumn = c.cursorColumn;
    screen.cursorRow = c.cursorRow;
    std::string out;
    renderer.Render(screen, {c.columns, c.rows}, out);
    ReplayTerminal terminal(c.columns, c.rows, OutputEncoding::kUtf8, ColorDepth::kSixteen);
    terminal.Feed(out);
    terminal.ExpectShows(screen);
    EXPECT_EQ(terminal.cursorVisible(), c.cursorShown);
    if (c.cursorShown) {
      EXPECT_EQ(terminal.column(), c.cursorColumn);
      EXPECT_EQ(terminal.row(), c.cursorRow);
    }
    out.clear();
    renderer.Render(screen, {c.columns, c.rows}, out);
    EXPECT_EQ(Visible(out), "");

    // The hand-back shows the cursor on a new line below everything shown: every cell holds
    // a letter, so on a terminal of 25 rows or fewer its last row, scrolled in.
    out.clear();
    renderer.HandBack(out);
    terminal.Feed(out);
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_TRUE(terminal.autowrap());
    EXPECT_EQ(terminal.cursorStyle(), 0);
    EXPECT_EQ(terminal.column(), 1);
    EXPECT_EQ(terminal.row(), std::min(kScreenRows + 1, c.rows));
  }
}

TEST(TerminalRendererTest, RepaintsEverythingAfterAResizeOrAnInvalidate) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
  const ScreenState screen = Filled('.', 0x07);
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  out.clear();
  renderer.Render(screen, {100, 30}, out);
  EXPECT_TRUE(out.starts_with(kClear)) << Visible(out.substr(0, 40));
  out.clear();
  renderer.Invalidate();
  renderer.Render(screen, {100, 30}, out);
  EXPECT_TRUE(out.starts_with(kClear)) << Visible(out.substr(0, 40));
}

TEST(TerminalRendererTest, HandBackRestoresTheTerminal) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
  ScreenState screen = Filled(' ', 0x07);
  for (int row = 1; row <= 3; ++row) {
    for (int c = 1; c <= 80; ++c) screen.At(c, row) = Cell{' ', 0x1F};
  }
  screen.cursorColumn = 1;
  screen.cursorRow = 4;
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  out.clear();
  renderer.HandBack(out);
  EXPECT_EQ(Visible(out), Visible("\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[J"));
  out.clear();
  renderer.Render(screen, {80, 25}, out);  // taken again (after a stop): from a cleared terminal
  EXPECT_TRUE(out.starts_with(kClear)) << Visible(out.substr(0, 40));
}

// Where the hand-back leaves the shell: at the model's cursor when nothing shows from there on
// (blank and black, which goes back to the terminal's own colours), else at the start of a new
// line below the last row that shows anything (a break inside a field), at the terminal's
// last row by scrolling. What was drawn stays.
TEST(TerminalRendererTest, HandBackLeavesTheShellOnACleanLine) {
  struct Case {
    const char* name;
    void (*draw)(ScreenState&);
    int columns;
    int rows;
    int column;  // where the cursor is left
    int row;
    bool scrolled = false;  // by one row, to make room for a new line
  };
  static constexpr auto selectRow = [](ScreenState& s) {
    for (int c = 1; c <= 9; ++c)
      s.At(c, 10) = Cell{static_cast<std::uint8_t>("Select : "[c - 1]), 0x0F};
  };
  const Case cases[] = {
      {"the exit screen, cursor below it",
       [](ScreenState& s) {
         for (int c = 1; c <= 80; ++c) s.At(c, 3) = Cell{196, 0x01};
         s.cursorColumn = 1;
         s.cursorRow = 4;
       },
       100, 30, 1, 4},
      {"blank after the cursor on its row",
       [](ScreenState& s) {
         s.At(1, 10) = Cell{'^', 0x0F};
         s.cursorColumn = 2;
         s.cursorRow = 10;
       },
       100, 30, 2, 10},
      {"a break at the menu: the line below it",
       [](ScreenState& s) {
         selectRow(s);
         s.At(10, 10) = Cell{'^', 0x0F};
         s.cursorColumn = 1;
         s.cursorRow = 11;
       },
       100, 30, 1, 11},
      {"a break in a field: the menu below the cursor",
       [](ScreenState& s) {
         selectRow(s);
         s.At(35, 5) = Cell{'^', 0x4F};
         s.cursorColumn = 1;
         s.cursorRow = 6;
       },
       100, 30, 1, 11},
      {"text after the cursor on its row",
       [](ScreenState& s) {
         s.At(40, 5) = Cell{'x', 0x07};
         s.cursorColumn = 35;
         s.cursorRow = 5;
       },
       100, 30, 1, 6},
      {"text far below the cursor",
       [](ScreenState& s) {
         s.At(40, 20) = Cell{'x', 0x07};
         s.cursorRow = 5;
       },
       100, 30, 1, 21},
      {"a blank bar on the last row of the screen",
       [](ScreenState& s) {
         s.At(80, 25) = Cell{' ', 0x17};
         s.cursorRow = 5;
       },
       100, 30, 1, 26},
      {"a blinking blank on black below the cursor: it shows nothing",
       [](ScreenState& s) {
         s.At(1, 6) = Cell{' ', 0x8F};
         s.At(80, 25) = Cell{' ', 0x8F};
         s.cursorRow = 5;
       },
       100, 30, 1, 5},
      {"a blinking blank on blue below the cursor",
       [](ScreenState& s) {
         s.At(1, 6) = Cell{' ', 0x97};
         s.cursorRow = 5;
       },
       100, 30, 1, 7},
      {"drawn down to the terminal's last row: scrolled",
       [](ScreenState& s) {
         s.At(1, 20) = Cell{'x', 0x07};
         s.cursorRow = 5;
       },
       80, 20, 1, 20, true},
      {"the cursor beyond a narrower terminal, nothing after it",
       [](ScreenState& s) {
         s.At(1, 10) = Cell{'x', 0x07};
         s.cursorColumn = 70;
         s.cursorRow = 10;
       },
       60, 20, 60, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
    ScreenState screen = Filled(' ', 0x07);
    c.draw(screen);
    std::string out;
    renderer.Render(screen, {c.columns, c.rows}, out);
    ReplayTerminal terminal(c.columns, c.rows, OutputEncoding::kUtf8, ColorDepth::kSixteen);
    terminal.Feed(out);
    out.clear();
    renderer.HandBack(out);
    EXPECT_TRUE(out.ends_with("\x1b[J")) << Visible(out);
    terminal.Feed(out);
    EXPECT_EQ(terminal.column(), c.column);
    EXPECT_EQ(terminal.row(), c.row);
    EXPECT_TRUE(terminal.cursorVisible());
    // Everything before the cursor as drawn (moved up by one where the hand-back scrolled);
    // from the cursor on, and beyond the screen, the terminal's own colours.
    std::string mismatch;
    for (int row = 1; row <= c.rows && mismatch.empty(); ++row) {
      for (int column = 1; column <= c.columns && mismatch.empty(); ++column) {
        const int modelRow = row + (c.scrolled ? 1 : 0);
        const bool inside = column <= kScreenColumns && modelRow <= kScreenRows;
        const bool erased = row > c.row || (row == c.row && column >= c.column) || !inside;
        const Cell cell = inside ? screen.At(column, modelRow) : Cell{' ', 0x00};
        const int bg = erased ? -1 : (cell.attr >> 4) & 7;
        const char32_t ch = erased ? U' ' : Cp437ToUnicode(cell.ch);
        const ReplayTerminal::Shown& shown = terminal.At(column, row);
        if (shown.bg != bg || shown.ch != ch)
          mismatch = "column " + std::to_string(column) + " row " + std::to_string(row) + ": bg " +
                     std::to_string(shown.bg) + ", wants " + std::to_string(bg);
      }
    }
    EXPECT_EQ(mismatch, "");
  }
}

// Where blinking cursors can vanish, both shapes are steady and the hand-back leaves a
// steady block.
TEST(TerminalRendererTest, SteadyCursorStyles) {
  struct Case {
    std::uint8_t first;
    std::uint8_t last;
    CursorBlink blink;
    const char* style;
  };
  const Case cases[] = {
      {1, 5, CursorBlink::kBlinking, "\x1b[1 q"},
      {4, 5, CursorBlink::kBlinking, "\x1b[3 q"},
      {1, 5, CursorBlink::kSteady, "\x1b[2 q"},
      {4, 5, CursorBlink::kSteady, "\x1b[4 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.first} << ".." << int{c.last} << " " << int(c.blink));
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen, c.blink);
    ScreenState screen = Filled(' ', 0x07);
    screen.cursorFirst = c.first;
    screen.cursorLast = c.last;
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    EXPECT_TRUE(out.ends_with(c.style)) << Visible(out.substr(out.size() - 10));
    out.clear();
    renderer.HandBack(out);
    EXPECT_TRUE(out.starts_with(HandBackBytes(OutputEncoding::kUtf8, c.blink))) << Visible(out);
  }
  EXPECT_EQ(HandBackBytes(OutputEncoding::kUtf8, CursorBlink::kSteady),
            "\x1b[0m\x1b[2 q\x1b[?7h\x1b[?25h");
  EXPECT_EQ(HandBackBytes(OutputEncoding::kLatin1, CursorBlink::kBlinking),
            "\x1b[0m\x1b(B\x1b[0 q\x1b[?7h\x1b[?25h");
}

constexpr TerminalEditing kAllEditing{
    .eraseInBackground = true, .eraseCharacters = true, .insertDelete = true, .saveCursor = true};
constexpr TerminalEditing kAllButSavedCursor{
    .eraseInBackground = true, .eraseCharacters = true, .insertDelete = true};  // SyncTERM
constexpr TerminalEditing kInsertDeleteOnly{.insertDelete = true};              // and nothing else

// Where the terminal erases in the current background, a full paint clears in the colour of
// most blank cells and erase sequences stand for the other runs of blanks; what the terminal
// shows is the model, cell for cell.
TEST(TerminalRendererTest, FullPaintClearsInTheBlankColourAndErasesRuns) {
  const std::string kCursorOn = "\x1b[?25h\x1b[3 q";  // the first frame's cursor
  struct Case {
    const char* name;
    TerminalSize size;
    void (*draw)(ScreenState&);
    std::string expected;
  };
  const Case cases[] = {
      {"a title bar ending in blanks: the rest of its row erased",
       {80, 25},
       [](ScreenState& s) {
         for (int c = 1; c <= 80; ++c) s.At(c, 1) = Cell{' ', 0x1F};
         s.At(2, 1).ch = 'T';
         s.cursorColumn = 10;
         s.cursorRow = 10;
       },
       "\x1b[0;37;40m\x1b[2J\x1b[?7l\x1b[H\x1b[97;44m T\x1b[K\x1b[10;10H" + kCursorOn},
      {"mostly blue: cleared in blue",
       {80, 25},
       [](ScreenState& s) {
         for (Cell& cell : s.cells) cell = Cell{' ', 0x17};
         s.At(1, 2) = Cell{'x', 0x17};
         s.cursorColumn = 2;
         s.cursorRow = 2;
       },
       "\x1b[0;37;44m\x1b[2J\x1b[?7l\x1b[2Hx" + kCursorOn},
      {"a long blue run inside a row: erased characters",
       {80, 25},
       [](ScreenState& s) {
         for (int c = 11; c <= 40; ++c) s.At(c, 3) = Cell{' ', 0x17};
         s.At(41, 3).ch = 'y';
         s.cursorColumn = 42;
         s.cursorRow = 3;
       },
       "\x1b[0;37;40m\x1b[2J\x1b[?7l\x1b[3;11H\x1b[44m\x1b[30X\x1b[30C\x1b[40my" + kCursorOn},
      {"a blank rest in blue from row 24: erased to the end of the screen",
       {80, 25},
       [](ScreenState& s) {
         for (int row = 24; row <= 25; ++row) {
           for (int c = 1; c <= 80; ++c) s.At(c, row) = Cell{' ', 0x17};
         }
         s.At(80, 23) = Cell{' ', 0x17};
         s.cursorColumn = 1;
         s.cursorRow = 1;
       },
       "\x1b[0;37;40m\x1b[2J\x1b[?7l\x1b[23;80H\x1b[44m\x1b[J\x1b[H" + kCursorOn},
      {"a larger terminal: cleared in black, nothing coloured beyond the screen",
       {100, 30},
       [](ScreenState& s) {
         for (Cell& cell : s.cells) cell = Cell{' ', 0x17};
         s.cursorColumn = 1;
         s.cursorRow = 1;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen, CursorBlink::kBlinking,
                              kAllEditing);
    ScreenState screen = Filled(' ', 0x07);
    c.draw(screen);
    std::string out;
    renderer.Render(screen, c.size, out);
    if (!c.expected.empty()) {
      EXPECT_EQ(Visible(out), Visible(c.expected));
    } else {
      EXPECT_TRUE(out.starts_with("\x1b[0;37;40m\x1b[2J")) << Visible(out.substr(0, 40));
      EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << "an erase beyond the screen";
      EXPECT_EQ(out.find("\x1b[J"), std::string::npos) << "an erase beyond the screen";
      EXPECT_LT(out.size(), 400u);
    }
    ReplayTerminal terminal(c.size.columns, c.size.rows, OutputEncoding::kUtf8,
                            ColorDepth::kSixteen);
    terminal.Feed(out);
    terminal.ExpectShowsWithCursor(screen);
  }
}

// An edit in the middle of a text shifts the rest: an insert or delete of characters does it in
// a handful of bytes. Where the text lies in a field of its own colour, the shift is held to
// the field by a delete at one end and an insert at the other. Field: columns 35-74 of row 5,
// blue; the text starts at column 35, the cursor on it.
TEST(TerminalRendererTest, ShiftsInARowAreInsertsAndDeletes) {
  struct Case {
    const char* name;
    std::uint8_t fieldAttr;  // the field's colours; the rest of the row is light grey on black
    std::string before;
    std::string after;
    int cursorAfter;
    std::string expected;  // empty: any bytes that do it in a handful
    TerminalEditing editing = kAllEditing;
  };
  const std::string text39 = "abcdefghijklmnopqrstuvwxyz0123456789ABC";
  const Case cases[] = {
      {"insert before 39 characters, text in the row's colour", 0x07, text39, "X" + text39, 36,
       "\x1b[@X"},
      {"delete before 39 characters, text in the row's colour", 0x07, "X" + text39, text39, 35,
       "\x1b[P"},
      {"insert before 39 characters in the blue field", 0x19, text39, "X" + text39, 36,
       "\0337\x1b[39C\x1b[P\0338\x1b[@X"},
      {"delete before 39 characters in the blue field", 0x19, "X" + text39, text39, 35,
       "\0337\x1b[P\x1b[39C\x1b[@\0338"},
      {"insert in the blue field, no saved cursor (SyncTERM)", 0x19, text39, "X" + text39, 36,
       "\x1b[39C\x1b[P\x1b[39D\x1b[@X", kAllButSavedCursor},
      {"insert in the middle, cursor elsewhere", 0x07, "abcdefghijklmnopqrst",
       "abcdefghij-klmnopqrst", 46, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen, CursorBlink::kBlinking,
                              c.editing);
    ScreenState screen = Filled(' ', 0x07);
    auto field = [&](const std::string& text) {
      for (int col = 35; col <= 74; ++col) screen.At(col, 5) = Cell{' ', c.fieldAttr};
      for (std::size_t i = 0; i < text.size(); ++i)
        screen.At(35 + static_cast<int>(i), 5).ch = static_cast<std::uint8_t>(text[i]);
    };
    field(c.before);
    screen.cursorColumn = 35;
    screen.cursorRow = 5;
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, ColorDepth::kSixteen);
    terminal.Feed(out);

    field(c.after);
    screen.cursorColumn = c.cursorAfter;
    out.clear();
    renderer.Render(screen, {80, 25}, out);
    if (!c.expected.empty()) {
      EXPECT_EQ(Visible(out), Visible(c.expected));
    }
    EXPECT_LE(out.size(), 17u) << Visible(out);
    terminal.Feed(out);
    EXPECT_GT(terminal.inserts() + terminal.deletes(), 0) << Visible(out);
    terminal.ExpectShows(screen, ReplayTerminal::Blanks::kAsSeen);
    EXPECT_EQ(terminal.column(), c.cursorAfter);
  }
}

// Until the start-up probe has answered, no byte 128-159 goes out, which an 8-bit terminal
// would take for a C1 control: box lines in the DEC line-drawing set, other glyphs as ASCII
// look-alikes. Once the encoding is settled, only those cells are drawn again.
TEST(TerminalRendererTest, ProvisionalGlyphsUntilTheEncodingIsKnown) {
  TerminalRenderer renderer(OutputEncoding::kUtf8, ColorDepth::kSixteen);
  renderer.SetProvisional(Provisional::kYes);
  EXPECT_EQ(renderer.HandBackEncoding(), OutputEncoding::kLatin1);  // leaves the DEC set too
  ScreenState screen = Filled(' ', 0x07);
  screen.At(1, 1).ch = 179;  // │, E2 94 82
  screen.At(2, 1).ch = 144;  // É, C3 89
  screen.At(3, 1).ch = 130;  // é, C3 A9: no byte of it is a C1 control
  screen.At(4, 1).ch = 'a';
  screen.cursorColumn = 5;
  screen.cursorRow = 1;
  std::string out;
  renderer.Render(screen, {80, 25}, out);
  for (char ch : out) {
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << Visible(out);
  }
  EXPECT_NE(out.find("\x1b(0x\x1b(BE\xC3\xA9"), std::string::npos) << Visible(out);
  ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, ColorDepth::kSixteen);
  terminal.Feed(out);
  EXPECT_EQ(terminal.At(1, 1).ch, U'│');

  renderer.SetProvisional(Provisional::kNo);
  EXPECT_EQ(renderer.HandBackEncoding(), OutputEncoding::kUtf8);
  out.clear();
  renderer.Render(screen, {80, 25}, out);
  EXPECT_EQ(Visible(out), Visible("\r\xE2\x94\x82\xC3\x89\xC3\xA9"
                                  "a"));
  terminal.Feed(out);
  terminal.ExpectShows(screen);
}

// A first guess of an 8-bit terminal may meet a terminal that decodes UTF-8: until the
// answer, no byte above 127 goes out (to UTF-8 it would be a broken character), and once the
// encoding is settled the cells are drawn in it.
TEST(TerminalRendererTest, ProvisionalEightBitGuessSendsOnlyAscii) {
  for (const OutputEncoding guess : {OutputEncoding::kLatin1, OutputEncoding::kCp437}) {
    SCOPED_TRACE(static_cast<int>(guess));
    TerminalRenderer renderer(guess, ColorDepth::kSixteen);
    renderer.SetProvisional(Provisional::kYes);
    ScreenState screen = Filled(' ', 0x07);
    screen.At(1, 1).ch = 179;  // │
    screen.At(2, 1).ch = 130;  // é: E9 in Latin-1, 82 in code page 437
    screen.At(3, 1).ch = 225;  // ß: DF in Latin-1, E1 in code page 437
    screen.cursorColumn = 4;
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    for (char ch : out) {
      EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << Visible(out);
    }
    ReplayTerminal terminal(80, 25, OutputEncoding::kUtf8, ColorDepth::kSixteen);
    terminal.Feed(out);
    renderer.SetProvisional(Provisional::kNo);
    renderer.SetEncoding(OutputEncoding::kUtf8);  // the answer: the terminal decodes UTF-8
    out.clear();
    renderer.Render(screen, {80, 25}, out);
    EXPECT_EQ(Visible(out), Visible("\r\xE2\x94\x82\xC3\xA9\xC3\x9F")) << "only the three cells";
    terminal.Feed(out);
    terminal.ExpectShows(screen);
  }
}

// A verdict on the encoding that comes late (the probe's answer after the first paint, or
// none at all and the terminal taken at its name), and any later change of encoding: only
// the cells whose bytes differ in the new encoding are drawn again, and the terminal shows
// the model in it.
TEST(TerminalRendererTest, AChangeOfEncodingDrawsOnlyTheCellsThatDiffer) {
  struct Case {
    const char* name;
    OutputEncoding from;
    Provisional provisional;
    OutputEncoding to;
    std::size_t atMost;  // bytes of the update
  };
  const Case cases[] = {
      {"UTF-8 guessed, code page 437 found", OutputEncoding::kUtf8, Provisional::kYes,
       OutputEncoding::kCp437, 40},
      {"UTF-8 guessed and found", OutputEncoding::kUtf8, Provisional::kYes, OutputEncoding::kUtf8,
       40},
      {"Latin-1 guessed, code page 437 found", OutputEncoding::kLatin1, Provisional::kYes,
       OutputEncoding::kCp437, 40},
      {"code page 437, then Latin-1", OutputEncoding::kCp437, Provisional::kNo,
       OutputEncoding::kLatin1, 40},
      {"Latin-1, then UTF-8", OutputEncoding::kLatin1, Provisional::kNo, OutputEncoding::kUtf8, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer(c.from, ColorDepth::kSixteen, CursorBlink::kBlinking, kAllEditing);
    renderer.SetProvisional(c.provisional);
    ScreenState screen = Filled(' ', 0x07);
    const std::string text = "Brindovar v1.10a";
    for (std::size_t i = 0; i < text.size(); ++i)
      screen.At(1 + static_cast<int>(i), 1) = Cell{static_cast<std::uint8_t>(text[i]), 0x1F};
    screen.At(19, 1) = Cell{179, 0x19};  // │
    screen.At(20, 1) = Cell{130, 0x1F};  // é
    screen.At(21, 1) = Cell{1, 0x1F};    // ☺
    for (int col = 1; col <= 60; ++col) screen.At(col, 3) = Cell{'x', 0x0E};
    screen.cursorColumn = 10;
    screen.cursorRow = 10;
    std::string out;
    renderer.Render(screen, {80, 25}, out);
    ReplayTerminal terminal(80, 25, c.from, ColorDepth::kSixteen);
    terminal.Feed(out);
    renderer.SetEncoding(c.to);
    renderer.SetProvisional(Provisional::kNo);
    terminal.SetEncoding(c.to);
    out.clear();
    renderer.Render(screen, {80, 25}, out);
    EXPECT_LE(out.size(), c.atMost) << Visible(out);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << Visible(out);
    EXPECT_EQ(out.find("Brindovar"), std::string::npos) << Visible(out);
    terminal.Feed(out);
    terminal.ExpectShowsWithCursor(screen);
  }
}

// Random edits of random screens, replayed: the terminal always shows the model. Some edits
// shift part of a row, as typing in a field does, some blank long runs.
TEST(TerminalRendererTest, ReplayedDiffsAlwaysShowTheModel) {
  struct Case {
    TerminalSize size;
    OutputEncoding encoding;
    ColorDepth depth;
    TerminalEditing editing;
  };
  const Case cases[] = {
      {{80, 25}, OutputEncoding::kUtf8, ColorDepth::kSixteen, {}},
      {{80, 25}, OutputEncoding::kCp437, ColorDepth::kEight, {}},
      {{60, 20}, OutputEncoding::kUtf8, ColorDepth::kEight, {}},
      {{132, 43}, OutputEncoding::kUtf8, ColorDepth::kSixteen, {}},
      {{79, 24}, OutputEncoding::kCp437, ColorDepth::kSixteen, {}},
      {{80, 25}, OutputEncoding::kLatin1, ColorDepth::k256, {}},
      {{100, 30}, OutputEncoding::kLatin1, ColorDepth::kRgb, {}},
      {{80, 25}, OutputEncoding::kUtf8, ColorDepth::kRgb, {}},
      {{80, 25}, OutputEncoding::kUtf8, ColorDepth::kSixteen, kAllEditing},
      {{80, 25}, OutputEncoding::kCp437, ColorDepth::kEight, kAllEditing},
      {{80, 25}, OutputEncoding::kLatin1, ColorDepth::k256, kAllEditing},
      {{60, 20}, OutputEncoding::kUtf8, ColorDepth::kRgb, kAllEditing},
      {{132, 43}, OutputEncoding::kUtf8, ColorDepth::kSixteen, kAllEditing},
      {{84, 26}, OutputEncoding::kLatin1, ColorDepth::kEight, kAllEditing},
      {{80, 25}, OutputEncoding::kUtf8, ColorDepth::kSixteen, kInsertDeleteOnly},
      {{70, 25}, OutputEncoding::kCp437, ColorDepth::k256, kInsertDeleteOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size.columns << "x" << c.size.rows << " encoding " << int(c.encoding)
                 << " depth " << int(c.depth) << " erase " << c.editing.eraseInBackground
                 << " insert " << c.editing.insertDelete);
    std::mt19937 random(20240611);
    TerminalRenderer renderer(c.encoding, c.depth, CursorBlink::kBlinking, c.editing);
    // Without back-colour erase the erased cells get the terminal's own colours: the
    // renderer must not rely on them (the first clear aside, which only shows beyond the screen).
    const bool ownColours = c.editing == kInsertDeleteOnly;
    ReplayTerminal terminal(c.size.columns, c.size.rows, c.encoding, c.depth, !ownColours);
    ScreenState screen;
    // Any code; a quarter blanks, so that blanks changing only their foreground come up often.
    auto code = [&] {
      if (random() % 4 == 0) return std::uint8_t{' '};
      return static_cast<std::uint8_t>(random() % 256);
    };
    const std::uint8_t palette[] = {0x07, 0x1F, 0x19, 0x0F, 0x8E, 0x70, 0x0C};
    auto attr = [&] { return palette[random() % std::size(palette)]; };
    for (int frame = 0; frame < 80; ++frame) {
      SCOPED_TRACE(testing::Message() << "frame " << frame);
      const int edits = frame % 10 == 0 ? 2000 : static_cast<int>(random() % 40);
      for (int e = 0; e < edits; ++e) {
        Cell& cell = screen.cells[random() % screen.cells.size()];
        cell.ch = code();
        cell.attr = attr();
      }
      // A span of one row moves by a few cells, new cells come in at one end.
      for (int shifts = static_cast<int>(random() % 3); shifts > 0; --shifts) {
        const int row = 1 + static_cast<int>(random() % kScreenRows);
        const int from = 1 + static_cast<int>(random() % 60);
        const int to = std::min(kScreenColumns, from + 4 + static_cast<int>(random() % 40));
        const int by = 1 + static_cast<int>(random() % 3);
        if (random() % 2 == 0) {
          for (int col = to; col >= from + by; --col)
            screen.At(col, row) = screen.At(col - by, row);
          for (int col = from; col < from + by; ++col) screen.At(col, row) = Cell{code(), attr()};
        } else {
          for (int col = from; col <= to - by; ++col)
            screen.At(col, row) = screen.At(col + by, row);
          for (int col = to - by + 1; col <= to; ++col) screen.At(col, row) = Cell{' ', attr()};
        }
      }
      // Now and then a long run of blanks, or a blank rest of the screen.
      if (random() % 4 == 0) {
        const int row = 1 + static_cast<int>(random() % kScreenRows);
        const int from = 1 + static_cast<int>(random() % kScreenColumns);
        const bool rest = random() % 2 == 0;
        const std::uint8_t blank = static_cast<std::uint8_t>(attr() & 0x7F);
        for (int r = row; r <= (rest ? kScreenRows : row); ++r) {
          for (int col = r == row ? from : 1; col <= kScreenColumns; ++col)
            screen.At(col, r) = Cell{' ', blank};
        }
      }
      // Now and then the cursor stays where it was.
      const int lastColumn = screen.cursorColumn;
      const int lastRow = screen.cursorRow;
      if (random() % 3 != 0) {
        screen.cursorColumn = 1 + static_cast<int>(random() % 80);
        screen.cursorRow = 1 + static_cast<int>(random() % 25);
      }
      const bool stayed =
          frame > 0 && screen.cursorColumn == lastColumn && screen.cursorRow == lastRow;
      const bool inside = screen.cursorColumn <= c.size.columns && screen.cursorRow <= c.size.rows;
      const int fgBefore = inside ? terminal.At(screen.cursorColumn, screen.cursorRow).fg : 0;
      std::string out;
      renderer.Render(screen, c.size, out);
      terminal.Feed(out);
      ASSERT_NO_FATAL_FAILURE(terminal.ExpectShows(
          screen, stayed ? ReplayTerminal::Blanks::kCursorStayed : ReplayTerminal::Blanks::kAsSeen))
          << Visible(out);
      if (inside) {
        ASSERT_EQ(terminal.column(), screen.cursorColumn);
        ASSERT_EQ(terminal.row(), screen.cursorRow);
        // The cell under the cursor has its own foreground, which the cursor may take; a blank
        // under a cursor that stayed may keep the one it had.
        const auto& under = terminal.At(screen.cursorColumn, screen.cursorRow);
        const int want = screen.At(screen.cursorColumn, screen.cursorRow).attr & 0x0F;
        if (!stayed || under.fg != fgBefore) {
          ASSERT_EQ(under.fg, want);
        }
      }
      out.clear();
      renderer.Render(screen, c.size, out);
      ASSERT_EQ(Visible(out), "");
    }
    if (c.editing.insertDelete) {
      EXPECT_GT(terminal.inserts() + terminal.deletes(), 0);
    }
  }
}

}  // namespace
}  // namespace brind
