// The diff renderer: compares the model with what the terminal shows, writes only the
// difference, and hands the terminal back at the end.
#include "terminal/terminal_renderer.h"

#include <algorithm>

#include "terminal/cell_looks.h"
#include "terminal/escape_sequences.h"

namespace brind {
namespace {

// The pens whose order is chosen; any more (never on the programs' screens) follow as found.
constexpr std::size_t kMaxPassPens = 16;
constexpr std::size_t kTryEveryOrder = 7;  // pens up to which every order is weighed
constexpr std::size_t kOrdersTried = 4;    // orders drawn in trial
// Changed rows from which a repaint from a cleared terminal is weighed against the difference.
constexpr std::size_t kRowsForRepaintTrial = 4;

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
  alternative_.reserve(8 * 1024);
  orderTrial_.reserve(8 * 1024);
  repaint_.reserve(8 * 1024);
}

void TerminalRenderer::SetEncoding(OutputEncoding encoding) {
  if (encoding == encoding_) return;
  encoding_ = encoding;
  ChangeGlyphs(MakeGlyphTable(encoding_, provisional_));
}

void TerminalRenderer::SetProvisional(Provisional provisional) {
  if (provisional == provisional_) return;
  provisional_ = provisional;
  ChangeGlyphs(MakeGlyphTable(encoding_, provisional_));
}

void TerminalRenderer::ChangeGlyphs(const GlyphTable& glyphs) {
  if (valid_) {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      const GlyphBytes& before = glyphs_[shown_[i].ch];
      const GlyphBytes& after = glyphs[shown_[i].ch];
      if (before.View() != after.View() || before.lineDrawing != after.lineDrawing) stale_.set(i);
    }
  }
  glyphs_ = glyphs;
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
  // Autowrap off: the last column never wraps or scrolls. The erase leaves the cursor where
  // it was, unknown: the first move is absolute.
  if (encoding_ == OutputEncoding::kLatin1 || lineDrawing_) out += "\x1b(B";
  out += "\x1b[2J\x1b[?7l";
  valid_ = true;
  size_ = size;
  lineDrawing_ = false;
  cursorColumn_ = 0;
  cursorRow_ = 0;
  shown_.fill(Cell{' ', attr});
  if (editing_.eraseInBackground) {
    stale_.reset();
  } else {
    stale_.set();
  }
}

UnderCursor TerminalRenderer::CursorCounts(const ScreenState& screen, int column, int row) const {
  if (CursorOn(screen, column, row) == UnderCursor::kNo) return UnderCursor::kNo;
  // The cursor stayed on a cell that nothing of this update has touched.
  const bool untouched =
      cursorStayed_ && !stale_[Index(column, row)] && Shown(column, row) == cursorCellBefore_;
  return untouched ? UnderCursor::kNo : UnderCursor::kYes;
}

bool TerminalRenderer::NeedsDraw(const ScreenState& screen, int column, int row) const {
  if (stale_[Index(column, row)]) return true;
  return !LooksTheSame(Shown(column, row), screen.At(column, row),
                       CursorCounts(screen, column, row));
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
  const bool pass = onlyAttr_ >= 0;
  for (int column = 1; column <= columns; ++column) {
    if (pass && passOf_[Index(column, row)] != onlyAttr_) continue;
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
          if (!NeedsDraw(screen, c, row)) continue;
          if (pass && passOf_[Index(c, row)] != onlyAttr_) break;
          last = c;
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
    // In a pass of the colour order a blank takes the pass's pen, whose background it has.
    const std::uint8_t attr = pass ? static_cast<std::uint8_t>(onlyAttr_) : cell.attr;
    SetPen(PenFor(attr), out);
    PutGlyph(cell.ch, out);
    Record(column, row, Cell{cell.ch, attr});
    // Autowrap is off, but what a terminal does after its last column varies: move absolutely
    // next.
    cursorColumn_ = column < size_.columns ? column + 1 : 0;
  }
  return false;
}

struct TerminalRenderer::RowPlan {
  std::bitset<kScreenRows + 1> same;  // rows the terminal shows as they are
  std::array<BlankTail, kScreenRows + 1> tails{};
  int restRow = kScreenRows + 1;
  std::size_t changedRows = 0;
};

