// The text console: an 80x25 colour screen with a cursor and the keyboard.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/screen.h"

namespace brind {

// Starts the console on a backend: the model is blank in the backend's start
// attribute (blink cleared) and the cursor at (1,1). The backend must outlive
// the run; the console gives it back on every way out of the program.
void StartConsole(ConsoleBackend& backend);
// The exit code a Ctrl-Break ends the program with from now on (255 at the start):
// once the record is safely written, a break no longer says "nothing saved".
void SetBreakExitCode(int code);
// Ends the console without ending the program, as the program's end would: what was
// drawn is presented and the backend shut down. For tests, which run the programs
// many times in one process.
void StopConsole();

std::uint8_t GetTextAttribute();
void SetTextAttribute(std::uint8_t attr);  // the whole byte
// Low 8 bits count: with any of bits 4-7 set, foreground c mod 16 and blink on;
// else foreground c and blink off. The background stays.
void SetForeground(int c);
void SetBackground(int c);  // background c mod 8; the rest stays

void ClearScreen();
void MoveTo(int column, int row);  // ignored when either lies outside the screen
int CursorColumn();
int CursorRow();
void PutChar(std::uint8_t ch);
void PutText(std::string_view text);
void PutInt(std::int32_t n);
// Like PutText, but every byte shows its glyph, 7, 8, 10 and 13 included: for
// texts from a file, which must never move the cursor or beep.
void PutGlyphs(std::string_view text);
void NewLine();
void SetCursorShape(int first, int last);

// Waits for a key without echo. An extended key gives 0, then its scan code. Before the
// wait the backend is brought up to date, unless a key has arrived already (a burst).
std::uint8_t GetKey();
// True when a key or a pending scan code waits; consumes nothing. Blocks until a key
// arrives (a resize or a stop repaints meanwhile); answers no only when there is no
// keyboard or a break ends the program.
bool KeyWaiting();

// Brings the backend up to date with the model (before a wait, and at the end).
void UpdateScreen();
// The model itself, for tests and backends.
const ScreenState& Screen();

}  // namespace brind
