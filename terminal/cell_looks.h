// How a cell of the model looks on a terminal: which cells are blank, which an erase sequence
// can stand for, and when a terminal need not draw a cell again.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace brind {

// Codes that show as an empty cell, whose foreground colour cannot be seen.
inline bool IsBlank(std::uint8_t code) {
  return code == ' ' || code == 0 || code == 255;
}

// A blank that an erase sequence can stand for: erased cells do not blink.
inline bool Erasable(const Cell& cell) {
  return IsBlank(cell.ch) && (cell.attr & kBlinkBit) == 0;
}

inline int Background(const Cell& cell) {
  return (cell.attr >> 4) & 0x07;
}

// Whether the cell is where the terminal's cursor is: that cell shows its foreground even
// when blank, as the cursor may take the colour.
enum class UnderCursor : std::uint8_t { kNo, kYes };
inline UnderCursor CursorOn(const ScreenState& screen, int column, int row) {
  return column == screen.cursorColumn && row == screen.cursorRow ? UnderCursor::kYes
                                                                  : UnderCursor::kNo;
}

// Whether the terminal needs the cell drawn again: a blank that differs only in its
// foreground looks the same, except under the cursor.
inline bool LooksTheSame(const Cell& shown, const Cell& wanted, UnderCursor cursor) {
  if (shown == wanted) return true;
  if (cursor == UnderCursor::kYes || !IsBlank(shown.ch) || !IsBlank(wanted.ch)) return false;
  return (shown.attr & 0xF0) == (wanted.attr & 0xF0);  // background and blink
}

}  // namespace brind