TerminalRenderer::Snapshot TerminalRenderer::Save() const {
  return Snapshot{shown_,       stale_,       cursorColumn_,  cursorRow_,   penKnown_, pen_,
                  lineDrawing_, cursorStyle_, cursorVisible_, finalColumn_, finalRow_};
}

void TerminalRenderer::Restore(const Snapshot& snapshot) {
  shown_ = snapshot.shown;
  stale_ = snapshot.stale;
  cursorColumn_ = snapshot.cursorColumn;
  cursorRow_ = snapshot.cursorRow;
  penKnown_ = snapshot.penKnown;
  pen_ = snapshot.pen;
  lineDrawing_ = snapshot.lineDrawing;
  cursorStyle_ = snapshot.cursorStyle;
  cursorVisible_ = snapshot.cursorVisible;
  finalColumn_ = snapshot.finalColumn;
  finalRow_ = snapshot.finalRow;
}

void TerminalRenderer::Render(const ScreenState& screen, TerminalSize size, std::string& out) {
  if (size.columns <= 0 || size.rows <= 0) size = TerminalSize{};  // unknown: the PC's own size
  const bool cleared = !valid_ || !(size == size_);
  if (cleared) {
    Clear(screen, size, out);
    lastCursorColumn_ = lastCursorRow_ = 0;
  }

  const int columns = Columns();
  const int rows = Rows();
  cursorStayed_ = !cleared && screen.cursorColumn == lastCursorColumn_ &&
                  screen.cursorRow == lastCursorRow_ && lastCursorColumn_ > 0;
  if (cursorStayed_) cursorCellBefore_ = Shown(lastCursorColumn_, lastCursorRow_);
  RowPlan plan;
  // Rows the terminal shows as they are: the common case, found at the cost of a comparison.
  const bool anyStale = stale_.any();
  for (int row = 1; row <= rows && !cleared; ++row) {
    bool known = true;
    for (int c = 1; c <= columns && known && anyStale; ++c) known = !stale_[Index(c, row)];
    plan.same[static_cast<std::size_t>(row)] =
        known && std::equal(&screen.At(1, row), &screen.At(1, row) + columns, &Shown(1, row));
  }
  const std::size_t changedRows = static_cast<std::size_t>(rows) - plan.same.count();
  plan.changedRows = changedRows;
  // The blank end of each row, and the first row from which everything to the end of the
  // screen is blank in one background, for the erase sequences.
  plan.restRow = rows + 1;
  if (editing_.eraseInBackground && changedRows > 0) {
    for (int row = 1; row <= rows; ++row) {
      BlankTail& tail = plan.tails[static_cast<std::size_t>(row)];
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
      const BlankTail& tail = plan.tails[static_cast<std::size_t>(row)];
      if (tail.start > columns || (restBg >= 0 && tail.bg != restBg)) break;
      plan.restRow = row;
      restBg = tail.bg;
      if (tail.start != 1) break;
    }
  }

  // Where the cursor is left, for the next update.
  const bool inside = screen.cursorColumn <= size.columns && screen.cursorRow <= size.rows;
  auto remember = [&] {
    lastCursorColumn_ = inside ? screen.cursorColumn : 0;
    lastCursorRow_ = inside ? screen.cursorRow : 0;
  };
  if (changedRows == 0) {
    PlaceCursor(screen, size, out);
    remember();
    return;
  }
  const std::size_t mark = out.size();
  const Snapshot start = Save();
  DrawInCheaperOrder(screen, plan, cleared, size, out);
  // Where most rows changed, a repaint from a cleared terminal may cost less than the
  // difference: the cheaper is sent.
  if (!cleared && order_ == PaintOrder::kCheaper && changedRows >= kRowsForRepaintTrial) {
    const Snapshot byDiff = Save();
    const bool stayed = cursorStayed_;
    Restore(start);
    repaint_.clear();
    Clear(screen, size, repaint_);
    cursorStayed_ = false;
    RowPlan fresh = plan;
    fresh.same.reset();
    DrawInCheaperOrder(screen, fresh, true, size, repaint_);
    if (repaint_.size() < out.size() - mark) {
      out.resize(mark);
      out += repaint_;
    } else {
      Restore(byDiff);
      cursorStayed_ = stayed;
    }
  }
  remember();
}

