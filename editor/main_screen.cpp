// The main screen of cfgedit and SetColors.
#include <string>
#include <string_view>

#include "config/settings.h"
#include "console/checked_output.h"
#include "console/console.h"
#include "editor/editor.h"
#include "version/version.h"

namespace brind {
namespace {

constexpr std::string_view kLabels[] = {"SysOp Name", "BBS Name", "Format Phone Number",
                                        "Brindovar Colors", "External Protocol"};

constexpr std::string_view kHighlightLabel = " Highlight : ";

// A colour and, below 10 (negative values too), one space.
void PutValue(std::int16_t value) {
  PutIntChecked(value);
  if (value < 10) PutTextChecked(" ");
}

void MoveToSetting(SettingId id) {
  const ScreenPlace& place = SettingFor(id).place;
  MoveTo(place.column, place.row);
}

// A text setting's value at its place, each byte as its glyph; then a line end.
void PutTextSetting(const ConfigRecord& r, SettingId id) {
  MoveToSetting(id);
  WithTextField(r, id, [](const auto& field) { PutGlyphsChecked(field.Chars()); });
  NewLineChecked();
}

}  // namespace

void SetColors(std::int16_t background, std::int16_t foreground) {
  SetBackground(background & 0xFF);
  SetForeground(foreground & 0xFF);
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
  MoveTo(1, SettingFor(SettingId::kSysOpName).place.row);
  for (int i = 0; i < 5; ++i) {
    SetColors(0, p.bar);
    PutTextChecked("  [");
    SetColors(0, p.prompt);
    PutCharsChecked(static_cast<std::uint8_t>('A' + i));
    SetColors(0, p.bar);
    PutTextChecked("]  ");
    SetColors(0, p.highlight);
    PutTextChecked(kLabels[i]);
    NewLineChecked();
  }

  SetColors(0, p.highlight);
  PutTextSetting(r, SettingId::kSysOpName);
  PutTextSetting(r, SettingId::kBbsName);
  MoveToSetting(SettingId::kFormatPhone);
  PutTextChecked(r.FormatPhoneNumber != 0 ? "Yes     (xxx) yyy-zzzz" : "No      [               ]");
  NewLineChecked();
  // The colours' row, its first value where the highlight colour's field begins.
  const ScreenPlace& colors = SettingFor(SettingId::kHighlightColor).place;
  MoveTo(colors.column - static_cast<int>(kHighlightLabel.size()), colors.row);
  PutTextChecked(kHighlightLabel);
  PutValue(r.ColorHighlight);
  PutTextChecked(" Text : ");
  PutValue(r.ColorText);
  PutTextChecked(" Prompt : ");
  PutValue(r.ColorPrompt);
  PutTextChecked(" Bar : ");
  PutValue(r.ColorBar);
  PutTextSetting(r, SettingId::kProtocolName);
  NewLineChecked();
  PutTextChecked("Select : ");
}

}  // namespace brind
