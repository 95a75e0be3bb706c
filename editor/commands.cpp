// The five commands of cfgedit's menu; each edits the working record in place.
#include <string_view>

#include "console/checked_output.h"
#include "console/console.h"
#include "console/keys.h"
#include "editor/editor.h"
#include "fieldkit/number_field.h"
#include "fieldkit/text_field.h"

namespace brind {
namespace {

using key::kEnter;
using key::kSpace;

void Dashes(int times) {
  PutCharsChecked('-', times);
}

// Edits a record string in a field at (column, row) and stores the result cut to its capacity.
template <std::size_t N>
void EditStringField(ShortString<N>& field, int column, int row, std::int16_t width) {
  MoveTo(column, row);
  Text initial;
  initial.Assign(field.Chars());
  const Text result = EditText(initial, width);
  field.Assign(result.Chars());
}

void PhoneFormatText(std::uint8_t format) {
  PutTextChecked(format != 0 ? "Yes     (xxx) yyy-zzzz   " : "No      [               ]");
}

// "---", a title, 68 dashes and a line end: the heads of the legend panel.
void PanelHead(std::string_view title) {
  const ScreenPalette& p = Editor().palette;
  SetColors(0, p.bar);
  PutTextChecked("---");
  SetColors(0, p.prompt);
  PutTextChecked(title);
  SetColors(0, p.bar);
  Dashes(68);
  NewLineChecked();
}

void DrawLegend() {
  const ScreenPalette& p = Editor().palette;
  MoveTo(1, 12);
  PanelHead("Ledgend");
  SetColors(0, p.highlight);
  PutTextChecked("              %F = Filename     %P = Com Port     %B = Baudrate");
  NewLineChecked();
  SetColors(0, p.bar);
  Dashes(78);
  NewLineChecked();
  NewLineChecked();
  PanelHead("Example");
  SetColors(0, p.highlight);
  PutTextChecked(" GSZ : C:\\RA\\GSZ.EXE port %P speed %B sz %F");
  NewLineChecked();
  PutTextChecked(" DSZ : C:\\RA\\DSZ.COM port %P speed %B sz %F");
  NewLineChecked();
  SetColors(0, p.bar);
  Dashes(78);
  NewLineChecked();
}

}  // namespace

void CommandA() {
  EditStringField(Editor().working.SysOpName, 35, 4, 40);
}

void CommandB() {
  EditStringField(Editor().working.BbsName, 35, 5, 40);
}

void CommandC() {
  const ScreenPalette& p = Editor().palette;
  std::uint8_t& format = Editor().working.FormatPhoneNumber;
  SetColors(0, p.highlight);
  MoveTo(1, 12);
  PutTextChecked("Use the spacebar to cycle through");
  NewLineChecked();
  for (;;) {
    MoveTo(35, 6);
    PhoneFormatText(format);
    std::uint8_t key = GetKey();
    while (key != kSpace && key != kEnter) key = GetKey();
    if (key == kEnter) return;
    format = format == 0 ? 1 : 0;
  }
}

void CommandD() {
  struct ColourField {
    std::int16_t ConfigRecord::*field;
    int column;
    std::int32_t maximum;
    bool shownAgain;
  };
  static constexpr ColourField kFields[] = {
      {&ConfigRecord::ColorHighlight, 47, 15, true},
      {&ConfigRecord::ColorText, 57, 15, true},
      {&ConfigRecord::ColorPrompt, 69, 15, true},
      {&ConfigRecord::ColorBar, 78, 7, false},
  };
  const ScreenPalette& p = Editor().palette;
  for (const ColourField& f : kFields) {
    std::int16_t& value = Editor().working.*f.field;
    SetColors(p.bar, p.prompt);
    MoveTo(f.column, 7);
    value = static_cast<std::int16_t>(EditNumber(value, f.maximum) & 0xFFFF);
    if (!f.shownAgain) continue;
    MoveTo(f.column, 7);
    SetColors(0, p.highlight);
    PutIntChecked(value);
    PutTextChecked(" ");
  }
}

void CommandE() {
  const ScreenPalette& p = Editor().palette;
  ConfigRecord& r = Editor().working;
  SetColors(p.bar, p.prompt);
  EditStringField(r.ProtocolName, 35, 8, 20);
  DrawLegend();
  SetColors(0, p.highlight);
  MoveTo(10, 9);
  PutTextChecked("Command Line : ");
  SetColors(p.bar, p.prompt);
  EditStringField(r.ProtocolCommand, 25, 9, 50);
}

}  // namespace brind
