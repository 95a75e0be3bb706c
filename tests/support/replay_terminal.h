// A terminal for replaying what the diff renderer sends, strict about every byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "config/cp437.h"
#include "console/screen.h"
#include "terminal/terminal_renderer.h"

namespace brind::test {

// The VGA colours, and the entries 16-255 of the 256-colour palette.
struct Rgb {
  int r, g, b;
};
inline constexpr Rgb kVga[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                 {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                 {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                 {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
inline Rgb PaletteEntry(int index) {
  const int levels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) return {8 + 10 * (index - 232), 8 + 10 * (index - 232), 8 + 10 * (index - 232)};
  return {levels[(index - 16) / 36], levels[(index - 16) / 6 % 6], levels[(index - 16) % 6]};
}
// The PC colour a colour stands for: the VGA colour within a few steps of it, or -2.
inline int VgaColour(Rgb c) {
  for (int pc = 0; pc < 16; ++pc) {
    if (std::abs(kVga[pc].r - c.r) <= 10 && std::abs(kVga[pc].g - c.g) <= 10 &&
        std::abs(kVga[pc].b - c.b) <= 10)
      return pc;
  }
  return -2;
}

// The glyphs of the DEC line-drawing set that the renderer may use; other characters of
// the set stand for U+FFFD, so that a letter sent while the set is on shows as wrong.
inline char32_t DecGlyph(char ch) {
  switch (ch) {
    case '`':
      return U'◆';
    case 'a':
      return U'▒';
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'y':
      return U'≤';
    case 'z':
      return U'≥';
    case '{':
      return U'π';
    case '~':
      return U'·';
    default:
      return ch >= 0x5F && ch <= 0x7E ? U'\uFFFD' : static_cast<char32_t>(ch);
  }
}

// A terminal that understands exactly what the renderer may send: cursor moves, the saved
// cursor, SGR colours in 8, 16, 256 and 24-bit form, erase display, line and characters, insert and
// delete characters (erased cells in the current background, or in the terminal's own),
// autowrap, cursor visibility and style, the G0 character sets ASCII and DEC line drawing.
// Bytes are UTF-8, code page 437 or Latin-1 as the encoding says. Anything else (a stray
// control code, a C1 byte, another sequence) fails the test.
class ReplayTerminal {
 public:
  struct Shown {
    char32_t ch = ' ';
    int fg = -1;  // PC colour number; -1 for the terminal's default
    int bg = -1;
    bool blink = false;
  };

  // `backgroundErase` false: erased and inserted cells take the terminal's own colours.
  ReplayTerminal(int columns, int rows, OutputEncoding encoding, ColorDepth depth,
                 bool backgroundErase = true)
      : columns_(columns),
        rows_(rows),
        encoding_(encoding),
        depth_(depth),
        backgroundErase_(backgroundErase),
        glyphs_(encoding, depth),
        cells_(static_cast<std::size_t>(columns * rows)) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = Sequence(bytes, i);
      } else if (byte == '\r') {
        column_ = 1;
      } else if (byte == '\n') {
        if (row_ < rows_) {
          ++row_;
          continue;
        }
        // Only the hand-back, which turns autowrap on again, may scroll; drawing never does.
        ASSERT_TRUE(autowrap_) << "a line feed at the bottom scrolls while the screen is drawn";
        std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
        for (int c = 1; c <= columns_; ++c) CellAt(c) = Erased();
      } else if (byte == '\b') {
        if (column_ > 1) --column_;
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "control byte " << int{byte} << " on the wire";
      } else if (byte >= 0x80 && byte < 0xA0 && encoding_ != OutputEncoding::kUtf8) {
        ADD_FAILURE() << "C1 control " << int{byte} << " on the wire of an 8-bit terminal";
      } else {
        i = Character(bytes, i);
      }
    }
  }

  const Shown& At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool autowrap() const { return autowrap_; }
  int cursorStyle() const { return cursorStyle_; }
  bool lineDrawing() const { return lineDrawing_; }
  // The terminal's encoding changes (its user set it so): what it shows stays.
  void SetEncoding(OutputEncoding encoding) {
    encoding_ = encoding;
    glyphs_ = TerminalRenderer(encoding, depth_);
  }
  int inserts() const { return inserts_; }  // ICH sequences taken
  int deletes() const { return deletes_; }  // DCH sequences taken

  // How blank cells are compared: exactly, or as they look (background and blink;
  // the foreground counts only under the cursor, and not even there when the cursor stayed
  // where it was: a blank that only changed its unseen colour is not drawn again).
  enum class Blanks { kExact, kAsSeen, kCursorStayed };

  // The model as it looks, with the cursor where the model has it.
  void ExpectShowsWithCursor(const ScreenState& screen, Blanks blanks = Blanks::kAsSeen) const {
    ExpectShows(screen, blanks);
    EXPECT_EQ(column(), screen.cursorColumn);
    EXPECT_EQ(row(), screen.cursorRow);
  }

  // Every cell of the model that fits, as the PC would show it; blank black beyond.
  void ExpectShows(const ScreenState& screen, Blanks blanks = Blanks::kExact) const {
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const Shown& got = At(column, row);
        Shown want{U' ', -1, 0, false};
        const bool inside = column <= kScreenColumns && row <= kScreenRows;
        if (inside) {
          const Cell& cell = screen.At(column, row);
          want = Shown{Expected(cell.ch), cell.attr & 0x0F, (cell.attr >> 4) & 0x07,
                       (cell.attr & kBlinkBit) != 0};
        }
        const bool underCursor = column == screen.cursorColumn && row == screen.cursorRow &&
                                 blanks != Blanks::kCursorStayed;
        const bool fgSeen = inside && (blanks == Blanks::kExact || underCursor || want.ch != U' ');
        if (got.ch == want.ch && (!fgSeen || got.fg == want.fg) && got.bg == want.bg &&
            got.blink == want.blink)
          continue;
        FAIL() << "column " << column << " row " << row << ": shows U+" << std::hex
               << static_cast<std::uint32_t>(got.ch) << " fg " << std::dec << got.fg << " bg "
               << got.bg << " blink " << got.blink << ", wants U+" << std::hex
               << static_cast<std::uint32_t>(want.ch) << " fg " << std::dec << want.fg << " bg "
               << want.bg << " blink " << want.blink;
      }
    }
  }

 private:
  // What a code shows: its glyph in UTF-8; on 8-bit terminals the look-alike the renderer
  // chose, as this terminal shows it (which look-alike is checked separately).
  char32_t Expected(std::uint8_t code) const {
    if (code == 0 || code == 255) return U' ';
    if (encoding_ == OutputEncoding::kUtf8) return Cp437ToUnicode(code);
    const char byte = glyphs_.Glyph(code)[0];
    if (glyphs_.LineDrawing(code)) return DecGlyph(byte);
    return static_cast<unsigned char>(byte);
  }

  std::size_t Character(std::string_view bytes, std::size_t i) {
    char32_t ch = static_cast<unsigned char>(bytes[i]);
    const bool ascii = ch < 0x80;
    if (lineDrawing_ && ascii) ch = DecGlyph(static_cast<char>(ch));
    if (encoding_ == OutputEncoding::kUtf8 && !ascii) {
      int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : 1;
      ch &= more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F;
      while (more-- > 0) {
        ++i;
        EXPECT_LT(i, bytes.size()) << "UTF-8 cut short";
        if (i >= bytes.size()) return i;
        ch = (ch << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
      }
    }
    Shown& cell = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)];
    cell = Shown{ch, fg_, bg_, blink_};
    if (depth_ == ColorDepth::kEight && bold_ && cell.fg >= 0) cell.fg |= 8;
    if (column_ < columns_) ++column_;  // autowrap off: the last column is overwritten
    EXPECT_FALSE(autowrap_) << "a cell drawn with autowrap on";
    return i;
  }

  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    EXPECT_LT(i + 1, bytes.size());
    if (bytes[i + 1] == '7') {  // DECSC: the cursor, the pen and the character set
      saved_ = Saved{column_, row_, fg_, bg_, blink_, bold_, lineDrawing_};
      return i + 1;
    }
    if (bytes[i + 1] == '8') {  // DECRC
      EXPECT_TRUE(saved_.has_value()) << "a restore without a save";
      if (saved_) {
        column_ = saved_->column;
        row_ = saved_->row;
        fg_ = saved_->fg;
        bg_ = saved_->bg;
        blink_ = saved_->blink;
        bold_ = saved_->bold;
        lineDrawing_ = saved_->lineDrawing;
      }
      return i + 1;
    }
    if (i + 2 < bytes.size() && bytes[i + 1] == '(') {
      EXPECT_NE(encoding_, OutputEncoding::kCp437) << "a character set switch in code page 437";
      EXPECT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << "G0 set " << bytes[i + 2];
      lineDrawing_ = bytes[i + 2] == '0';
      return i + 2;
    }
    EXPECT_EQ(bytes[i + 1], '[') << "only CSI sequences are sent";
    std::size_t j = i + 2;
    bool privateMode = false;
    if (j < bytes.size() && bytes[j] == '?') {
      privateMode = true;
      ++j;
    }
    std::vector<int> params;
    int value = -1;
    for (; j < bytes.size(); ++j) {
      const char c = bytes[j];
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(value);
        value = -1;
      } else {
        break;
      }
    }
    params.push_back(value);
    EXPECT_LT(j, bytes.size()) << "sequence cut short";
    if (j >= bytes.size()) return j;
    auto param = [&params](std::size_t n, int fallback) {
      return n < params.size() && params[n] >= 0 ? params[n] : fallback;
    };
    char final = bytes[j];
    if (final == ' ') {
      ++j;
      EXPECT_EQ(bytes[j], 'q');
      cursorStyle_ = param(0, 0);
      return j;
    }
    if (privateMode) {
      EXPECT_TRUE(final == 'h' || final == 'l');
      const bool on = final == 'h';
      if (param(0, 0) == 7)
        autowrap_ = on;
      else if (param(0, 0) == 25)
        cursorVisible_ = on;
      else
        ADD_FAILURE() << "mode " << param(0, 0);
      return j;
    }
    switch (final) {
      case 'H':
        row_ = param(0, 1);
        column_ = param(1, 1);
        EXPECT_TRUE(row_ <= rows_ && column_ <= columns_) << "move beyond the terminal";
        break;
      case 'A':
        row_ -= param(0, 1);
        break;
      case 'B':
        row_ += param(0, 1);
        break;
      case 'C':
        column_ += param(0, 1);
        break;
      case 'D':
        column_ -= param(0, 1);
        break;
      case 'J': {
        // All, or from the cursor to the end.
        EXPECT_TRUE(param(0, 0) == 2 || param(0, 0) == 0);
        const std::size_t from =
            param(0, 0) == 2 ? 0 : static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1);
        for (std::size_t n = from; n < cells_.size(); ++n) cells_[n] = Erased();
        break;
      }
      case 'K':
        EXPECT_EQ(param(0, 0), 0) << "only the rest of the line is erased";
        for (int c = column_; c <= columns_; ++c) CellAt(c) = Erased();
        break;
      case 'X':
        for (int c = column_; c < column_ + param(0, 1) && c <= columns_; ++c) CellAt(c) = Erased();
        break;
      case '@': {
        const int n = std::min(param(0, 1), columns_ - column_ + 1);
        for (int c = columns_; c >= column_ + n; --c) CellAt(c) = CellAt(c - n);
        for (int c = column_; c < column_ + n; ++c) CellAt(c) = Erased();
        ++inserts_;
        break;
      }
      case 'P': {
        const int n = std::min(param(0, 1), columns_ - column_ + 1);
        for (int c = column_; c <= columns_ - n; ++c) CellAt(c) = CellAt(c + n);
        for (int c = columns_ - n + 1; c <= columns_; ++c) CellAt(c) = Erased();
        ++deletes_;
        break;
      }
      case 'm':
        for (std::size_t n = 0; n < params.size(); ++n) {
          const int p = param(n, 0);
          if (p != 38 && p != 48) {
            Rendition(p);
            continue;
          }
          int& colour = p == 38 ? fg_ : bg_;
          if (param(n + 1, -1) == 5) {
            EXPECT_EQ(depth_, ColorDepth::k256);
            const int index = param(n + 2, -1);
            EXPECT_GE(index, 16) << "an entry of the terminal's own palette";
            colour = VgaColour(PaletteEntry(index));
            n += 2;
          } else {
            EXPECT_EQ(depth_, ColorDepth::kRgb);
            colour = VgaColour({param(n + 2, -1), param(n + 3, -1), param(n + 4, -1)});
            n += 4;
          }
          EXPECT_NE(colour, -2) << "not a VGA colour";
        }
        break;
      default:
        ADD_FAILURE() << "unexpected sequence final " << final;
    }
    EXPECT_TRUE(row_ >= 1 && row_ <= rows_ && column_ >= 1 && column_ <= columns_)
        << "cursor left the terminal";
    return j;
  }

  Shown Erased() const {
    return backgroundErase_ ? Shown{U' ', fg_, bg_, false} : Shown{U' ', -1, -1, false};
  }
  Shown& CellAt(int column) {
    return cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column - 1)];
  }

  void Rendition(int n) {
    auto pc = [](int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); };
    if (n == 0) {
      fg_ = bg_ = -1;
      blink_ = bold_ = false;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 22) {
      bold_ = false;
    } else if (n == 5) {
      blink_ = true;
    } else if (n == 25) {
      blink_ = false;
    } else if (n >= 30 && n <= 37 && depth_ <= ColorDepth::kSixteen) {
      fg_ = pc(n - 30);
    } else if (n >= 90 && n <= 97 && depth_ == ColorDepth::kSixteen) {
      fg_ = pc(n - 90) | 8;
    } else if (n >= 40 && n <= 47 && depth_ <= ColorDepth::kSixteen) {
      bg_ = pc(n - 40);
    } else {
      ADD_FAILURE() << "SGR " << n;
    }
  }

  int columns_;
  int rows_;
  OutputEncoding encoding_;
  ColorDepth depth_;
  bool backgroundErase_;
  TerminalRenderer glyphs_;  // only for the look-alikes of 8-bit terminals
  std::vector<Shown> cells_;
  int column_ = 1;
  int row_ = 1;
  int fg_ = -1;
  int bg_ = -1;
  bool blink_ = false;
  bool bold_ = false;
  bool autowrap_ = true;
  bool cursorVisible_ = true;
  int cursorStyle_ = 0;
  bool lineDrawing_ = false;
  struct Saved {
    int column, row, fg, bg;
    bool blink, bold, lineDrawing;
  };
  std::optional<Saved> saved_;
  int inserts_ = 0;
  int deletes_ = 0;
};

}  // namespace brind::test
