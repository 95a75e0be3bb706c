// The diff renderer: compares the model with what the terminal shows, writes only the
// difference, and hands the terminal back at the end.
#include "terminal/terminal_renderer.h"

#include <algorithm>

#include "terminal/cell_looks.h"
#include "terminal/escape_sequences.h"

namespace brind {
namespace {

// The DECSCUSR style of a cursor on scan lines first..last: a tall cursor that
// starts near the top of the cell is a block, every other an underline. Both blink,
// as the PC's hardware cursor does, unless the terminal needs steady ones.
int CursorStyle(int first, int last, CursorBlink blink) {
  const bool block = first <= 2 && last - first >= 2;
  const int blinking = block ? 1 : 3;
  return blink == CursorBlink::kSteady ? blinking + 1 : blinking;
}

}  // namespace

std::string_view HandBackBytes(OutputEncoding encoding, CursorBlink cursor,
                               CursorSequences sequences) {
  // [Latin-1][sequences, blinking or steady for DECSCUSR]
  static constexpr std::string_view kBytes[2][4] = {
      {"\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h", "\x1b[0m\x1b[2 q\x1b[?7h\x1b[?25h",
       "\x1b[0m\x1b[?0c\x1b[?7h\x1b[?25h", "\x1b[0m\x1b[?7h\x1b[?25h"},
      {"\x1b[0m\x1b(B\x1b[0 q\x1b[?7h\x1b[?25h", "\x1b[0m\x1b(B\x1b[2 q\x1b[?7h\x1b[?25h",
       "\x1b[0m\x1b(B\x1b[?0c\x1b[?7h\x1b[?25h", "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h"},
  };
  std::size_t form = 3;
  if (sequences == CursorSequences::kDecscusr) form = cursor == CursorBlink::kSteady ? 1 : 0;
  if (sequences == CursorSequences::kLinuxConsole) form = 2;
  return kBytes[encoding == OutputEncoding::kLatin1 ? 1 : 0][form];
}

TerminalRenderer::TerminalRenderer(OutputEncoding encoding, ColorDepth depth, CursorBlink cursor,
                                   TerminalEditing editing, CursorSequences cursorSequences)
    : encoding_(encoding),
      depth_(depth),
      cursor_(cursor),
      editing_(editing),
      cursorSequences_(cursorSequences),
      glyphs_(MakeGlyphTable(encoding, Provisional::kNo)) {
  trial_.reserve(1024);
}

void TerminalRenderer::SetEncoding(OutputEncoding encoding) {
  if (encoding == encoding_) return;
  encoding_ = encoding;
  glyphs_ = MakeGlyphTable(encoding_, provisional_);
  valid_ = false;
}

void TerminalRenderer::SetProvisional(Provisional provisional) {
  if (provisional == provisional_) return;
  if (provisional == Provisional::kNo && valid_) {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      if (glyphs_[shown_[i].ch].provisional) stale_.set(i);
    }
  }
  provisional_ = provisional;
  glyphs_ = MakeGlyphTable(encoding_, provisional_);
}

void TerminalRenderer::SetPen(const Pen& pen, std::string& out) {
  if (penKnown_ && pen == pen_) return;
  AppendPenChange(penKnown_ ? &pen_ : nullptr, pen, depth_, out);
  pen_ = pen;
  penKnown_ = true;
}

void TerminalRenderer::PutGlyph(std::uint8_t code, std::string& out) {
  const GlyphBytes& glyph = glyphs_[code];
  if (glyph.lineDrawing != lineDrawing_) {
    out += glyph.lineDrawing ? "\x1b(0" : "\x1b(B";
    lineDrawing_ = glyph.lineDrawing;
  }
  out.append(glyph.bytes.data(), glyph.length);
}

std::uint8_t TerminalRenderer::ClearAttribute(const ScreenState& screen, TerminalSize size) const {
  const bool larger = size.columns > kScreenColumns || size.rows > kScreenRows;
  std::array<int, 128> counts{};
  for (int row = 1; row <= std::min(kScreenRows, size.rows); ++row) {
    for (int column = 1; column <= std::min(kScreenColumns, size.columns); ++column) {
      const Cell& cell = screen.At(column, row);
      if (Erasable(cell) && (!larger || Background(cell) == 0)) ++counts[cell.attr];
    }
  }
  std::uint8_t best = 0x07;
  for (std::size_t attr = 0; attr < counts.size(); ++attr) {
    if (counts[attr] > counts[best]) best = static_cast<std::uint8_t>(attr);
  }
  return best;
}

