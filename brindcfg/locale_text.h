// Text in the locale's character set: what brindcfg reads from its arguments and
// files and writes to its output, and the code page 437 texts of the record. The character
// set itself is the program's, taken with UseLocaleCharset (termrules/locale_charset.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brind {

// One character of a text in the locale's character set, or one byte that
// starts no valid character there.
struct LocaleChar {
  char32_t code = 0;
  bool valid = false;
  std::string_view raw;  // its bytes in the text
};
std::vector<LocaleChar> DecodeLocale(std::string_view text);

// A character in the locale's character set; nothing where the set lacks it.
std::optional<std::string> EncodeLocale(char32_t code);

// "\x1b": how a byte that must not be written as it is appears in the output.
std::string HexEscape(unsigned char byte);

// A text from outside (an argument, a line of a file) made safe to show on a
// terminal: printable characters as they are; control characters (MayReachTerminal) and
// bytes that are no character of the locale as \xNN of their bytes.
std::string Printable(std::string_view raw);
// The same for a text quoted in a message, cut to its first 40 bytes or so (whole
// characters) with its length given, "abc... (104857600 bytes)": one long line of
// input cannot flood standard error.
std::string Excerpt(std::string_view raw);

// How a code page 437 text of the record is written.
enum class TextForm {
  kShown,   // show and get: the characters; codes 0-31, and any the locale cannot show, as \xNN
  kQuoted,  // export: the same in double quotes, with \\ and \" for a backslash and a quote
  kJson,    // a JSON string: Unicode text, \u00XX for codes 0-31
};
std::string FormatCp437(std::string_view cp437, TextForm form);

}  // namespace brind
