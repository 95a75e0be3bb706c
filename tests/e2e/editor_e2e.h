// Shared pieces of cfgedit's end-to-end tests: the default record, starting the editor,
// and rows of the screen written as text at columns with their colours.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"
#include "version/version.h"

namespace brind::e2e {

using test::Bytes;

// BRIND.CFG as cfgedit creates it, byte for byte.
inline const Bytes kDefaultRecord = {
    0x0C, 0x4E, 0x6F, 0x4E, 0x61, 0x6D, 0x65, 0x20, 0x53, 0x79, 0x73, 0x4F, 0x70, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x0A, 0x4E, 0x6F, 0x4E, 0x61, 0x6D, 0x65, 0x20, 0x42, 0x42, 0x53, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0F, 0x00, 0x0B, 0x00, 0x09, 0x00, 0x01, 0x00, 0x0A,
    0x4E, 0x6F, 0x74, 0x44, 0x65, 0x66, 0x69, 0x6E, 0x65, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Record offsets the tests patch.
using test::kBbsName;
using test::kColorBar;
using test::kColorHighlight;
using test::kColorPrompt;
using test::kColorText;
using test::kFormatPhoneNumber;
using test::kProtocolCommand;
using test::kProtocolName;
using test::kSysOpName;

using test::PutString;
using test::PutWord;

inline SessionOptions EditorIn(const TempDir& dir, std::vector<std::string> env = {}) {
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = dir.path();
  options.env = std::move(env);
  return options;
}

// Start-up under the sanitizers takes a while; every other wait is for one redraw.
inline constexpr std::chrono::milliseconds kStartTimeout = 15s;

// The main screen is up and waits at "Select : " with the cursor after it.
inline bool AtSelect(const PtySession& s) {
  return s.RowText(10).starts_with("Select : ") && s.CursorRow() == 10 && s.CursorColumn() == 10;
}

// The screen first goes out before the terminal has answered the start-up probe, with
// look-alikes for what may not be safe on it, and is drawn again once the answer is in:
// the wait ends when the screen has settled.
inline bool WaitForSelect(PtySession& s, std::chrono::milliseconds timeout = kStartTimeout) {
  if (!s.WaitFor([&] { return AtSelect(s); }, timeout)) return false;
  s.WaitQuiet();
  return AtSelect(s);
}

inline std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The cells of a UTF-8 text, one character each.
inline std::vector<std::string> Cells(std::string_view utf8) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.emplace_back(utf8.substr(i, n));
    i += n;
  }
  return cells;
}

// Text written from a column in one colour pair (PC colour numbers).
struct Piece {
  int column;
  std::string text;
  int fg;
  int bg = 0;
};

inline char Digit(int colour) {
  if (colour == -1) return '.';
  if (colour < 0 || colour > 15) return '?';
  return "0123456789abcdef"[colour];
}

// Compares one row of the screen with pieces of text placed on an otherwise blank row:
// every cell's character and background, and the foreground of every cell that is not blank
// (a blank shows no foreground). Cells outside the pieces are blank on `blankBg`.
inline void ExpectRow(const PtySession& s, int row, const std::vector<Piece>& pieces,
                      int blankBg = 0, int columns = 80) {
  std::vector<std::string> text(static_cast<std::size_t>(columns), " ");
  std::string fg(static_cast<std::size_t>(columns), ' ');
  std::string bg(static_cast<std::size_t>(columns), Digit(blankBg));
  for (const Piece& p : pieces) {
    std::size_t c = static_cast<std::size_t>(p.column - 1);
    for (const std::string& cell : Cells(p.text)) {
      if (c >= text.size()) break;
      text[c] = cell;
      fg[c] = cell == " " ? ' ' : Digit(p.fg);
      bg[c] = Digit(p.bg);
      ++c;
    }
  }
  std::string expectedText;
  for (const std::string& cell : text) expectedText += cell;
  std::string shownFg;
  const std::string allFg = s.ForegroundRow(row);
  for (int c = 1; c <= columns; ++c) {
    shownFg += s.Cell(row, c).text == " " ? ' ' : allFg[static_cast<std::size_t>(c - 1)];
  }
  SCOPED_TRACE("row " + std::to_string(row));
  EXPECT_EQ(s.RowText(row), expectedText);
  EXPECT_EQ(shownFg, fg);
  EXPECT_EQ(s.BackgroundRow(row), bg);
}

inline void ExpectBlankRows(const PtySession& s, int first, int last, int bg = 0) {
  for (int row = first; row <= last; ++row) ExpectRow(s, row, {}, bg);
}

// The main screen of the default record, rows 1 to 25.
inline void ExpectDefaultMainScreen(const PtySession& s) {
  ExpectRow(s, 1,
            {{1, " Brindovar v" + std::string(kVersion) + " ", 15, 1},
             {19, "\u2502", 9, 1},
             {20, " By Oskvarn Dulmetre of Pendlewick Productions" + std::string(15, ' '), 15, 1}});
  ExpectBlankRows(s, 2, 3);
  const char* const labels[] = {"SysOp Name", "BBS Name", "Format Phone Number", "Brindovar Colors",
                                "External Protocol"};
  for (int i = 0; i < 5; ++i) {
    std::vector<Piece> pieces = {{1, "  [", 1},
                                 {4, std::string(1, static_cast<char>('A' + i)), 9},
                                 {5, "]  ", 1},
                                 {8, labels[i], 15}};
    switch (i) {
      case 0:
        pieces.push_back({35, "NoName SysOp", 15});
        break;
      case 1:
        pieces.push_back({35, "NoName BBS", 15});
        break;
      case 2:
        pieces.push_back({35, "Yes     (xxx) yyy-zzzz", 15});
        break;
      case 3:
        pieces.push_back({34, " Highlight : 15 Text : 11 Prompt : 9  Bar : 1 ", 15});
        break;
      default:
        pieces.push_back({35, "NotDefined", 15});
        break;
    }
    ExpectRow(s, 4 + i, pieces);
  }
  ExpectBlankRows(s, 9, 9);
  ExpectRow(s, 10, {{1, "Select : ", 15}});
  ExpectBlankRows(s, 11, 25);
}

// The terminal modes the program left behind equal those it found.
inline void ExpectModesRestored(const PtySession& s) {
  const termios& before = s.StartModes();
  const termios after = s.Modes();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

}  // namespace brind::e2e
