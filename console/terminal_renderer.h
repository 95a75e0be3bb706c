// Brings a terminal up to date with the 80x25 model: only the cells that changed, with the fewest
// cursor moves and colour changes, in the terminal's character set and colours. Pure: model and
// terminal size in, escape bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen.h"
#include "terminal_profile.h"

namespace brind {

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  bool operator==(const TerminalSize&) const = default;
};

// What hands a terminal back: colours reset, the ASCII set again (Latin-1, which draws lines
// in the DEC set), the default cursor style (a steady block where blinking cursors can vanish),
// autowrap on, cursor visible. Constant bytes, so that a signal handler may send them.
std::string_view HandBackBytes(OutputEncoding encoding, CursorBlink cursor);

class TerminalRenderer {
 public:
  TerminalRenderer(OutputEncoding encoding, ColorDepth depth,
                   CursorBlink cursor = CursorBlink::kBlinking);

  OutputEncoding Encoding() const { return encoding_; }
  // Changes the output encoding; the next Render repaints everything.
  void SetEncoding(OutputEncoding encoding);
  // Forgets what the terminal shows (it was resumed, a write failed): the next
  // Render clears the terminal and draws every cell.
  void Invalidate() { valid_ = false; }

  // Appends to `out` what brings a terminal of `size` from what it last showed to
  // `screen`: the 80x25 screen at the top left, only what fits. The first call
  // (and the first after Invalidate or a size change) clears the terminal in black,
  // so that a larger one shows black beyond the screen, turns autowrap off and draws
  // every cell. An unchanged screen appends nothing; nor does a blank cell whose only
  // change is its foreground, which cannot be seen (unless the cursor is on it).
  void Render(const ScreenState& screen, TerminalSize size, std::string& out);
  // Appends what hands the terminal back (HandBackBytes), the cursor left where the
  // model's cursor is, or as near as fits. When everything from there on is blank and
  // black, it is erased in the terminal's own colours.
  void Finish(std::string& out);

  // The bytes a code goes out as, in the DEC line-drawing set where LineDrawing says so;
  // never a control code, never a byte 128-159 outside UTF-8.
  std::string_view Glyph(std::uint8_t code) const {
    return {glyphs_[code].bytes.data(), glyphs_[code].length};
  }
  bool LineDrawing(std::uint8_t code) const { return glyphs_[code].lineDrawing; }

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
    bool lineDrawing = false;  // a character of the DEC line-drawing set
  };
  struct SgrParams;

  void BuildGlyphs();
  Pen PenFor(std::uint8_t attr) const;
  void AddColor(SgrParams& params, int color, bool background) const;
  void SetPen(const Pen& pen, std::string& out);
  // Appends a code's glyph, switching between the ASCII and the line-drawing set as it needs.
  void PutGlyph(std::uint8_t code, std::string& out);
  // Moves the terminal cursor to (column, row) the cheapest way.
  void MoveCursor(int column, int row, std::string& out);
  // Bytes of moving along row `row` from column `from` to `to` without leaving it;
  // `emit` appends them when set.
  int HorizontalMove(int from, int to, int row, std::string* emit);
  // Whether every cell from the final cursor position to the end is a black blank.
  bool RestIsBlank() const;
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
  CursorBlink cursor_;
  std::array<Glyph4, 256> glyphs_{};

  // What the terminal shows, as far as it is known.
  bool valid_ = false;  // false: unknown, the next Render starts from a cleared terminal
  TerminalSize size_{};
  std::array<Cell, kScreenColumns * kScreenRows> shown_{};
  int cursorColumn_ = 0;  // the terminal's cursor, 1-based; 0 when unknown
  int cursorRow_ = 0;
  bool penKnown_ = false;
  Pen pen_{};
  bool lineDrawing_ = false;  // the terminal draws ASCII with the DEC line-drawing set
  int cursorStyle_ = -1;      // DECSCUSR number last set; -1 unknown
  int cursorVisible_ = -1;    // 1 shown, 0 hidden, -1 unknown
  int finalColumn_ = 1;       // where the cursor goes at the end: the model's, as near as fits
  int finalRow_ = 1;
};

}  // namespace brind
