// The commands of cfgedit's menu; each edits the working record in place.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "console/checked_output.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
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

// Every text field fits its row before the last column, which a field never writes into.
constexpr bool TextFieldsFitTheScreen() {
  for (const Setting& s : kSettings)
    if (s.kind == SettingKind::kText && s.place.column + s.place.width > kScreenColumns)
      return false;
  return true;
}
static_assert(TextFieldsFitTheScreen());

// What the editor draws below the menu starts on this row.
constexpr int kPanelRow = 12;

// Edits a text setting in its field and stores the result cut to the record's capacity.
void EditTextSetting(const Setting& s) {
  ConfigRecord& record = Editor().working;
  MoveTo(s.place.column, s.place.row);
  Text initial;
  initial.Assign(TextOf(record, s));
  const Text result = EditText(initial, static_cast<std::int16_t>(s.place.width));
  AssignText(record, s, result.Chars());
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
  MoveTo(1, kPanelRow);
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

// Space switches between the answers, written over the longer one's width; Enter ends.
void EditYesNo(const Setting& s) {
  const ScreenPalette& p = Editor().palette;
  std::uint8_t& answer = Editor().working.*s.flag;
  const std::size_t width = std::max(s.answers.yes.size(), s.answers.no.size());
  SetColors(0, p.highlight);
  MoveTo(1, kPanelRow);
  PutTextChecked("Use the spacebar to cycle through");
  NewLineChecked();
  for (;;) {
    std::string shown(answer != 0 ? s.answers.yes : s.answers.no);
    shown.resize(width, ' ');
    MoveTo(s.place.column, s.place.row);
    PutTextChecked(shown);
    std::uint8_t key = GetKey();
    while (key != kSpace && key != kEnter) key = GetKey();
    if (key == kEnter) return;
    answer = answer == 0 ? 1 : 0;
  }
}

// A colour typed as a number up to its highest, then written again in the highlight colour.
void EditColor(const Setting& s) {
  const ScreenPalette& p = Editor().palette;
  std::int16_t& value = Editor().working.*s.color;
  SetColors(p.bar, p.prompt);
  MoveTo(s.place.column, s.place.row);
  value = static_cast<std::int16_t>(EditNumber(value, s.colorMaximum) & 0xFFFF);
  // The bar colour stays as its field drew it until the next pass redraws the screen.
  if (s.id == SettingId::kBarColor) return;
  MoveTo(s.place.column, s.place.row);
  SetColors(0, p.highlight);
  PutIntChecked(value);
  PutTextChecked(" ");
}

void DrawPanel(Panel panel) {
  switch (panel) {
    case Panel::kNone:
      return;
    case Panel::kProtocolLegend:
      DrawLegend();
      return;
  }
}

void EditSetting(const Setting& s) {
  const ScreenPalette& p = Editor().palette;
  DrawPanel(s.panel);
  // A value that the main screen does not show gets its label now.
  if (s.shown == Shown::kWhileEdited) {
    SetColors(0, p.highlight);
    PutLabel(s);
  }
  switch (s.kind) {
    case SettingKind::kText:
      SetColors(p.bar, p.prompt);
      EditTextSetting(s);
      return;
    case SettingKind::kYesNo:
      EditYesNo(s);
      return;
    case SettingKind::kColor:
      EditColor(s);
      return;
  }
}

}  // namespace

void RunMenuCommand(std::uint8_t letter) {
  for (const Setting& s : kSettings)
    if (static_cast<std::uint8_t>(s.menu.letter) == letter) EditSetting(s);
}

}  // namespace brind
