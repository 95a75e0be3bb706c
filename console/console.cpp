// The console model: every operation acts on the 80x25 cells at once; the backend shows them on
// waits.
#include "console/console.h"

#include <cstdio>
#include <initializer_list>

#include "console/ctrl_break.h"
#include "files/record_file.h"

namespace brind {
namespace {

struct ConsoleState {
  ConsoleBackend* backend = nullptr;
  ScreenState screen;
  std::uint8_t attr = 0x07;
  std::optional<PcKey> peeked;  // a key KeyWaiting saw and left for GetKey
  int pendingScan = -1;         // the scan code that follows a 0
  bool stopping = false;
  // Something was drawn. Until then the device still shows what it showed before the
  // program started (a start-up that fails leaves it so), and the model is not shown.
  bool drawn = false;
};

ConsoleState console;

void ShutdownConsole() {
  ConsoleBackend* backend = console.backend;
  console.backend = nullptr;
  if (backend == nullptr) return;
  if (console.drawn) backend->Present(console.screen);
  backend->Shutdown();
}

void ScrollUp() {
  auto& cells = console.screen.cells;
  for (int i = 0; i < kScreenColumns * (kScreenRows - 1); ++i)
    cells[static_cast<std::size_t>(i)] = cells[static_cast<std::size_t>(i + kScreenColumns)];
  for (int column = 1; column <= kScreenColumns; ++column)
    console.screen.At(column, kScreenRows) = Cell{' ', console.attr};
}

void LineFeed() {
  if (console.screen.cursorRow < kScreenRows) {
    ++console.screen.cursorRow;
    return;
  }
  ScrollUp();
}

// One glyph into the cell at the cursor; the cursor moves on, wrapping and scrolling.
void PutCell(std::uint8_t ch) {
  ScreenState& s = console.screen;
  s.At(s.cursorColumn, s.cursorRow) = Cell{ch, console.attr};
  if (++s.cursorColumn <= kScreenColumns) return;
  s.cursorColumn = 1;
  LineFeed();
}

// One byte of output, without the break and pending-error rules.
void RawPut(std::uint8_t ch) {
  ScreenState& s = console.screen;
  switch (ch) {
    case 7:
      if (console.backend != nullptr) console.backend->Beep();
      return;
    case 8:
      if (s.cursorColumn > 1) --s.cursorColumn;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      s.cursorColumn = 1;
      return;
    default:
      PutCell(ch);
  }
}

// The exit code of a break: 255 until the program's work is safely done.
int breakExitCode = 255;

// Acts on a noted Ctrl-Break: drop type-ahead, "^C" and a line end, then the exit code.
void ActOnBreak() {
  if (!BreakRequested() || console.stopping) return;
  console.stopping = true;
  console.peeked.reset();
  console.pendingScan = -1;
  if (console.backend != nullptr) console.backend->DropTypeAhead();
  if (!console.drawn && console.backend != nullptr) console.backend->WriteLine("^C");
  for (std::uint8_t ch : {std::uint8_t{'^'}, std::uint8_t{'C'}, std::uint8_t{13}, std::uint8_t{10}})
    RawPut(ch);
  EndProgram(breakExitCode);
}

// The rules of every text output: break first, then nothing while a file error is pending.
bool MayWrite() {
  ActOnBreak();
  if (PendingIoError() != 0) return false;
  console.drawn = true;
  return true;
}

}  // namespace

std::optional<PcKey> NullBackend::WaitKey(int) {
  RequestBreak();  // no keyboard: the input has ended
  return std::nullopt;
}

void SetBreakExitCode(int code) {
  breakExitCode = code;
}

void StartConsole(ConsoleBackend& backend) {
  breakExitCode = 255;
  console = ConsoleState{};
  console.backend = &backend;
  console.attr = static_cast<std::uint8_t>(backend.StartAttribute() & ~kBlinkBit);
  for (Cell& cell : console.screen.cells) cell = Cell{' ', console.attr};
  SetShutdownHook(ShutdownConsole);
}

void ResetConsole() {
  SetShutdownHook(nullptr);
  console = ConsoleState{};
  breakExitCode = 255;
}

void StopConsole() {
  SetShutdownHook(nullptr);
  ShutdownConsole();
}

std::uint8_t GetTextAttribute() {
  return console.attr;
}
void SetTextAttribute(std::uint8_t attr) {
  console.attr = attr;
}

void SetForeground(int c) {
  const auto low = static_cast<std::uint8_t>(c & 0xFF);
  const std::uint8_t background = console.attr & 0x70;
  if ((low & 0xF0) != 0) {
    console.attr = static_cast<std::uint8_t>(background | (low & 0x0F) | kBlinkBit);
    return;
  }
  console.attr = static_cast<std::uint8_t>(background | low);
}

void SetBackground(int c) {
  const auto background = static_cast<std::uint8_t>((c & 0x07) << 4);
  console.attr = static_cast<std::uint8_t>((console.attr & 0x8F) | background);
}

void ClearScreen() {
  ActOnBreak();
  console.drawn = true;
  for (Cell& cell : console.screen.cells) cell = Cell{' ', console.attr};
  console.screen.cursorColumn = 1;
  console.screen.cursorRow = 1;
}

void MoveTo(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  console.drawn = true;
  console.screen.cursorColumn = column;
  console.screen.cursorRow = row;
}

int CursorColumn() {
  return console.screen.cursorColumn;
}
int CursorRow() {
  return console.screen.cursorRow;
}

void PutChar(std::uint8_t ch) {
  if (MayWrite()) RawPut(ch);
}

void PutText(std::string_view text) {
  if (!MayWrite()) return;
  for (char ch : text) RawPut(static_cast<std::uint8_t>(ch));
}

void PutGlyphs(std::string_view text) {
  if (!MayWrite()) return;
  for (char ch : text) PutCell(static_cast<std::uint8_t>(ch));
}

void PutInt(std::int32_t n) {
  char digits[16];
  const int len = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(n));
  PutText(std::string_view(digits, static_cast<std::size_t>(len)));
}

