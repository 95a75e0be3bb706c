// cfgedit: the program-wide state of the editor and its entry points.
#pragma once

#include <cstdint>

#include "config/record.h"
#include "config/settings.h"
#include "files/record_file.h"

namespace brind {

// The three colours every pass draws with, copied from the record at its top.
struct ScreenPalette {
  std::int16_t highlight = 0;
  std::int16_t prompt = 0;
  std::int16_t bar = 0;
};

// Everything the editor holds for the whole run.
struct EditorState {
  RecordFile file;           // BRIND.CFG, open from start-up to the exit
  ConfigRecord working;      // the only copy of the settings in memory
  ScreenPalette palette;     // the colours of the pass being drawn
  std::uint8_t menuKey = 0;  // as read at "Select : ", not upper-cased
};

EditorState& Editor();

// SetBackground with the low 8 bits of background, then SetForeground with those of foreground.
void SetColors(std::int16_t background, std::int16_t foreground);

void DrawMainScreen();
// Writes a setting's label, if it has one, so that it ends where the value begins.
void PutLabel(const Setting& setting);
// The command of the menu's line of `letter` (upper case): edits that line's settings in
// the order of the table, each in its field at its place; a key of no line edits nothing.
// A text is typed, yes/no switched with Space until Enter, a colour typed as a number.
void RunMenuCommand(std::uint8_t letter);

// Start-up: open BRIND.CFG, or create it with the default record, then read it.
void StartEditor();
// One pass of the main loop; returns true when the menu key was Enter.
bool RunPass();
// The exit: the exit screen, the save, the pause; ends the program with exit code 0.
[[noreturn]] void SaveAndExit();
// Start-up, the main loop and the exit, on a started console.
[[noreturn]] void RunEditor();

}  // namespace brind
