// The locale's character set through setlocale and nl_langinfo, or by its name.
#include "termrules/locale_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>

namespace brind {

bool NamesUtf8(std::string_view name) {
  std::string lower;
  // Folds A to Z by hand, 'U' (85) to 'u' (117), so the result does not depend on the current
  // locale.
  for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string_view LocaleNamed() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty LC_ALL counts as unset and LC_CTYPE is tried next. The view points into the
    // environment, so changing the variable can invalidate it.
    if (value != nullptr && *value != 0) return value;
  }
  return {};
}

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the next setlocale call may overwrite the string it returned.
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && NamesUtf8(codeset);
  } else {
    // The failed setlocale changed nothing, so nl_langinfo would still describe the previous
    // locale.
    utf8 = NamesUtf8(LocaleNamed());
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

void UseLocaleCharset() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) return;
  if (NamesUtf8(LocaleNamed())) std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string CharsetName() {
  const char* name = nl_langinfo(CODESET);
  return name != nullptr ? name : "ANSI_X3.4-1968";
}

bool CharsetIsUtf8() {
  // Reflects the locale now in effect, so UseLocaleCharset has to run first for the environment to
  // count.
  return NamesUtf8(CharsetName());
}

}  // namespace brind
