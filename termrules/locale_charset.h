// The locale's character set: whether the locale the environment names is UTF-8, and the
// character set a program that converts text through the C library takes from it.
#pragma once

#include <string>
#include <string_view>

namespace brind {

// Whether a character set's or locale's name says UTF-8 ("UTF-8", "en_US.utf8").
bool NamesUtf8(std::string_view name);

// The locale the environment names for the character set: LC_ALL, else LC_CTYPE, else LANG,
// the first that is set and not empty; empty when none is.
std::string_view LocaleNamed();

// Whether the locale's character set is UTF-8; the program's own locale is left as it
// was. A locale that is not installed (common when a login carries it to another host)
// is judged by its name.
bool LocaleIsUtf8();

// Takes the character set of LC_CTYPE from the environment for the program. A locale that is
// not installed but names UTF-8 gets C.UTF-8, as LocaleIsUtf8 judges such a locale by its name.
void UseLocaleCharset();
// The program's character set, as nl_langinfo(CODESET) names it ("UTF-8", "ISO-8859-1").
std::string CharsetName();
bool CharsetIsUtf8();

}  // namespace brind
