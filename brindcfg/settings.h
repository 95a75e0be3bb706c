// The settings of BRIND.CFG by name: their values as text, and the values a
// script may give them (what the editor's fields could produce).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "brindcfg/locale_text.h"
#include "config/record.h"
#include "config/settings.h"

namespace brind {

// The setting of that script name, given in any letter case ("SysOp-Name"); else nullptr.
const Setting* SettingNamed(std::string_view name);

// How a value is written where it is given.
enum class ValueSyntax : std::uint8_t {
  kPlain,   // set NAME=VALUE: a text as it is, in the locale's character set
  kImport,  // an import line: a text in double quotes with \\, \" and \xNN escapes
};

// A value ready to be stored: a text as code page 437 bytes, or a number
// (a colour, or 1 and 0 for yes and no).
struct SettingValue {
  std::string cp437;
  int number = 0;
};

// Reads a value for a setting and checks it. A value is taken when the record holds it
// as the editor stores it: a text of printable code page 437 characters (codes 32 to
// 255) within the record's capacity, a colour of -1 or 0 to the highest, yes or no
// (also true/false, on/off and 1/0, in any letter case); and always when it equals the
// value stored in `current`, as the editor's field gives back what it was given when
// nothing is typed. On success `error` is empty; otherwise it says what is wrong with
// the value and the rule.
struct ValueCheck {
  SettingValue value;
  std::string error;
};
ValueCheck CheckValue(const Setting& setting, std::string_view given, ValueSyntax syntax,
                      const ConfigRecord& current);

// Stores a checked value. A value equal to the stored one changes no byte; a
// text keeps the bytes behind its characters.
void StoreValue(ConfigRecord& record, const Setting& setting, const SettingValue& value);

// The value as show and get print it (kShown), as export writes it (kQuoted) or
// as JSON (kJson).
std::string FormatValue(const ConfigRecord& record, const Setting& setting, TextForm form);

// The number of a colour setting.
int ColorOf(const ConfigRecord& record, const Setting& setting);

// The name of a text-mode colour ("light cyan"), "empty" for -1, else empty.
std::string_view ColorName(int color);

}  // namespace brind
