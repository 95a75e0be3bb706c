// The five commands of cfgedit's menu; each edits the working record in place.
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

// Edits a text setting in its field and stores the result cut to the record's capacity.
void EditTextSetting(SettingId id) {
  const ScreenPlace& place = SettingFor(id).place;
  WithTextField(Editor().working, id, [&place](auto& field) {
    MoveTo(place.column, place.row);
    Text initial;
    initial.Assign(field.Chars());
    const Text result = EditText(initial, static_cast<std::int16_t>(place.width));
    field.Assign(result.Chars());
  });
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

void EditSysOpName() {
  EditTextSetting(SettingId::kSysOpName);
}

void EditBbsName() {
  EditTextSetting(SettingId::kBbsName);
}

void EditPhoneFormat() {
  const ScreenPalette& p = Editor().palette;
  const ScreenPlace& place = SettingFor(SettingId::kFormatPhone).place;
  std::uint8_t& format = Editor().working.FormatPhoneNumber;
  SetColors(0, p.highlight);
  MoveTo(1, 12);
  PutTextChecked("Use the spacebar to cycle through");
  NewLineChecked();
  for (;;) {
    MoveTo(place.column, place.row);
    PhoneFormatText(format);
    std::uint8_t key = GetKey();
    while (key != kSpace && key != kEnter) key = GetKey();
    if (key == kEnter) return;
    format = format == 0 ? 1 : 0;
  }
}

void EditColors() {
  const ScreenPalette& p = Editor().palette;
  for (const Setting& s : kSettings) {
    if (s.kind != SettingKind::kColor) continue;
    std::int16_t& value = Editor().working.*s.color;
    SetColors(p.bar, p.prompt);
    MoveTo(s.place.column, s.place.row);
    value = static_cast<std::int16_t>(EditNumber(value, s.colorMaximum) & 0xFFFF);
    // The bar colour stays as its field drew it until the next pass redraws the screen.
    if (s.id == SettingId::kBarColor) continue;
    MoveTo(s.place.column, s.place.row);
    SetColors(0, p.highlight);
    PutIntChecked(value);
    PutTextChecked(" ");
  }
}

void EditProtocol() {
  constexpr std::string_view kCommandLabel = "Command Line : ";
  const ScreenPalette& p = Editor().palette;
  const ScreenPlace& command = SettingFor(SettingId::kProtocolCommand).place;
  SetColors(p.bar, p.prompt);
  EditTextSetting(SettingId::kProtocolName);
  DrawLegend();
  SetColors(0, p.highlight);
  // The label ends where the field begins.
  MoveTo(command.column - static_cast<int>(kCommandLabel.size()), command.row);
  PutTextChecked(kCommandLabel);
  SetColors(p.bar, p.prompt);
  EditTextSetting(SettingId::kProtocolCommand);
}

}  // namespace brind
