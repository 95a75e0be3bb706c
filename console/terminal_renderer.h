// Brings a terminal up to date with the 80x25 model: only the cells that changed, with the fewest
// cursor moves and colour changes. Pure: model and terminal size in, escape bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen.h"

namespace brind {

enum class OutputEncoding : std::uint8_t {
  kUtf8,   // every code as the UTF-8 of its glyph
  kCp437,  // the code page 437 bytes themselves (controls replaced by printable look-alikes)
};

enum class ColorDepth : std::uint8_t {
  kSixteen,  // bright foregrounds as SGR 90-97
  kEight,    // bright foregrounds as bold with SGR 30-37
};

// The colour depth a terminal of this TERM name understands: the Linux and BSD
// consoles, the VT100/VT220 and ANSI families know only eight colours.
ColorDepth ColorDepthForTerm(std::string_view term);

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  bool operator==(const TerminalSize&) const = default;
};

class TerminalRenderer {
 public:
  TerminalRenderer(OutputEncoding encoding, ColorDepth depth);

  OutputEncoding Encoding() const { return encoding_; }
  // Changes the output encoding; the next Render repaints everything.
  void SetEncoding(OutputEncoding encoding);
  // Forgets what the terminal shows (it was resumed, a write failed): the next
  // Render clears the terminal and draws every cell.
  void Invalidate() { valid_ = false; }

  // Appends to `out` what brings a terminal of `size` from what it last showed to
  // `screen`: the 80x25 screen at the top left, only what fits. The first call
  // (and the first after Invalidate or a size change) clears the terminal, turns
  // autowrap off and draws every cell. An unchanged screen appends nothing; nor
  // does a blank cell whose only change is its foreground, which cannot be seen
  // (unless the cursor is on it).
  void Render(const ScreenState& screen, TerminalSize size, std::string& out);
  // Appends what hands the terminal back: colours reset, default cursor shape,
  // autowrap on, cursor visible (left where the model's cursor is, or as near as fits).
  void Finish(std::string& out);

  // The bytes a code goes out as; never a control code.
  std::string_view Glyph(std::uint8_t code) const {
    return {glyphs_[code].bytes.data(), glyphs_[code].length};
  }

 private:
  // The graphic rendition the terminal is set to; fg and bg -1 for its defaults.
  struct Pen {
    int fg = -1;
    int bg = -1;
    bool blink = false;
    bool bold = false;
    bool operator==(const Pen&) const = default;
  };
  struct Glyph4 {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
  };

  void BuildGlyphs();
  Pen PenFor(std::uint8_t attr) const;
  void SetPen(const Pen& pen, std::string& out);
  // Moves the terminal cursor to (column, row) the cheapest way.
  void MoveCursor(int column, int row, std::string& out);
  // Bytes of moving along row `row` from column `from` to `to` without leaving it;
  // `emit` appends them when set.
  int HorizontalMove(int from, int to, int row, std::string* emit);
  // Bytes of writing the cells from..to-1 of row `row` again, which leaves the cursor at
  // `to`; a very large number when that would need another pen.
  int RewriteCost(int from, int to, int row) const;

  Cell& Shown(int column, int row) {
    return shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  const Cell& Shown(int column, int row) const {
    return shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }

  OutputEncoding encoding_;
  ColorDepth depth_;
  std::array<Glyph4, 256> glyphs_{};

  // What the terminal shows, as far as it is known.
  bool valid_ = false;  // false: unknown, the next Render starts from a cleared terminal
  TerminalSize size_{};
  std::array<Cell, kScreenColumns * kScreenRows> shown_{};
  int cursorColumn_ = 0;  // the terminal's cursor, 1-based; 0 when unknown
  int cursorRow_ = 0;
  bool penKnown_ = false;
  Pen pen_{};
  int cursorStyle_ = -1;    // DECSCUSR number last set; -1 unknown
  int cursorVisible_ = -1;  // 1 shown, 0 hidden, -1 unknown
  int finalColumn_ = 1;     // where the cursor goes at the end: the model's, as near as fits
  int finalRow_ = 1;
};

}  // namespace brind
