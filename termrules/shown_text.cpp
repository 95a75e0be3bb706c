// The one rule for what may reach a terminal, and its plainest form.
#include "termrules/shown_text.h"

namespace brind {

bool MayReachTerminal(char32_t code, std::string_view bytes, CharsetKind charset) {
  if (IsTerminalControl(code)) return false;
  if (charset == CharsetKind::kUtf8) return true;
  for (char c : bytes) {
    if (IsTerminalControl(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string WithControlsAsQuestionMarks(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (IsTerminalControl(static_cast<unsigned char>(c))) c = '?';
  }
  return shown;
}

}  // namespace brind
