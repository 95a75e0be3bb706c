// The main screen of cfgedit and SetColors.
#include <cstdio>
#include <string_view>

#include "console.h"
#include "editor.h"

namespace brind {
namespace {

constexpr std::string_view kLabels[] = {"SysOp Name", "BBS Name", "Format Phone Number",
                                        "Brindovar Colors", "External Protocol"};

// Every console write is followed by CheckIo.
void Put(std::string_view text) {
  PutText(text);
  CheckIo();
}

void PutValue(std::int16_t value) {
  PutInt(value);
  CheckIo();
  if (value < 10) Put(" ");
}

// A string from the file: control bytes show as glyphs, never act.
template <std::size_t N>
void PutString(const ShortString<N>& s) {
  PutGlyphs(s.Chars());
  CheckIo();
}

void Line() {
  NewLine();
  CheckIo();
}

}  // namespace

EditorState& Editor() {
  static EditorState state;
  return state;
}

void SetColors(std::int16_t background, std::int16_t foreground) {
  SetBackground(background & 0xFF);
  SetForeground(foreground & 0xFF);
}

void DrawMainScreen() {
  const ScreenPalette& p = Editor().palette;
  const ConfigRecord& r = Editor().working;

  SetColors(p.bar, p.highlight);
  Put(" Brindovar ");
  Put("v1.10a");
  Put(" ");
  SetColors(p.bar, p.prompt);
  PutChar(179);
  CheckIo();
  SetColors(p.bar, p.highlight);
  Put(" By Oskvarn Dulmetre of Pendlewick Productions               ");

  MoveTo(1, 4);
  for (int i = 0; i < 5; ++i) {
    SetColors(0, p.bar);
    Put("  [");
    SetColors(0, p.prompt);
    PutChar(static_cast<std::uint8_t>('A' + i));
    CheckIo();
    SetColors(0, p.bar);
    Put("]  ");
    SetColors(0, p.highlight);
    Put(kLabels[i]);
    Line();
  }

  SetColors(0, p.highlight);
  MoveTo(35, 4);
  PutString(r.SysOpName);
  Line();
  MoveTo(35, 5);
  PutString(r.BbsName);
  Line();
  MoveTo(35, 6);
  Put(r.FormatPhoneNumber != 0 ? "Yes     (xxx) yyy-zzzz" : "No      [               ]");
  Line();
  MoveTo(34, 7);
  Put(" Highlight : ");
  PutValue(r.ColorHighlight);
  Put(" Text : ");
  PutValue(r.ColorText);
  Put(" Prompt : ");
  PutValue(r.ColorPrompt);
  Put(" Bar : ");
  PutValue(r.ColorBar);
  MoveTo(35, 8);
  PutString(r.ProtocolName);
  Line();
  Line();
  Put("Select : ");
}

}  // namespace brind