void TerminalRenderer::DrawInCheaperOrder(const ScreenState& screen, const RowPlan& plan,
                                          bool cleared, TerminalSize size, std::string& out) {
  if (order_ == PaintOrder::kColours) {
    DrawInColourOrder(screen, plan, size, out);
    return;
  }
  // Both orders are tried from the same start, and the cheaper one is kept.
  const std::size_t mark = out.size();
  const Snapshot start = Save();
  DrawInRowOrder(screen, plan, cleared, out);
  PlaceCursor(screen, size, out);
  // A change in one row (a key typed in a field) has too few cells for the colour order to
  // pay: it is not tried, which keeps each key's work small.
  if (order_ == PaintOrder::kRows || (!cleared && plan.changedRows < 2)) return;
  const Snapshot byRows = Save();
  Restore(start);
  alternative_.clear();
  DrawInColourOrder(screen, plan, size, alternative_);
  if (alternative_.size() < out.size() - mark) {
    out.resize(mark);
    out += alternative_;
  } else {
    Restore(byRows);
  }
}

void TerminalRenderer::DrawInRowOrder(const ScreenState& screen, const RowPlan& plan, bool cleared,
                                      std::string& out) {
  for (int row = 1; row <= Rows(); ++row) {
    if (plan.same[static_cast<std::size_t>(row)]) continue;
    const BlankTail tail = plan.tails[static_cast<std::size_t>(row)];
    if (editing_.insertDelete && !cleared) ShiftRow(screen, row, tail, out);
    const RestOfScreen rest = row == plan.restRow ? RestOfScreen::kMayErase : RestOfScreen::kKeep;
    if (DrawRow(screen, row, tail, rest, out)) break;
  }
}

void TerminalRenderer::DrawInColourOrder(const ScreenState& screen, const RowPlan& plan,
                                         TerminalSize size, std::string& out) {
  // The pens in the order they first appear; every blank joins the first pen with its
  // background (erased cells do not blink), or comes in its own colours where none has it.
  // The blank under the cursor keeps its own foreground, which the cursor may take.
  std::array<std::uint8_t, 256> order{};
  std::bitset<256> listed;
  std::size_t pens = 0;
  auto list = [&](std::uint8_t attr) {
    if (listed[attr]) return;
    listed.set(attr);
    order[pens++] = attr;
  };
  auto blankAtCell = [&](int column, int row) {
    return Erasable(screen.At(column, row)) && CursorOn(screen, column, row) == UnderCursor::kNo;
  };
  const int columns = Columns();
  const int rows = Rows();
  for (int pass = 0; pass < 2; ++pass) {
    for (int row = 1; row <= rows; ++row) {
      if (plan.same[static_cast<std::size_t>(row)]) continue;
      for (int column = 1; column <= columns; ++column) {
        if (!NeedsDraw(screen, column, row)) continue;
        const Cell& cell = screen.At(column, row);
        std::uint8_t& pen = passOf_[Index(column, row)];
        if (!blankAtCell(column, row)) {
          if (pass == 0) list(cell.attr);
          pen = cell.attr;
          continue;
        }
        if (pass == 0) continue;
        pen = cell.attr;
        for (std::size_t i = 0; i < pens; ++i) {
          if ((order[i] & 0xF0) == (cell.attr & 0xF0)) {
            pen = order[i];
            break;
          }
        }
        list(pen);
      }
    }
  }
  // Candidate orders of the passes: those whose colour changes cost the fewest bytes (every
  // order where there are few pens, as on the programs' screens; else the nearest pen next
  // each time), each drawn in trial; the shortest is kept.
  const std::size_t counted = std::min(pens, kMaxPassPens);
  std::array<std::array<int, kMaxPassPens>, kMaxPassPens + 1> change{};  // last row: from now
  for (std::size_t from = 0; from <= counted; ++from) {
    const std::size_t row = from == counted ? kMaxPassPens : from;
    for (std::size_t to = 0; to < counted; ++to) {
      trial_.clear();
      const Pen target = PenFor(order[to]);
      if (from == counted) {
        if (!(penKnown_ && pen_ == target))
          AppendPenChange(penKnown_ ? &pen_ : nullptr, target, depth_, trial_);
      } else if (from != to) {
        const Pen source = PenFor(order[from]);
        if (!(source == target)) AppendPenChange(&source, target, depth_, trial_);
      }
      change[row][to] = static_cast<int>(trial_.size());
    }
  }
  using Sequence = std::array<std::uint8_t, kMaxPassPens>;
  auto costOf = [&](const Sequence& sequence) {
    int bytes = counted > 0 ? change[kMaxPassPens][sequence[0]] : 0;
    for (std::size_t i = 1; i < counted; ++i) bytes += change[sequence[i - 1]][sequence[i]];
    return bytes;
  };
  std::array<Sequence, kOrdersTried> candidates{};
  std::array<int, kOrdersTried> candidateCost{};
  std::size_t found = 0;
  auto consider = [&](const Sequence& sequence) {
    const int bytes = costOf(sequence);
    std::size_t at = found;
    while (at > 0 && candidateCost[at - 1] > bytes) --at;
    if (at >= kOrdersTried) return;
    for (std::size_t i = std::min(found, kOrdersTried - 1); i > at; --i) {
      candidates[i] = candidates[i - 1];
      candidateCost[i] = candidateCost[i - 1];
    }
    candidates[at] = sequence;
    candidateCost[at] = bytes;
    found = std::min(found + 1, kOrdersTried);
  };
  Sequence sequence{};
  for (std::size_t i = 0; i < kMaxPassPens; ++i) sequence[i] = static_cast<std::uint8_t>(i);
  if (counted <= kTryEveryOrder) {
    do {
      consider(sequence);
    } while (std::next_permutation(sequence.begin(), sequence.begin() + counted));
  } else {
    consider(sequence);
    std::size_t at = kMaxPassPens;
    for (std::size_t i = 0; i < counted; ++i) {
      std::size_t next = i;
      for (std::size_t j = i; j < counted; ++j) {
        if (change[at][sequence[j]] < change[at][sequence[next]]) next = j;
      }
      std::swap(sequence[i], sequence[next]);
      at = sequence[i];
    }
    consider(sequence);
  }

  const Snapshot start = Save();
  const std::size_t mark = out.size();
  std::size_t shortest = 0;
  for (std::size_t c = 0; c < found; ++c) {
    if (c > 0) Restore(start);
    std::string& bytes = c == 0 ? out : orderTrial_;
    if (c > 0) orderTrial_.clear();
    std::array<std::uint8_t, 256> sorted = order;
    for (std::size_t i = 0; i < counted; ++i) sorted[i] = order[candidates[c][i]];
    DrawPasses(screen, plan, sorted, pens, bytes);
    PlaceCursor(screen, size, bytes);
    if (c == 0) {
      shortest = out.size() - mark;
      bestOrder_ = Save();
      continue;
    }
    if (orderTrial_.size() < shortest) {
      shortest = orderTrial_.size();
      out.resize(mark);
      out += orderTrial_;
      bestOrder_ = Save();
    }
  }
  if (found > 1) Restore(bestOrder_);
}