void TerminalRenderer::Clear(const ScreenState& screen, TerminalSize size, std::string& out) {
  std::uint8_t attr = 0x00;
  if (editing_.eraseInBackground) {
    attr = ClearAttribute(screen, size);
    penKnown_ = false;
    SetPen(PenFor(attr), out);
  } else {
    // Erased in the terminal's own background, which shows only beyond the screen: every cell
    // is drawn.
    AppendResetOnBlack(depth_, out);
    pen_ = Pen{};
    pen_.bg = 0;
    penKnown_ = true;
  }
  // Autowrap off: the last column never wraps or scrolls.
  if (encoding_ == OutputEncoding::kLatin1 || lineDrawing_) out += "\x1b(B";
  out += "\x1b[H\x1b[2J\x1b[?7l";
  valid_ = true;
  size_ = size;
  lineDrawing_ = false;
  cursorColumn_ = 1;
  cursorRow_ = 1;
  shown_.fill(Cell{' ', attr});
  if (editing_.eraseInBackground) {
    stale_.reset();
  } else {
    stale_.set();
  }
}

bool TerminalRenderer::NeedsDraw(const ScreenState& screen, int column, int row) const {
  if (stale_[Index(column, row)]) return true;
  return !LooksTheSame(Shown(column, row), screen.At(column, row), CursorOn(screen, column, row));
}

void TerminalRenderer::Record(int column, int row, const Cell& cell) {
  Shown(column, row) = cell;
  stale_.reset(Index(column, row));
}

bool TerminalRenderer::DrawRow(const ScreenState& screen, int row, BlankTail tail,
                               RestOfScreen rest, std::string& out) {
  const int columns = Columns();
  // What an erase may reach beyond the screen, on a larger terminal, must stay black.
  const bool wider = size_.columns > kScreenColumns;
  const bool taller = size_.rows > kScreenRows;
  auto needed = [&](int from, int toRow) {
    int count = 0;
    for (int r = row; r <= toRow; ++r) {
      for (int c = r == row ? from : 1; c <= columns; ++c) count += NeedsDraw(screen, c, r) ? 1 : 0;
    }
    return count;
  };
  for (int column = 1; column <= columns; ++column) {
    if (!NeedsDraw(screen, column, row)) continue;
    const Cell& cell = screen.At(column, row);
    if (editing_.eraseInBackground && Erasable(cell)) {
      const int bg = Background(cell);
      const bool inTail = column >= tail.start && bg == tail.bg;
      if (rest == RestOfScreen::kMayErase && inTail && ((!wider && !taller) || bg == 0) &&
          needed(column, Rows()) > 3) {
        Erase(column, row, bg, "\x1b[J", columns, EraseReach::kToScreenEnd, out);
        return true;
      }
      if (inTail && (!wider || bg == 0) && needed(column, row) > 3) {
        Erase(column, row, bg, "\x1b[K", columns, EraseReach::kRow, out);
        return false;
      }
      if (editing_.eraseCharacters) {
        int last = column;
        for (int c = column; c <= columns; ++c) {
          const Cell& next = screen.At(c, row);
          if (!Erasable(next) || Background(next) != bg) break;
          if (NeedsDraw(screen, c, row)) last = c;
        }
        const int count = last - column + 1;
        // Worth it when it saves more than moving on past the erased cells costs.
        if (count > 2 * RelativeMoveLength(count)) {
          std::string sequence = "\x1b[";
          if (count != 1) AppendNumber(sequence, count);
          sequence += 'X';
          Erase(column, row, bg, sequence, last, EraseReach::kRow, out);
          column = last;
          continue;
        }
      }
    }
    MoveCursor(column, row, out);
    SetPen(PenFor(cell.attr), out);
    PutGlyph(cell.ch, out);
    Record(column, row, cell);
    // Autowrap is off, but what a terminal does after its last column varies: move absolutely
    // next.
    cursorColumn_ = column < size_.columns ? column + 1 : 0;
  }
  return false;
}

