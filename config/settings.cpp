// The settings table's checks, the look-up by name and the text fields reached through it.
#include "config/settings.h"

namespace brind {
namespace {

// Each entry has the accessors of its kind and no other: a text its field (on the screen no
// wider than the record holds), yes/no its byte and two answers, a colour its word, its
// highest value and its label.
constexpr bool AccessorsAreSound(const Setting& s) {
  const bool text = s.kind == SettingKind::kText;
  const bool yesNo = s.kind == SettingKind::kYesNo;
  const bool color = s.kind == SettingKind::kColor;
  if (text != (s.capacity > 0) || text != (s.place.width > 0)) return false;
  // TextFieldOf gives a field its capacity and both of its accessors together.
  if (text != (s.text.capacity > 0) || s.text.capacity != s.capacity) return false;
  if (text && static_cast<std::size_t>(s.place.width) > s.capacity) return false;
  if (yesNo != (s.flag != nullptr) || yesNo == s.answers.yes.empty() ||
      yesNo == s.answers.no.empty())
    return false;
  if (color != (s.color != nullptr) || color != (s.colorMaximum > 0)) return false;
  if (color && s.label.empty()) return false;
  // A label ends where the value begins, within the row.
  return static_cast<std::size_t>(s.place.column) > s.label.size();
}

// Every entry stands at the index of its id, so that SettingFor reaches it directly. The
// menu's lines are lettered from A, one row after the other from the first value's row,
// each beside its first setting; the settings of a line stand together and share its
// words. A colour that follows another on its row stands where that one's label and a
// value of two cells end, as the main screen writes them.
constexpr bool TableIsSound() {
  int lines = 0;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& s = kSettings[i];
    if (static_cast<std::size_t>(s.id) != i || !AccessorsAreSound(s)) return false;
    if (s.menu.words.empty()) return false;
    if (BeginsMenuLine(i)) {
      if (s.menu.letter != 'A' + lines || s.place.row != kSettings[0].place.row + lines)
        return false;
      ++lines;
    } else if (s.menu.words != kSettings[i - 1].menu.words) {
      return false;
    }
    if (FollowsOnItsRow(i) &&
        s.place.column != kSettings[i - 1].place.column + 2 + static_cast<int>(s.label.size()))
      return false;
  }
  return true;
}
static_assert(TableIsSound());
static_assert(kSettings.back().id == SettingId::kProtocolCommand);

}  // namespace

const Setting* FindSetting(std::string_view name) {
  for (const Setting& setting : kSettings)
    if (setting.name == name) return &setting;
  return nullptr;
}

std::string_view TextOf(const ConfigRecord& record, const Setting& setting) {
  if (setting.kind != SettingKind::kText) return {};
  return setting.text.chars(record);
}

void AssignText(ConfigRecord& record, const Setting& setting, std::string_view text) {
  if (setting.kind == SettingKind::kText) setting.text.assign(record, text);
}

}  // namespace brind
