// The main screen of cfgedit and SetColors.
#include <cstddef>
#include <string>

#include "config/settings.h"
#include "console/checked_output.h"
#include "console/console.h"
#include "editor/editor.h"
#include "version/version.h"

namespace brind {
namespace {

// A colour and, below 10 (negative values too), one space.
void PutValue(std::int16_t value) {
  PutIntChecked(value);
  if (value < 10) PutTextChecked(" ");
}

void MoveToSetting(const Setting& s) {
  MoveTo(s.place.column, s.place.row);
}

// "  [A]  SysOp Name" and a line end.
void PutMenuLine(const MenuLine& line) {
  const ScreenPalette& p = Editor().palette;
  SetColors(0, p.bar);
  PutTextChecked("  [");
  SetColors(0, p.prompt);
  PutCharsChecked(static_cast<std::uint8_t>(line.letter));
  SetColors(0, p.bar);
  PutTextChecked("]  ");
  SetColors(0, p.highlight);
  PutTextChecked(line.words);
  NewLineChecked();
}

// The value of the setting at `index` where the main screen shows it: a text, each byte
// as its glyph, and yes/no as its answer, each at its place with a line end after it; a
// colour after its label, which follows the colour before it on its row.
void PutSetting(const ConfigRecord& r, std::size_t index) {
  const Setting& s = kSettings[index];
  switch (s.kind) {
    case SettingKind::kText:
      PutLabel(s);
      MoveToSetting(s);
      PutGlyphsChecked(TextOf(r, s));
      NewLineChecked();
      return;
    case SettingKind::kYesNo:
      PutLabel(s);
      MoveToSetting(s);
      PutTextChecked(r.*s.flag != 0 ? s.answers.yes : s.answers.no);
      NewLineChecked();
      return;
    case SettingKind::kColor:
      if (FollowsOnItsRow(index)) {
        PutTextChecked(s.label);
      } else {
        PutLabel(s);
      }
      PutValue(r.*s.color);
      return;
  }
}

}  // namespace

void SetColors(std::int16_t background, std::int16_t foreground) {
  SetBackground(background & 0xFF);
  SetForeground(foreground & 0xFF);
}

void PutLabel(const Setting& setting) {
  if (setting.label.empty()) return;
  MoveTo(setting.place.column - static_cast<int>(setting.label.size()), setting.place.row);
  PutTextChecked(setting.label);
}

void DrawMainScreen() {
  const ScreenPalette& p = Editor().palette;
  const ConfigRecord& r = Editor().working;

  SetColors(p.bar, p.highlight);
  PutTextChecked(" Brindovar ");
  PutTextChecked(std::string("v") + kVersion);
  PutTextChecked(" ");
  SetColors(p.bar, p.prompt);
  PutCharsChecked(179);
  SetColors(p.bar, p.highlight);
  PutTextChecked(" By Oskvarn Dulmetre of Pendlewick Productions               ");

  // The menu's lines stand beside the values, from the row of the first.
  MoveTo(1, kSettings.front().place.row);
  for (std::size_t i = 0; i < kSettings.size(); ++i)
    if (BeginsMenuLine(i)) PutMenuLine(kSettings[i].menu);

  SetColors(0, p.highlight);
  for (std::size_t i = 0; i < kSettings.size(); ++i)
    if (kSettings[i].shown == Shown::kOnMainScreen) PutSetting(r, i);
  NewLineChecked();
  PutTextChecked("Select : ");
}

}  // namespace brind