void TerminalRenderer::DrawPasses(const ScreenState& screen, const RowPlan& plan,
                                  const std::array<std::uint8_t, 256>& sorted, std::size_t pens,
                                  std::string& out) {
  const int columns = Columns();
  const int rows = Rows();
  // Which pass draws each cell: a later pass's cell may be crossed by writing a space over it.
  std::array<std::uint8_t, 256> rank{};
  for (std::size_t i = 0; i < pens; ++i) rank[sorted[i]] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < pens; ++i) {
    onlyAttr_ = sorted[i];
    later_.reset();
    for (int row = 1; row <= rows; ++row) {
      if (plan.same[static_cast<std::size_t>(row)]) continue;
      for (int column = 1; column <= columns; ++column) {
        const std::size_t at = Index(column, row);
        if (rank[passOf_[at]] > i && NeedsDraw(screen, column, row)) later_.set(at);
      }
    }
    for (int row = 1; row <= rows; ++row) {
      if (plan.same[static_cast<std::size_t>(row)]) continue;
      const RestOfScreen rest = row == plan.restRow ? RestOfScreen::kMayErase : RestOfScreen::kKeep;
      if (DrawRow(screen, row, plan.tails[static_cast<std::size_t>(row)], rest, out)) break;
    }
  }
  onlyAttr_ = -1;
  later_.reset();
}

void TerminalRenderer::PlaceCursor(const ScreenState& screen, TerminalSize size, std::string& out) {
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
  // While the encoding is a guess, every update ends in the ASCII set: the verdict may bring
  // an encoding that never leaves it.
  if (lineDrawing_ && provisional_ == Provisional::kYes) {
    out += "\x1b(B";
    lineDrawing_ = false;
  }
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
