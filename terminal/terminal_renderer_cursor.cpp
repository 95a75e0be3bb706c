// The renderer's cursor moves: from where the terminal's cursor is to a cell, the cheapest way
// (absolute, relative, line ends, or writing again what the terminal shows already).
#include "terminal/terminal_renderer.h"

#include <algorithm>

#include "terminal/cell_looks.h"
#include "terminal/escape_sequences.h"

namespace brind {
namespace {

constexpr int kExpensive = 1 << 20;  // a way of moving that is not available

}  // namespace

int TerminalRenderer::RewriteCost(int from, int to, int row) const {
  if (!penKnown_) return kExpensive;
  int cost = 0;
  for (int column = from; column < to; ++column) {
    // A later pass draws the cell anyway: a space will do.
    if (later_[Index(column, row)]) {
      cost += 1;
      continue;
    }
    if (stale_[Index(column, row)]) return kExpensive;
    const Cell& cell = Shown(column, row);
    const GlyphBytes& glyph = glyphs_[cell.ch];
    // A blank looks the same in any foreground: a space in the pen's background will do.
    if (Erasable(cell) && !pen_.blink && pen_.fg >= 0 && pen_.bg == Background(cell)) {
      cost += 1;
      continue;
    }
    if (!(PenFor(cell.attr) == pen_) || glyph.lineDrawing != lineDrawing_) return kExpensive;
    cost += static_cast<int>(glyph.length);
  }
  return cost;
}

int TerminalRenderer::HorizontalMove(int from, int to, int row, std::string* emit) {
  if (from == to) return 0;
  if (to > from) {
    const int forward = RelativeMoveLength(to - from);
    const int rewrite = RewriteCost(from, to, row);
    if (emit != nullptr) {
      if (rewrite <= forward) {
        for (int column = from; column < to; ++column) {
          if (later_[Index(column, row)]) {
            *emit += ' ';
            stale_.set(Index(column, row));
            continue;
          }
          Cell& cell = Shown(column, row);
          if (Erasable(cell) && !(PenFor(cell.attr) == pen_)) {
            *emit += ' ';
            cell.attr = static_cast<std::uint8_t>((pen_.fg & 0x0F) | (pen_.bg << 4));
            continue;
          }
          PutGlyph(cell.ch, *emit);
        }
      } else {
        AppendRelativeMove(*emit, to - from, 'C');
      }
    }
    return std::min(forward, rewrite);
  }
  const int back = RelativeMoveLength(from - to);
  const int backspaces = from - to;
  if (emit != nullptr) {
    if (backspaces <= back) {
      emit->append(static_cast<std::size_t>(backspaces), '\b');
    } else {
      AppendRelativeMove(*emit, from - to, 'D');
    }
  }
  return std::min(back, backspaces);
}

void TerminalRenderer::MoveCursor(int column, int row, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;

  // The ways there: one absolute move, or a vertical step (none, up or down, or
  // line ends, which also go to column 1) followed by a horizontal one from the
  // current column or from column 1 after a carriage return. Line feeds always go
  // with a carriage return, so that output processing of the terminal cannot matter.
  enum class Way { kAbsolute, kStepThenAlong, kStepThenReturn, kLineEnds };
  Way way = Way::kAbsolute;
  int best = CupLength(column, row);
  if (cursorRow_ != 0) {
    const int rows = row - cursorRow_;
    const int step = rows == 0 ? 0 : RelativeMoveLength(rows < 0 ? -rows : rows);
    if (cursorColumn_ != 0) {
      const int along = step + HorizontalMove(cursorColumn_, column, row, nullptr);
      if (along < best) {
        best = along;
        way = Way::kStepThenAlong;
      }
    }
    const int fromStart = HorizontalMove(1, column, row, nullptr);
    if (step + 1 + fromStart < best) {
      best = step + 1 + fromStart;
      way = Way::kStepThenReturn;
    }
    if (rows > 0 && 2 * rows + fromStart < best) way = Way::kLineEnds;
  }

  const int rows = row - cursorRow_;
  auto verticalStep = [&] {
    if (rows > 0) AppendRelativeMove(out, rows, 'B');
    if (rows < 0) AppendRelativeMove(out, -rows, 'A');
  };
  switch (way) {
    case Way::kAbsolute:
      AppendCup(out, column, row);
      break;
    case Way::kStepThenAlong:
      verticalStep();
      HorizontalMove(cursorColumn_, column, row, &out);
      break;
    case Way::kStepThenReturn:
      verticalStep();
      out += '\r';
      HorizontalMove(1, column, row, &out);
      break;
    case Way::kLineEnds:
      for (int i = 0; i < rows; ++i) out += "\r\n";
      HorizontalMove(1, column, row, &out);
      break;
  }
  cursorColumn_ = column;
  cursorRow_ = row;
}

}  // namespace brind
