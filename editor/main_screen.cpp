// The main screen of cfgedit and SetColors.
#include <string>
#include <string_view>

#include "console/checked_output.h"
#include "console/console.h"
#include "editor/editor.h"
#include "version/version.h"

namespace brind {
namespace {

constexpr std::string_view kLabels[] = {"SysOp Name", "BBS Name", "Format Phone Number",
                                        "Brindovar Colors", "External Protocol"};

// A colour and, below 10 (negative values too), one space.
void PutValue(std::int16_t value) {
  PutIntChecked(value);
  if (value < 10) PutTextChecked(" ");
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

  MoveTo(1, 4);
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
  MoveTo(35, 4);
  PutGlyphsChecked(r.SysOpName.Chars());
  NewLineChecked();
  MoveTo(35, 5);
  PutGlyphsChecked(r.BbsName.Chars());
  NewLineChecked();
  MoveTo(35, 6);
  PutTextChecked(r.FormatPhoneNumber != 0 ? "Yes     (xxx) yyy-zzzz" : "No      [               ]");
  NewLineChecked();
  MoveTo(34, 7);
  PutTextChecked(" Highlight : ");
  PutValue(r.ColorHighlight);
  PutTextChecked(" Text : ");
  PutValue(r.ColorText);
  PutTextChecked(" Prompt : ");
  PutValue(r.ColorPrompt);
  PutTextChecked(" Bar : ");
  PutValue(r.ColorBar);
  MoveTo(35, 8);
  PutGlyphsChecked(r.ProtocolName.Chars());
  NewLineChecked();
  NewLineChecked();
  PutTextChecked("Select : ");
}

}  // namespace brind
