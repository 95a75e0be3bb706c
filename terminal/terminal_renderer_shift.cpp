// The renderer's shift and erase sequences: ED, EL and ECH for runs of blanks, ICH and DCH
// for a row whose content moved, each tried against drawing the cells and taken where shorter.
#include "terminal/terminal_renderer.h"

#include "terminal/cell_looks.h"
#include "terminal/escape_sequences.h"

namespace brind {
namespace {

// Shifts shorter than this, or spans narrower, are not worth trying.
constexpr int kMaxShift = 8;
constexpr int kMinShiftSpan = 4;

}  // namespace

void TerminalRenderer::Erase(int column, int row, int bg, std::string_view sequence, int last,
                             EraseReach reach, std::string& out) {
  MoveCursor(column, row, out);
  // The pen's foreground stays, so that only the background may need changing.
  // In a pass of the colour order, the pass's pen, which has that background.
  const int fg = penKnown_ && pen_.fg >= 0 ? pen_.fg : 7;
  const auto attr = onlyAttr_ >= 0 ? static_cast<std::uint8_t>(onlyAttr_)
                                   : static_cast<std::uint8_t>((fg & 0x0F) | (bg << 4));
  SetPen(PenFor(attr), out);
  out += sequence;
  for (int c = column; c <= last; ++c) Record(c, row, Cell{' ', attr});
  if (reach == EraseReach::kRow) return;
  for (int r = row + 1; r <= Rows(); ++r) {
    for (int c = 1; c <= Columns(); ++c) Record(c, r, Cell{' ', attr});
  }
}

TerminalRenderer::RowState TerminalRenderer::SaveRow(int row) const {
  RowState state;
  for (int c = 1; c <= kScreenColumns; ++c) {
    state.cells[static_cast<std::size_t>(c - 1)] = Shown(c, row);
    state.stale[static_cast<std::size_t>(c - 1)] = stale_[Index(c, row)];
  }
  state.cursorColumn = cursorColumn_;
  state.cursorRow = cursorRow_;
  state.penKnown = penKnown_;
  state.pen = pen_;
  state.lineDrawing = lineDrawing_;
  return state;
}

void TerminalRenderer::RestoreRow(const RowState& state, int row) {
  for (int c = 1; c <= kScreenColumns; ++c) {
    Shown(c, row) = state.cells[static_cast<std::size_t>(c - 1)];
    stale_[Index(c, row)] = state.stale[static_cast<std::size_t>(c - 1)];
  }
  cursorColumn_ = state.cursorColumn;
  cursorRow_ = state.cursorRow;
  penKnown_ = state.penKnown;
  pen_ = state.pen;
  lineDrawing_ = state.lineDrawing;
}

void TerminalRenderer::FillShown(int column, int row) {
  if (!editing_.eraseInBackground || !penKnown_ || pen_.fg < 0) {
    stale_.set(Index(column, row));
    return;
  }
  Record(column, row, Cell{' ', static_cast<std::uint8_t>((pen_.fg & 0x0F) | (pen_.bg << 4))});
}

bool TerminalRenderer::ShiftFits(const Shift& shift, int row) const {
  // On a terminal wider than the screen a shift of the whole line moves cells across the
  // screen's edge: only black blanks may go out there, and only black ones come in.
  if (shift.end != 0 || size_.columns <= kScreenColumns) return true;
  if (!shift.insert) {
    return editing_.eraseInBackground && penKnown_ && pen_.bg == 0 &&
           size_.columns >= kScreenColumns + shift.count;
  }
  for (int c = kScreenColumns - shift.count + 1; c <= kScreenColumns; ++c) {
    const Cell& cell = Shown(c, row);
    if (stale_[Index(c, row)] || !Erasable(cell) || Background(cell) != 0) return false;
  }
  return true;
}

void TerminalRenderer::ApplyShift(const Shift& shift, int row, std::string& out) {
  const int columns = Columns();
  const int n = shift.count;
  const int end = shift.end != 0 ? shift.end : columns;
  // Moves the shown cells of from..to (inclusive) by `by` columns, within the span.
  auto move = [&](int from, int to, int by) {
    RowState before = SaveRow(row);
    for (int c = from; c <= to; ++c) {
      const std::size_t source = static_cast<std::size_t>(c - by - 1);
      Shown(c, row) = before.cells[source];
      stale_[Index(c, row)] = before.stale[source];
    }
  };
  // Between the save and the restore only the cursor moves: the pen and the character set
  // that DECRC puts back are the ones in use.
  auto save = [&] {
    MoveCursor(shift.at, row, out);
    out += "\0337";  // ESC 7
  };
  auto restore = [&] {
    out += "\0338";  // ESC 8
    cursorColumn_ = shift.at;
    cursorRow_ = row;
  };
  if (shift.insert) {
    if (shift.end != 0) {
      if (shift.saveCursor) save();
      MoveCursor(end - n + 1, row, out);
      AppendRelativeMove(out, n, 'P');
      if (shift.saveCursor) restore();
    }
    MoveCursor(shift.at, row, out);
    AppendRelativeMove(out, n, '@');
    move(shift.at + n, end, n);
    for (int c = shift.at; c < shift.at + n; ++c) FillShown(c, row);
    return;
  }
  if (shift.saveCursor) save();
  MoveCursor(shift.at, row, out);
  AppendRelativeMove(out, n, 'P');
  move(shift.at, end - n, -n);
  if (shift.end != 0) {
    MoveCursor(end - n + 1, row, out);
    AppendRelativeMove(out, n, '@');
    for (int c = end - n + 1; c <= end; ++c) FillShown(c, row);
    if (shift.saveCursor) restore();
    return;
  }
  // The whole line moved left: what comes in at the screen's edge is the black beyond it, or
  // erased cells.
  for (int c = end - n + 1; c <= end; ++c) {
    if (size_.columns > kScreenColumns) {
      Record(c, row, Cell{' ', 0x00});
    } else {
      FillShown(c, row);
    }
  }
}

void TerminalRenderer::ShiftRow(const ScreenState& screen, int row, BlankTail tail,
                                std::string& out) {
  const int columns = Columns();
  int first = 0;
  int last = 0;
  for (int c = 1; c <= columns; ++c) {
    if (!NeedsDraw(screen, c, row)) continue;
    if (first == 0) first = c;
    last = c;
  }
  if (first == 0 || last - first + 1 < kMinShiftSpan) return;

  // How many cells of the row would still need drawing after a shift: a quick estimate, to
  // try only the shifts that can pay.
  auto after = [&](const Shift& shift) {
    const int end = shift.end != 0 ? shift.end : columns;
    int count = 0;
    for (int c = first; c <= columns; ++c) {
      int source = c;
      if (c <= end) source = shift.insert ? c - shift.count : c + shift.count;
      const bool fresh = shift.insert ? c < first + shift.count : c > end - shift.count;
      if (c > end || (!fresh && source >= 1 && source <= columns)) {
        const std::size_t i = Index(source, row);
        if (stale_[i] || !LooksTheSame(shown_[i], screen.At(c, row), CursorOn(screen, c, row)))
          ++count;
        continue;
      }
      ++count;
    }
    return count;
  };
  const int plainCount = after(Shift{first, columns, 0, true});

  const RowState saved = SaveRow(row);
  const bool cursorInside = screen.cursorColumn <= size_.columns && screen.cursorRow <= size_.rows;
  // A move along the cursor's row may write its cells again: that row is put back too.
  const RowState savedCursorRow = SaveRow(cursorInside ? screen.cursorRow : row);
  // The bytes of one way: the shift, the row's cells, the move to where the cursor goes.
  auto cost = [&](const Shift* shift) {
    trial_.clear();
    if (shift != nullptr) ApplyShift(*shift, row, trial_);
    DrawRow(screen, row, tail, RestOfScreen::kKeep, trial_);
    if (cursorInside) MoveCursor(screen.cursorColumn, screen.cursorRow, trial_);
    const std::size_t bytes = trial_.size();
    if (cursorInside) RestoreRow(savedCursorRow, screen.cursorRow);
    RestoreRow(saved, row);
    return bytes;
  };

  std::size_t best = cost(nullptr);
  Shift chosen{};
  for (int n = 1; n <= kMaxShift && n < last - first + 1; ++n) {
    for (bool insert : {true, false}) {
      for (int end : {last, 0}) {
        for (bool saveCursor : {false, true}) {
          if (saveCursor && (end == 0 || !editing_.saveCursor)) continue;
          const Shift shift{first, end, n, insert, saveCursor};
          if (after(shift) + 3 >= plainCount || !ShiftFits(shift, row)) continue;
          const std::size_t bytes = cost(&shift);
          if (bytes < best) {
            best = bytes;
            chosen = shift;
          }
        }
      }
    }
  }
  if (chosen.count != 0) ApplyShift(chosen, row, out);
}

}  // namespace brind
