// The settings table: each setting's name for scripts, kind, capacity, colour maximum and
// the place where the editor shows and edits it. The editor and brindcfg both read it.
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

struct Setting {
  SettingId id;
  std::string_view name;  // for scripts: "sysop-name"
  SettingKind kind;
  std::size_t capacity;               // a text: the characters the record holds; else 0
  int colorMaximum;                   // a colour: its highest value; else 0
  std::int16_t ConfigRecord::*color;  // a colour: its word in the record; else nullptr
  ScreenPlace place;
};

// The capacity of a text field of the record.
template <std::size_t N>
constexpr std::size_t CapacityOf(ShortString<N> ConfigRecord::*) {
  return N;
}

// In record order. A text: the record's capacity and the place and width of its field; a
// colour: its highest value, its word and the place of its field; yes/no: where it is shown.
inline constexpr std::array<Setting, 9> kSettings = [] {
  using enum SettingId;
  using R = ConfigRecord;
  constexpr auto text = [](SettingId id, std::string_view name, std::size_t capacity,
                           ScreenPlace place) {
    return Setting{id, name, SettingKind::kText, capacity, 0, nullptr, place};
  };
  constexpr auto yesNo = [](SettingId id, std::string_view name, ScreenPlace place) {
    return Setting{id, name, SettingKind::kYesNo, 0, 0, nullptr, place};
  };
  constexpr auto color = [](SettingId id, std::string_view name, int maximum, std::int16_t R::*word,
                            ScreenPlace place) {
    return Setting{id, name, SettingKind::kColor, 0, maximum, word, place};
  };
  return std::array<Setting, 9>{{
      text(kSysOpName, "sysop-name", CapacityOf(&R::SysOpName), {35, 4, 40}),
      text(kBbsName, "bbs-name", CapacityOf(&R::BbsName), {35, 5, 40}),
      yesNo(kFormatPhone, "format-phone", {35, 6}),
      color(kHighlightColor, "highlight-color", 15, &R::ColorHighlight, {47, 7}),
      color(kTextColor, "text-color", 15, &R::ColorText, {57, 7}),
      color(kPromptColor, "prompt-color", 15, &R::ColorPrompt, {69, 7}),
      color(kBarColor, "bar-color", 7, &R::ColorBar, {78, 7}),
      text(kProtocolName, "protocol-name", CapacityOf(&R::ProtocolName), {35, 8, 20}),
      text(kProtocolCommand, "protocol-command", CapacityOf(&R::ProtocolCommand), {25, 9, 50}),
  }};
}();

// The entry of a setting.
constexpr const Setting& SettingFor(SettingId id) {
  return kSettings[static_cast<std::size_t>(id)];
}

// The setting of that script name, or nullptr.
const Setting* FindSetting(std::string_view name);

// Calls f with the field of a text setting, a ShortString of the record's own capacity.
template <typename Record, typename F>
decltype(auto) WithTextField(Record& record, SettingId id, F&& f) {
  switch (id) {
    case SettingId::kSysOpName:
      return f(record.SysOpName);
    case SettingId::kBbsName:
      return f(record.BbsName);
    case SettingId::kProtocolName:
      return f(record.ProtocolName);
    default:
      return f(record.ProtocolCommand);
  }
}

}  // namespace brind
