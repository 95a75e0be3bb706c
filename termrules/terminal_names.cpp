// Terminal families by name, and values compared without regard to letter case.
#include "termrules/terminal_names.h"

#include <cstddef>

namespace brind {

// Matches a terminal's name against family prefixes, and a value against a known lower-case word,
// byte by byte without asking the locale.
bool StartsWithAny(std::string_view term, std::initializer_list<std::string_view> families) {
  for (std::string_view family : families) {
    // substr stops at the end of a shorter name, so "ans" is compared whole and fails against
    // "ansi".
    if (term.substr(0, family.size()) == family) return true;
  }
  return false;
}

bool IsBbsClient(std::string_view term) {
  return StartsWithAny(term, {"syncterm", "ansi", "pcansi"});
}

bool EqualsLowercase(std::string_view text, std::string_view lowercase) {
  if (text.size() != lowercase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // 'A' (65) plus 32 is 'a' (97); bytes outside A to Z stay as they are.
    const char small = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (small != lowercase[i]) return false;
  }
  return true;
}

}  // namespace brind