void TerminalRenderer::Render(const ScreenState& screen, TerminalSize size, std::string& out) {
  if (size.columns <= 0 || size.rows <= 0) size = TerminalSize{};  // unknown: the PC's own size
  const bool cleared = !valid_ || !(size == size_);
  if (cleared) Clear(screen, size, out);

  const int columns = Columns();
  const int rows = Rows();
  // Rows the terminal shows as they are: the common case, found at the cost of a comparison.
  std::bitset<kScreenRows + 1> same;
  const bool anyStale = stale_.any();
  for (int row = 1; row <= rows && !cleared; ++row) {
    bool known = true;
    for (int c = 1; c <= columns && known && anyStale; ++c) known = !stale_[Index(c, row)];
    same[static_cast<std::size_t>(row)] =
        known && std::equal(&screen.At(1, row), &screen.At(1, row) + columns, &Shown(1, row));
  }
  // The blank end of each row, and the first row from which everything to the end of the
  // screen is blank in one background, for the erase sequences.
  std::array<BlankTail, kScreenRows + 1> tails{};
  int restRow = rows + 1;
  if (editing_.eraseInBackground && same.count() < static_cast<std::size_t>(rows)) {
    for (int row = 1; row <= rows; ++row) {
      BlankTail& tail = tails[static_cast<std::size_t>(row)];
      tail.start = columns + 1;
      for (int c = columns; c >= 1; --c) {
        const Cell& cell = screen.At(c, row);
        if (!Erasable(cell) || (tail.bg >= 0 && Background(cell) != tail.bg)) break;
        tail.bg = Background(cell);
        tail.start = c;
      }
    }
    int restBg = -1;
    for (int row = rows; row >= 1; --row) {
      const BlankTail& tail = tails[static_cast<std::size_t>(row)];
      if (tail.start > columns || (restBg >= 0 && tail.bg != restBg)) break;
      restRow = row;
      restBg = tail.bg;
      if (tail.start != 1) break;
    }
  }

  for (int row = 1; row <= rows; ++row) {
    if (same[static_cast<std::size_t>(row)]) continue;
    const BlankTail tail = tails[static_cast<std::size_t>(row)];
    if (editing_.insertDelete && !cleared) ShiftRow(screen, row, tail, out);
    const RestOfScreen rest = row == restRow ? RestOfScreen::kMayErase : RestOfScreen::kKeep;
    if (DrawRow(screen, row, tail, rest, out)) break;
  }

  // The cursor where the model has it, hidden while that lies beyond the terminal.
  const bool inside = screen.cursorColumn <= size.columns && screen.cursorRow <= size.rows;
  if (inside && NeedsDraw(screen, screen.cursorColumn, screen.cursorRow)) {
    // An erase left the cell under the cursor in another foreground, which may colour it.
    const Cell& cell = screen.At(screen.cursorColumn, screen.cursorRow);
    MoveCursor(screen.cursorColumn, screen.cursorRow, out);
    SetPen(PenFor(cell.attr), out);
    PutGlyph(cell.ch, out);
    Record(screen.cursorColumn, screen.cursorRow, cell);
    cursorColumn_ = screen.cursorColumn < size.columns ? screen.cursorColumn + 1 : 0;
  }
  if (inside) MoveCursor(screen.cursorColumn, screen.cursorRow, out);
  if (cursorVisible_ != (inside ? 1 : 0)) {
    out += inside ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = inside ? 1 : 0;
  }
  const int style = CursorStyle(screen.cursorFirst, screen.cursorLast, cursor_);
  if (style != cursorStyle_ && cursorSequences_ != CursorSequences::kNone) {
    if (cursorSequences_ == CursorSequences::kLinuxConsole) {
      // The console's own: 6 a full block, 2 an underline; they blink as its cursor does.
      out += style <= 2 ? "\x1b[?6c" : "\x1b[?2c";
    } else {
      out += "\x1b[";
      AppendNumber(out, style);
      out += " q";
    }
    cursorStyle_ = style;
  }
  finalColumn_ = std::clamp(screen.cursorColumn, 1, size.columns);
  finalRow_ = std::clamp(screen.cursorRow, 1, size.rows);
}

bool TerminalRenderer::ShowsSomething(int column, int row) const {
  const Cell& cell = Shown(column, row);
  // A blank shows only its background: one that blinks in black shows nothing.
  return stale_[Index(column, row)] || !IsBlank(cell.ch) || Background(cell) != 0;
}

bool TerminalRenderer::RestIsBlank() const {
  for (int row = finalRow_; row <= Rows(); ++row) {
    for (int column = row == finalRow_ ? finalColumn_ : 1; column <= Columns(); ++column) {
      if (ShowsSomething(column, row)) return false;
    }
  }
  return true;
}

int TerminalRenderer::HandBackBelowRow() const {
  if (!valid_ || RestIsBlank()) return 0;
  for (int row = Rows(); row > finalRow_; --row) {
    for (int column = 1; column <= Columns(); ++column) {
      if (ShowsSomething(column, row)) return row;
    }
  }
  return finalRow_;
}

void TerminalRenderer::HandBack(std::string& out) {
  // Something drawn after the cursor (a break inside a field): the shell which follows starts
  // on a new line below all of it, and the screen above stays.
  const int below = HandBackBelowRow();
  out += HandBackBytes(HandBackEncoding(), cursor_, cursorSequences_);
  penKnown_ = false;  // the terminal's own colours from here on: no cell is written again
  lineDrawing_ = false;
  if (valid_) {
    // The blank rest goes back to the terminal's own colours, so that the shell which follows
    // writes on its own background, where its cursor shows: rxvt-unicode draws the cursor in
    // its foreground colour, by default black, which does not show on black cells. On a
    // wider terminal so does the black beyond the screen beside the rows that stay.
    const int kept = below > 0 ? below : finalRow_ - 1;
    if (size_.columns > kScreenColumns && kept > 0) {
      for (int row = 1; row <= kept; ++row) {
        AppendCup(out, kScreenColumns + 1, row);
        out += "\x1b[K";
      }
      cursorColumn_ = 0;
      cursorRow_ = kept;
    }
    if (below > 0) {
      MoveCursor(1, below, out);
      out += "\r\n";  // at the terminal's last row this scrolls a blank line in
    } else {
      MoveCursor(finalColumn_, finalRow_, out);
    }
    out += "\x1b[J";
  }
  valid_ = false;
  penKnown_ = false;
  lineDrawing_ = false;
  cursorColumn_ = 0;
  cursorRow_ = 0;
  cursorStyle_ = -1;
  cursorVisible_ = -1;
}

}  // namespace brind
