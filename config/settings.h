// The settings table: each setting whole in one entry (its name for scripts, kind, the
// record's field it reads and writes, its line of the editor's menu, its label, the place
// where the editor shows and edits it). The editor and brindcfg both read it; a setting is
// added here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/record.h"

namespace brind {

enum class SettingKind : std::uint8_t { kText, kYesNo, kColor };

// In record order, the order of the table.
enum class SettingId : std::uint8_t {
  kSysOpName,
  kBbsName,
  kFormatPhone,
  kHighlightColor,
  kTextColor,
  kPromptColor,
  kBarColor,
  kProtocolName,
  kProtocolCommand,
};

// Where the editor shows a value and edits it, in screen cells counted from 1.
struct ScreenPlace {
  int column = 0;
  int row = 0;
  int width = 0;  // the cells of a text field; 0 for a value that is not typed as a text
};

// The line of the editor's menu whose command edits a setting: "  [A]  SysOp Name". The
// settings of one line stand together in the table; its command edits them in that order.
struct MenuLine {
  char letter = 0;           // the key at "Select : ", in either letter case
  std::string_view words{};  // after the letter
};

// Where the editor shows a value.
enum class Shown : std::uint8_t {
  kOnMainScreen,  // on the main screen, and in its field while its command runs
  kWhileEdited,   // only while its command runs, its label drawn then
};

// What the editor draws below the menu before a setting's field is edited.
enum class Panel : std::uint8_t {
  kNone,
  kProtocolLegend,  // the placeholders of a protocol's command line, and examples
};

// A text setting's field of the record, reached without its capacity in the type.
struct TextField {
  std::size_t capacity = 0;  // the characters the record holds
  std::string_view (*chars)(const ConfigRecord&) = nullptr;
  // Stores the first `capacity` characters; the bytes behind them stay as they were.
  void (*assign)(ConfigRecord&, std::string_view) = nullptr;
};

// A yes/no setting's two answers as the editor shows them.
struct Answers {
  std::string_view yes{};
  std::string_view no{};
};

struct Setting {
  SettingId id;
  std::string_view name;  // for scripts: "sysop-name"
  SettingKind kind;
  MenuLine menu;
  std::string_view label{};  // written before the value, ending where it begins: " Text : "
  ScreenPlace place;
  Shown shown = Shown::kOnMainScreen;
  Panel panel = Panel::kNone;
  std::size_t capacity = 0;                     // a text: the characters the record holds; else 0
  TextField text{};                             // a text: its field; else empty
  std::uint8_t ConfigRecord::*flag = nullptr;   // yes/no: its byte, 0 no, any other yes
  Answers answers{};                            // yes/no: as the editor shows them
  int colorMaximum = 0;                         // a colour: its highest value; else 0
  std::int16_t ConfigRecord::*color = nullptr;  // a colour: its word in the record
};

// The capacity of a text field of the record.
template <std::size_t N>
constexpr std::size_t CapacityOf(ShortString<N> ConfigRecord::*) {
  return N;
}

// The text field of the record that `field` names.
template <auto field>
constexpr TextField TextFieldOf() {
  return {CapacityOf(field),
          [](const ConfigRecord& r) -> std::string_view { return (r.*field).Chars(); },
          [](ConfigRecord& r, std::string_view text) { (r.*field).Assign(text); }};
}

namespace settings_table {

constexpr Setting TextSetting(SettingId id, std::string_view name, MenuLine menu, TextField field,
                              ScreenPlace place, std::string_view label = {},
                              Shown shown = Shown::kOnMainScreen, Panel panel = Panel::kNone) {
  return {.id = id,
          .name = name,
          .kind = SettingKind::kText,
          .menu = menu,
          .label = label,
          .place = place,
          .shown = shown,
          .panel = panel,
          .capacity = field.capacity,
          .text = field};
}

constexpr Setting YesNoSetting(SettingId id, std::string_view name, MenuLine menu,
                               std::uint8_t ConfigRecord::*flag, Answers answers,
                               ScreenPlace place) {
  return {.id = id,
          .name = name,
          .kind = SettingKind::kYesNo,
          .menu = menu,
          .place = place,
          .flag = flag,
          .answers = answers};
}

constexpr Setting ColorSetting(SettingId id, std::string_view name, MenuLine menu,
                               std::string_view label, int maximum,
                               std::int16_t ConfigRecord::*word, ScreenPlace place) {
  return {.id = id,
          .name = name,
          .kind = SettingKind::kColor,
          .menu = menu,
          .label = label,
          .place = place,
          .colorMaximum = maximum,
          .color = word};
}

}  // namespace settings_table

// In record order. The menu's lines stand beside the values of their first settings, one
// row after the other; the colours share a row, each value after the label that ends at its
// field.
inline constexpr auto kSettings = [] {
  using namespace settings_table;
  using enum SettingId;
  using R = ConfigRecord;
  constexpr MenuLine kColors = {'D', "Brindovar Colors"};
  constexpr MenuLine kProtocol = {'E', "External Protocol"};
  return std::to_array<Setting>({
      TextSetting(kSysOpName, "sysop-name", {'A', "SysOp Name"}, TextFieldOf<&R::SysOpName>(),
                  {35, 4, 40}),
      TextSetting(kBbsName, "bbs-name", {'B', "BBS Name"}, TextFieldOf<&R::BbsName>(), {35, 5, 40}),
      YesNoSetting(kFormatPhone, "format-phone", {'C', "Format Phone Number"},
                   &R::FormatPhoneNumber, {"Yes     (xxx) yyy-zzzz", "No      [               ]"},
                   {35, 6}),
      ColorSetting(kHighlightColor, "highlight-color", kColors, " Highlight : ", 15,
                   &R::ColorHighlight, {47, 7}),
      ColorSetting(kTextColor, "text-color", kColors, " Text : ", 15, &R::ColorText, {57, 7}),
      ColorSetting(kPromptColor, "prompt-color", kColors, " Prompt : ", 15, &R::ColorPrompt,
                   {69, 7}),
      ColorSetting(kBarColor, "bar-color", kColors, " Bar : ", 7, &R::ColorBar, {78, 7}),
      TextSetting(kProtocolName, "protocol-name", kProtocol, TextFieldOf<&R::ProtocolName>(),
                  {35, 8, 20}),
      TextSetting(kProtocolCommand, "protocol-command", kProtocol,
                  TextFieldOf<&R::ProtocolCommand>(), {25, 9, 50},
                  "Command Line : ", Shown::kWhileEdited, Panel::kProtocolLegend),
  });
}();

// The entry of a setting.
constexpr const Setting& SettingFor(SettingId id) {
  return kSettings[static_cast<std::size_t>(id)];
}

// The entry at `index` begins a line of the menu: the first of the table, or one whose
// letter differs from the entry before it.
constexpr bool BeginsMenuLine(std::size_t index) {
  return index == 0 || kSettings[index].menu.letter != kSettings[index - 1].menu.letter;
}

// The colour at `index` follows the one before it on its row: its label is written after
// that value, wherever the value ended.
constexpr bool FollowsOnItsRow(std::size_t index) {
  return index > 0 && kSettings[index].kind == SettingKind::kColor &&
         kSettings[index - 1].kind == SettingKind::kColor &&
         kSettings[index - 1].place.row == kSettings[index].place.row;
}

// The setting of that script name, or nullptr.
const Setting* FindSetting(std::string_view name);

// The characters of a text setting; a setting of another kind has none.
std::string_view TextOf(const ConfigRecord& record, const Setting& setting);

// Stores a text setting's value, cut to its capacity; the bytes behind it stay as they were.
// A setting of another kind takes no text: nothing is stored.
void AssignText(ConfigRecord& record, const Setting& setting, std::string_view text);

}  // namespace brind
