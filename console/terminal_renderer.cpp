// The diff renderer: compares the model with what the terminal shows and writes only the
// difference.
#include "terminal_renderer.h"

#include <algorithm>

#include "cp437.h"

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

// PC colour numbers have blue in bit 0 and red in bit 2; ANSI the other way round.
int AnsiColor(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

int Digits(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out += digits[--length];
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

// A short list of SGR parameters, built before it is known which form is shorter.
struct SgrParams {
  std::array<char, 32> text{};
  std::size_t length = 0;
  void Add(int n) {
    if (length > 0) text[length++] = ';';
    char digits[4];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) text[length++] = digits[--count];
  }
};

// The DECSCUSR style of a cursor on scan lines first..last: a tall cursor that
// starts near the top of the cell is a block, every other an underline. Both blink,
// as the PC's hardware cursor does.
int CursorStyle(int first, int last) {
  constexpr int kBlinkingBlock = 1;
  constexpr int kBlinkingUnderline = 3;
  return first <= 2 && last - first >= 2 ? kBlinkingBlock : kBlinkingUnderline;
}

// Codes that show as an empty cell, whose foreground colour cannot be seen.
bool IsBlank(std::uint8_t code) {
  return code == ' ' || code == 0 || code == 255;
}

// Whether the terminal needs the cell drawn again: a blank that differs only in its
// foreground looks the same, except under the cursor, which may take that colour.
bool LooksTheSame(const Cell& shown, const Cell& wanted, bool underCursor) {
  if (shown == wanted) return true;
  if (underCursor || !IsBlank(shown.ch) || !IsBlank(wanted.ch)) return false;
  return (shown.attr & 0xF0) == (wanted.attr & 0xF0);  // background and blink
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ColorDepth ColorDepthForTerm(std::string_view term) {
  for (std::string_view family : {"linux", "cons", "vt", "ansi"}) {
    if (StartsWith(term, family)) return ColorDepth::kEight;
  }
  return ColorDepth::kSixteen;
}

TerminalRenderer::TerminalRenderer(OutputEncoding encoding, ColorDepth depth)
    : encoding_(encoding), depth_(depth) {
  BuildGlyphs();
}

void TerminalRenderer::SetEncoding(OutputEncoding encoding) {
  if (encoding == encoding_) return;
  encoding_ = encoding;
  BuildGlyphs();
  valid_ = false;
}

void TerminalRenderer::BuildGlyphs() {
  for (int code = 0; code < 256; ++code) {
    Glyph4& glyph = glyphs_[static_cast<std::size_t>(code)];
    glyph = Glyph4{};
    const auto byte = static_cast<std::uint8_t>(code);
    if (code == 0 || code == 255) {
      glyph.bytes[0] = ' ';
      glyph.length = 1;
      continue;
    }
    if (encoding_ == OutputEncoding::kCp437) {
      std::uint8_t out = byte;
      if (code < 32) out = kCp437ControlStandIns[static_cast<std::size_t>(code)];
      if (code == 127) out = kCp437HouseStandIn;
      glyph.bytes[0] = static_cast<char>(out);
      glyph.length = 1;
      continue;
    }
    char32_t cp = Cp437ToUnicode(byte);
    // Whatever the table says, a control code or an invalid code point never goes out.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
      cp = '?';
    auto put = [&glyph](std::uint32_t b) { glyph.bytes[glyph.length++] = static_cast<char>(b); };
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

void TerminalRenderer::SetPen(const Pen& pen, std::string& out) {
  if (penKnown_ && pen == pen_) return;
  const bool eight = depth_ == ColorDepth::kEight;
  auto fgCode = [eight](int fg) {
    if (eight) return 30 + AnsiColor(fg & 7);
    return ((fg & 8) != 0 ? 90 : 30) + AnsiColor(fg & 7);
  };

  // Either only what differs, or a reset followed by everything: whichever is shorter.
  SgrParams full;
  full.Add(0);
  full.Add(fgCode(pen.fg));
  full.Add(40 + AnsiColor(pen.bg));
  if (pen.blink) full.Add(5);
  if (pen.bold) full.Add(1);

  const SgrParams* chosen = &full;
  SgrParams delta;
  if (penKnown_) {
    if (pen.blink != pen_.blink) delta.Add(pen.blink ? 5 : 25);
    if (pen.bold != pen_.bold) delta.Add(pen.bold ? 1 : 22);
    if (pen_.fg < 0 || fgCode(pen.fg) != fgCode(pen_.fg)) delta.Add(fgCode(pen.fg));
    if (pen.bg != pen_.bg) delta.Add(40 + AnsiColor(pen.bg));
    if (delta.length <= full.length) chosen = &delta;
  }
  out += "\x1b[";
  out.append(chosen->text.data(), chosen->length);
  out += 'm';
  pen_ = pen;
  penKnown_ = true;
}

int TerminalRenderer::RewriteCost(int from, int to, int row) const {
  if (!penKnown_) return kExpensive;
  int cost = 0;
  for (int column = from; column < to; ++column) {
    const Cell& cell = Shown(column, row);
    if (!(PenFor(cell.attr) == pen_)) return kExpensive;
    cost += static_cast<int>(glyphs_[cell.ch].length);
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
        for (int column = from; column < to; ++column) emit->append(Glyph(Shown(column, row).ch));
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

void TerminalRenderer::Render(const ScreenState& screen, TerminalSize size, std::string& out) {
  if (size.columns <= 0 || size.rows <= 0) size = TerminalSize{};  // unknown: the PC's own size
  const bool full = !valid_ || !(size == size_);
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J\x1b[?7l";  // autowrap off: the last column never wraps or scrolls
    valid_ = true;
    size_ = size;
    pen_ = Pen{};
    penKnown_ = true;
    cursorColumn_ = 1;
    cursorRow_ = 1;
  }

  const int columns = std::min(kScreenColumns, size.columns);
  const int rows = std::min(kScreenRows, size.rows);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.At(column, row);
      Cell& shown = Shown(column, row);
      const bool underCursor = column == screen.cursorColumn && row == screen.cursorRow;
      if (!full && LooksTheSame(shown, cell, underCursor)) continue;
      MoveCursor(column, row, out);
      SetPen(PenFor(cell.attr), out);
      out.append(Glyph(cell.ch));
      shown = cell;
      // Autowrap is off, but what a terminal does after its last column varies: move absolutely
      // next.
      cursorColumn_ = column < size.columns ? column + 1 : 0;
    }
  }

  // The cursor where the model has it, hidden while that lies beyond the terminal.
  const bool inside = screen.cursorColumn <= size.columns && screen.cursorRow <= size.rows;
  if (inside) MoveCursor(screen.cursorColumn, screen.cursorRow, out);
  if (cursorVisible_ != (inside ? 1 : 0)) {
    out += inside ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = inside ? 1 : 0;
  }
  const int style = CursorStyle(screen.cursorFirst, screen.cursorLast);
  if (style != cursorStyle_) {
    out += "\x1b[";
    AppendNumber(out, style);
    out += " q";
    cursorStyle_ = style;
  }
  finalColumn_ = std::clamp(screen.cursorColumn, 1, size.columns);
  finalRow_ = std::clamp(screen.cursorRow, 1, size.rows);
}

void TerminalRenderer::Finish(std::string& out) {
  if (valid_ && cursorVisible_ == 0) MoveCursor(finalColumn_, finalRow_, out);
  out += "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";
  valid_ = false;
  penKnown_ = false;
  cursorColumn_ = 0;
  cursorRow_ = 0;
  cursorStyle_ = -1;
  cursorVisible_ = -1;
}

}  // namespace brind
