// The 80x25 cell model that every console backend shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brind {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// The attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr std::uint8_t kBlinkBit = 0x80;

struct Cell {
  std::uint8_t ch = ' ';     // code page 437 character
  std::uint8_t attr = 0x07;  // attribute byte

  bool operator==(const Cell&) const = default;
};

// Everything a backend needs to show: the cells, the cursor and its shape.
struct ScreenState {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursorColumn = 1;          // 1 to 80
  int cursorRow = 1;             // 1 to 25
  std::uint8_t cursorFirst = 6;  // scan lines of the cursor, 0 at the top of the cell
  std::uint8_t cursorLast = 7;

  Cell& At(int column, int row) {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  const Cell& At(int column, int row) const {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  // The characters of one row (1 to 25), every column.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column)
      text += static_cast<char>(At(column, row).ch);
    return text;
  }
  bool operator==(const ScreenState&) const = default;
};

}  // namespace brind
