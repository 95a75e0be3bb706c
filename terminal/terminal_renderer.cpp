// The diff renderer: compares the model with what the terminal shows and writes only the
// difference.
#include "terminal/terminal_renderer.h"

#include <algorithm>

#include "config/cp437.h"
#include "termrules/shown_text.h"
#include "termrules/vga_palette.h"

namespace brind {
namespace {

constexpr int kExpensive = 1 << 20;  // a way of moving that is not available

// Printable code page 437 look-alikes for codes 1 to 31 and 127, for a terminal
// that takes raw bytes: there the codes themselves would act as controls.
constexpr std::array<std::uint8_t, 32> kCp437ControlStandIns = {
    ' ',  'o', 'O',  'v', '*',  '*', '*',  0xF9,  // blank ☺ ☻ ♥ ♦ ♣ ♠ •
    0xDB, 'o', 0xDB, 'o', '+',  'd', 'd',  '*',   // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    '>',  '<', '|',  '!', 'P',  'S', 0xDC, '|',   // ► ◄ ↕ ‼ ¶ § ▬ ↨
    '^',  'v', '>',  '<', 0xC0, '-', '^',  'v',   // ↑ ↓ → ← ∟ ↔ ▲ ▼
};
constexpr std::uint8_t kCp437HouseStandIn = '^';  // ⌂, code 127

int Digits(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The decimal digits of n >= 0 into `out` (room for 10); returns how many.
std::size_t WriteDigits(int n, char* out) {
  char reversed[10];
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

void AppendNumber(std::string& out, int n) {
  char digits[10];
  out.append(digits, WriteDigits(n, digits));
}

// ESC [ n <final>, with n left out when it is 1 (the default of relative moves).
int RelativeMoveLength(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}
void AppendRelativeMove(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

int CupLength(int column, int row) {
  if (column == 1) return row == 1 ? 3 : 3 + Digits(row);
  return 4 + Digits(row) + Digits(column);
}
void AppendCup(std::string& out, int column, int row) {
  out += "\x1b[";
  if (row != 1 || column != 1) AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

// The DECSCUSR style of a cursor on scan lines first..last: a tall cursor that
// starts near the top of the cell is a block, every other an underline. Both blink,
// as the PC's hardware cursor does, unless the terminal needs steady ones.
int CursorStyle(int first, int last, CursorBlink blink) {
  const bool block = first <= 2 && last - first >= 2;
  const int blinking = block ? 1 : 3;
  return blink == CursorBlink::kSteady ? blinking + 1 : blinking;
}

// Codes that show as an empty cell, whose foreground colour cannot be seen.
bool IsBlank(std::uint8_t code) {
  return code == ' ' || code == 0 || code == 255;
}

// A blank that an erase sequence can stand for: erased cells do not blink.
bool Erasable(const Cell& cell) {
  return IsBlank(cell.ch) && (cell.attr & kBlinkBit) == 0;
}

int Background(const Cell& cell) {
  return (cell.attr >> 4) & 0x07;
}

// Shifts shorter than this, or spans narrower, are not worth trying.
constexpr int kMaxShift = 8;
constexpr int kMinShiftSpan = 4;

// Whether the terminal needs the cell drawn again: a blank that differs only in its
// foreground looks the same, except under the cursor, which may take that colour.
bool LooksTheSame(const Cell& shown, const Cell& wanted, bool underCursor) {
  if (shown == wanted) return true;
  if (underCursor || !IsBlank(shown.ch) || !IsBlank(wanted.ch)) return false;
  return (shown.attr & 0xF0) == (wanted.attr & 0xF0);  // background and blink
}

}  // namespace

// A short list of SGR parameters, built before it is known which form is shorter.
struct TerminalRenderer::SgrParams {
  std::array<char, 64> text{};
  std::size_t length = 0;
  void Add(int n) {
    if (length + 11 > text.size()) return;  // never reached: at most 13 numbers of 3 digits
    if (length > 0) text[length++] = ';';
    length += WriteDigits(n, text.data() + length);
  }
};

std::string_view HandBackBytes(OutputEncoding encoding, CursorBlink cursor) {
  const bool steady = cursor == CursorBlink::kSteady;
  if (encoding == OutputEncoding::kLatin1) {
    return steady ? "\x1b[0m\x1b(B\x1b[2 q\x1b[?7h\x1b[?25h"
                  : "\x1b[0m\x1b(B\x1b[0 q\x1b[?7h\x1b[?25h";
  }
  return steady ? "\x1b[0m\x1b[2 q\x1b[?7h\x1b[?25h" : "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";
}

TerminalRenderer::TerminalRenderer(OutputEncoding encoding, ColorDepth depth, CursorBlink cursor,
                                   TerminalEditing editing)
    : encoding_(encoding), depth_(depth), cursor_(cursor), editing_(editing) {
  BuildGlyphs();
  trial_.reserve(1024);
}

void TerminalRenderer::SetEncoding(OutputEncoding encoding) {
  if (encoding == encoding_) return;
  encoding_ = encoding;
  BuildGlyphs();
  valid_ = false;
}

void TerminalRenderer::SetProvisional(bool provisional) {
  if (provisional == provisional_) return;
  if (!provisional && valid_) {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      if (glyphs_[shown_[i].ch].provisional) stale_.set(i);
    }
  }
  provisional_ = provisional;
  BuildGlyphs();
}

void TerminalRenderer::BuildGlyphs() {
  for (int code = 0; code < 256; ++code) {
    Glyph4& glyph = glyphs_[static_cast<std::size_t>(code)];
    glyph = Glyph4{};
    const auto byte = static_cast<std::uint8_t>(code);
    auto put = [&glyph](std::uint32_t b) { glyph.bytes[glyph.length++] = static_cast<char>(b); };
    if (code == 0 || code == 255) {
      put(' ');
      continue;
    }
    if (code >= 0x20 && code < 0x7F) {
      put(byte);
      continue;
    }
    char32_t cp = Cp437ToUnicode(byte);
    // Until the terminal's answer is in, an 8-bit byte goes out only where no terminal can
    // take it for a control or for part of a UTF-8 character: as a DEC line-drawing glyph
    // (Latin-1) or an ASCII look-alike, drawn again once the encoding is known.
    const auto settleLater = [&](bool lineDrawing) {
      if (!provisional_ || static_cast<unsigned char>(glyph.bytes[0]) < 0x80) return;
      glyph = Glyph4{};
      if (const char graphic = lineDrawing ? Cp437DecGraphic(byte) : '\0'; graphic != 0) {
        put(static_cast<std::uint8_t>(graphic));
        glyph.lineDrawing = true;
      } else {
        put(static_cast<std::uint8_t>(Cp437AsciiPicture(byte)));
      }
      glyph.provisional = true;
    };
    switch (encoding_) {
      case OutputEncoding::kCp437:
        // Bytes 128-159 are the letters of this code page, but C1 controls to a terminal
        // that was guessed wrong: they go out as look-alikes, as the controls do.
        if (!IsTerminalControl(byte)) {
          put(byte);
        } else if (code < 32) {
          put(kCp437ControlStandIns[static_cast<std::size_t>(code)]);
        } else if (code == 127) {
          put(kCp437HouseStandIn);
        } else {
          put(static_cast<std::uint8_t>(Cp437AsciiPicture(byte)));
        }
        settleLater(false);
        continue;
      case OutputEncoding::kLatin1:
        if (cp >= 0xA0 && cp <= 0xFF) {
          put(cp);
        } else if (const char graphic = Cp437DecGraphic(byte); graphic != 0) {
          put(static_cast<std::uint8_t>(graphic));
          glyph.lineDrawing = true;
        } else {
          put(static_cast<std::uint8_t>(Cp437AsciiPicture(byte)));
        }
        settleLater(true);
        continue;
      case OutputEncoding::kUtf8:
        break;
    }
    // Whatever the table says, a control code or an invalid code point never goes out.
    if (IsTerminalControl(cp) || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = '?';
    const auto u = static_cast<std::uint32_t>(cp);
    if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | (u >> 6));
      put(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      put(0xE0 | (u >> 12));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    } else {
      put(0xF0 | (u >> 18));
      put(0x80 | ((u >> 12) & 0x3F));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    }
    // Until the terminal is known to decode UTF-8, a glyph with a byte that an 8-bit terminal
    // runs as a C1 control goes out otherwise: the DEC line-drawing set draws box lines on
    // every terminal; other glyphs go out as ASCII look-alikes.
    if (provisional_ &&
        !MayReachTerminal(cp, {glyph.bytes.data(), glyph.length}, CharsetKind::kEightBit)) {
      glyph = Glyph4{};
      if (const char graphic = Cp437DecGraphic(byte); graphic != 0) {
        put(static_cast<std::uint8_t>(graphic));
        glyph.lineDrawing = true;
      } else {
        put(static_cast<std::uint8_t>(Cp437AsciiPicture(byte)));
      }
      glyph.provisional = true;
    }
  }
}

TerminalRenderer::Pen TerminalRenderer::PenFor(std::uint8_t attr) const {
  Pen pen;
  pen.fg = attr & 0x0F;
  pen.bg = (attr >> 4) & 0x07;
  pen.blink = (attr & kBlinkBit) != 0;
  pen.bold = depth_ == ColorDepth::kEight && (pen.fg & 8) != 0;
  return pen;
}

void TerminalRenderer::AddColor(SgrParams& params, int color, bool background) const {
  switch (depth_) {
    case ColorDepth::kEight:
      params.Add((background ? 40 : 30) + AnsiColor(color & 7));
      return;
    case ColorDepth::kSixteen:
      params.Add((background ? 40 : (color & 8) != 0 ? 90 : 30) + AnsiColor(color & 7));
      return;
    case ColorDepth::k256:
      params.Add(background ? 48 : 38);
      params.Add(5);
      params.Add(kVga256[static_cast<std::size_t>(color & 15)]);
      return;
    case ColorDepth::kRgb: {
      const Rgb& rgb = kVgaPalette[static_cast<std::size_t>(color & 15)];
      params.Add(background ? 48 : 38);
      params.Add(2);
      params.Add(rgb.red);
      params.Add(rgb.green);
      params.Add(rgb.blue);
      return;
    }
  }
}

void TerminalRenderer::SetPen(const Pen& pen, std::string& out) {
  if (penKnown_ && pen == pen_) return;
  // With eight colours a bright foreground is its dark one, made bright by bold.
  const int fgMask = depth_ == ColorDepth::kEight ? 7 : 15;

  // Either only what differs, or a reset followed by everything: whichever is shorter.
  SgrParams full;
  full.Add(0);
  AddColor(full, pen.fg, false);
  AddColor(full, pen.bg, true);
  if (pen.blink) full.Add(5);
  if (pen.bold) full.Add(1);

  const SgrParams* chosen = &full;
  SgrParams delta;
  if (penKnown_) {
    if (pen.blink != pen_.blink) delta.Add(pen.blink ? 5 : 25);
    if (pen.bold != pen_.bold) delta.Add(pen.bold ? 1 : 22);
    if (pen_.fg < 0 || (pen.fg & fgMask) != (pen_.fg & fgMask)) AddColor(delta, pen.fg, false);
    if (pen.bg != pen_.bg) AddColor(delta, pen.bg, true);
    if (delta.length <= full.length) chosen = &delta;
  }
  out += "\x1b[";
  out.append(chosen->text.data(), chosen->length);
  out += 'm';
  pen_ = pen;
  penKnown_ = true;
}

void TerminalRenderer::PutGlyph(std::uint8_t code, std::string& out) {
  const Glyph4& glyph = glyphs_[code];
  if (glyph.lineDrawing != lineDrawing_) {
    out += glyph.lineDrawing ? "\x1b(0" : "\x1b(B";
    lineDrawing_ = glyph.lineDrawing;
  }
  out.append(glyph.bytes.data(), glyph.length);
}

int TerminalRenderer::RewriteCost(int from, int to, int row) const {
  if (!penKnown_) return kExpensive;
  int cost = 0;
  for (int column = from; column < to; ++column) {
    if (stale_[Index(column, row)]) return kExpensive;
    const Cell& cell = Shown(column, row);
    const Glyph4& glyph = glyphs_[cell.ch];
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
    SgrParams black;
    black.Add(0);
    AddColor(black, 0, true);
    out += "\x1b[";
    out.append(black.text.data(), black.length);
    out += 'm';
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
  const bool underCursor = column == screen.cursorColumn && row == screen.cursorRow;
  return !LooksTheSame(Shown(column, row), screen.At(column, row), underCursor);
}

void TerminalRenderer::Record(int column, int row, const Cell& cell) {
  Shown(column, row) = cell;
  stale_.reset(Index(column, row));
}

void TerminalRenderer::Erase(int column, int row, int bg, std::string_view sequence, int last,
                             bool toEnd, std::string& out) {
  MoveCursor(column, row, out);
  // The pen's foreground stays, so that only the background may need changing.
  const int fg = penKnown_ && pen_.fg >= 0 ? pen_.fg : 7;
  const auto attr = static_cast<std::uint8_t>((fg & 0x0F) | (bg << 4));
  SetPen(PenFor(attr), out);
  out += sequence;
  for (int c = column; c <= last; ++c) Record(c, row, Cell{' ', attr});
  if (!toEnd) return;
  for (int r = row + 1; r <= Rows(); ++r) {
    for (int c = 1; c <= Columns(); ++c) Record(c, r, Cell{' ', attr});
  }
}

bool TerminalRenderer::DrawRow(const ScreenState& screen, int row, BlankTail tail, bool rest,
                               std::string& out) {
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
      if (rest && inTail && ((!wider && !taller) || bg == 0) && needed(column, Rows()) > 3) {
        Erase(column, row, bg, "\x1b[J", columns, true, out);
        return true;
      }
      if (inTail && (!wider || bg == 0) && needed(column, row) > 3) {
        Erase(column, row, bg, "\x1b[K", columns, false, out);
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
          Erase(column, row, bg, sequence, last, false, out);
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
        const bool underCursor = c == screen.cursorColumn && row == screen.cursorRow;
        if (stale_[i] || !LooksTheSame(shown_[i], screen.At(c, row), underCursor)) ++count;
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
    DrawRow(screen, row, tail, false, trial_);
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
    if (DrawRow(screen, row, tail, row == restRow, out)) break;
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
  if (style != cursorStyle_) {
    out += "\x1b[";
    AppendNumber(out, style);
    out += " q";
    cursorStyle_ = style;
  }
  finalColumn_ = std::clamp(screen.cursorColumn, 1, size.columns);
  finalRow_ = std::clamp(screen.cursorRow, 1, size.rows);
}

bool TerminalRenderer::ShowsSomething(int column, int row) const {
  const Cell& cell = Shown(column, row);
  return stale_[Index(column, row)] || !IsBlank(cell.ch) || (cell.attr & 0xF0) != 0;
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

void TerminalRenderer::Finish(std::string& out) {
  // Something drawn after the cursor (a break inside a field): the shell which follows starts
  // on a new line below all of it, and the screen above stays.
  const int below = HandBackBelowRow();
  out += HandBackBytes(HandBackEncoding(), cursor_);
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