void NewLine() {
  if (!MayWrite()) return;
  RawPut(13);
  RawPut(10);
}

void SetCursorShape(int first, int last) {
  console.screen.cursorFirst = static_cast<std::uint8_t>(first & 0x1F);
  console.screen.cursorLast = static_cast<std::uint8_t>(last & 0x1F);
}

std::uint8_t GetKey() {
  ActOnBreak();
  if (console.pendingScan >= 0) {
    const auto scan = static_cast<std::uint8_t>(console.pendingScan);
    console.pendingScan = -1;
    return scan;
  }
  PcKey key;
  if (console.peeked) {
    key = *console.peeked;
    console.peeked.reset();
  } else {
    UpdateScreen();
    for (;;) {
      const std::optional<PcKey> got =
          console.backend != nullptr ? console.backend->WaitKey(-1) : std::nullopt;
      if (console.backend == nullptr) RequestBreak();
      ActOnBreak();
      if (got) {
        key = *got;
        break;
      }
    }
  }
  ActOnBreak();
  if (key.code == 0) console.pendingScan = key.scan;
  return key.code;
}

bool KeyWaiting() {
  ActOnBreak();
  if (console.pendingScan >= 0 || console.peeked) return true;
  if (console.backend == nullptr) return false;
  // The loops that test for a key do nothing else while none waits: blocking here until
  // one arrives (or a break) costs them nothing and wakes the program never in between.
  UpdateScreen();
  console.peeked = console.backend->WaitKey(-1);
  ActOnBreak();
  return console.peeked.has_value();
}

void UpdateScreen() {
  if (console.backend != nullptr) console.backend->Present(console.screen);
}

const ScreenState& Screen() {
  return console.screen;
}

}  // namespace brind
