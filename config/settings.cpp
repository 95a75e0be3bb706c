// The settings table's checks and the look-up by name.
#include "config/settings.h"

namespace brind {
namespace {

// Every entry stands at the index of its id, so that SettingFor reaches it directly; a
// text's field on the screen is no wider than the record holds; a colour has its word.
constexpr bool TableIsSound() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& s = kSettings[i];
    if (static_cast<std::size_t>(s.id) != i) return false;
    const bool text = s.kind == SettingKind::kText;
    const bool color = s.kind == SettingKind::kColor;
    if (text != (s.capacity > 0) || text != (s.place.width > 0)) return false;
    if (text && static_cast<std::size_t>(s.place.width) > s.capacity) return false;
    if (color != (s.color != nullptr) || color != (s.colorMaximum > 0)) return false;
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

}  // namespace brind
