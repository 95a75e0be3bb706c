// The console model: every operation acts on the 80x25 cells at once; the backend shows them on
// waits.
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "console/testing.h"
#include "files/record_file.h"
#include "runtime/ctrl_break.h"
#include "runtime/program_end.h"

namespace brind {
namespace {

// The console's program-wide state, as the DOS design's screen and keyboard were one.
struct ConsoleState {
  ConsoleBackend* backend = nullptr;  // what shows the model and gives keys; null: none yet
  ScreenState screen;                 // the 80x25 cells and the cursor
  std::uint8_t attr = 0x07;           // TextAttribute: the colours of what is written next
  std::optional<PcKey> peeked;        // a key KeyWaiting saw and left for GetKey
  int pendingScan = -1;               // the scan code that follows a 0
  bool stopping = false;              // a break is being acted on: once only
  // Something was drawn. Until then the device still shows what it showed before the
  // program started (a start-up that fails leaves it so), and the model is not shown.
  bool drawn = false;
  // The exit code of a break: kExitBreak until the program's work is safely done.
  int breakExitCode = kExitBreak;
};

ConsoleState console;

void ShutdownConsole() {
  ConsoleBackend* backend = console.backend;
  console.backend = nullptr;
  if (backend == nullptr) return;
  if (console.drawn) backend->Present(console.screen);
  backend->Shutdown();
}

// Blanks rows first to last (1 to 25) in the current attribute. The editor clears the
// whole screen at every redraw, so this copies blocks instead of storing every cell:
// one blank cell, then each copy doubles the blanked part.
void BlankRows(int first, int last) {
  Cell* const begin = &console.screen.At(1, first);
  const auto count = static_cast<std::size_t>((last - first + 1) * kScreenColumns);
  begin[0] = Cell{' ', console.attr};
  for (std::size_t done = 1; done < count; done *= 2)
    std::copy_n(begin, std::min(done, count - done), begin + done);
}

void ScrollUp() {
  auto& cells = console.screen.cells;
  std::copy(cells.begin() + kScreenColumns, cells.end(), cells.begin());
  BlankRows(kScreenRows, kScreenRows);
}

void LineFeed() {
  if (console.screen.cursorRow < kScreenRows) {
    ++console.screen.cursorRow;
    return;
  }
  ScrollUp();
}

// The bytes that act instead of showing: bell, backspace, line feed, carriage return.
bool IsControl(std::uint8_t ch) {
  return ch <= 13 && (ch == 7 || ch == 8 || ch == 10 || ch == 13);
}

// What the bytes 7, 8, 10 and 13 do when they are written.
enum class Controls : std::uint8_t {
  kAct,        // bell, backspace, line feed and carriage return act
  kShowGlyph,  // they show their glyphs, as every other byte does
};

// Glyphs into the cells from the cursor on, up to the end or, when control bytes act, up
// to the first of them; returns how many were stored. The cursor moves on, wrapping and
// scrolling after the last column. A row's share is stored in one loop: the editor
// redraws the whole screen for every key, so this is most of its drawing.
std::size_t PutCells(const std::uint8_t* glyphs, std::size_t count, Controls controls) {
  const bool controlsAct = controls == Controls::kAct;
  ScreenState& s = console.screen;
  std::size_t done = 0;
  while (done < count) {
    Cell* cell = &s.At(s.cursorColumn, s.cursorRow);
    Cell* const rowEnd = cell + (kScreenColumns - s.cursorColumn + 1);
    while (done < count && cell != rowEnd && !(controlsAct && IsControl(glyphs[done])))
      *cell++ = Cell{glyphs[done++], console.attr};
    s.cursorColumn = kScreenColumns + 1 - static_cast<int>(rowEnd - cell);
    if (cell != rowEnd) break;  // the end, or a control byte
    s.cursorColumn = 1;
    LineFeed();
  }
  return done;
}

const std::uint8_t* AsBytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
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
      PutCells(&ch, 1, Controls::kShowGlyph);
  }
}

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
  EndProgram(console.breakExitCode);
}

// Before a wait for a key: the display is brought up to date, unless another key has
// arrived already; then it waits until the keys have run dry.
void PresentBeforeKey() {
  if (console.backend != nullptr && !console.backend->KeyReady()) UpdateScreen();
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
  console.breakExitCode = code;
}

void StartConsole(ConsoleBackend& backend) {
  console = ConsoleState{};
  console.backend = &backend;
  console.attr = static_cast<std::uint8_t>(backend.StartAttribute() & ~kBlinkBit);
  BlankRows(1, kScreenRows);
  SetShutdownHook(ShutdownConsole);
}

void ResetConsole() {
  SetShutdownHook(nullptr);
  console = ConsoleState{};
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
  BlankRows(1, kScreenRows);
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
  const std::uint8_t* const bytes = AsBytes(text);
  std::size_t at = 0;
  while (at < text.size()) {
    at += PutCells(bytes + at, text.size() - at, Controls::kAct);
    if (at < text.size()) RawPut(bytes[at++]);
  }
}

void PutGlyphs(std::string_view text) {
  if (!MayWrite()) return;
  PutCells(AsBytes(text), text.size(), Controls::kShowGlyph);
}

void PutInt(std::int32_t n) {
  char digits[16];
  const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  PutText(std::string_view(digits, static_cast<std::size_t>(end - digits)));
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
    PresentBeforeKey();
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
  PresentBeforeKey();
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
