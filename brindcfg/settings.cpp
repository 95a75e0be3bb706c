// Values of the settings as text, both ways, and the rules of the editor's fields.
#include "brindcfg/settings.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "config/cp437.h"
#include "config/text_rules.h"
#include "files/names.h"
#include "termrules/locale_charset.h"
#include "termrules/shown_text.h"
#include "termrules/vga_palette.h"

namespace brind {
namespace {

// "text" in double quotes.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// At least four hexadecimal digits: 9 gives U+0009, while 0x1F600 gives U+1F600.
std::string CodePoint(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

// A text read into code page 437 bytes; for each byte, how it was written (for messages).
struct ReadText {
  std::string cp437;
  // One entry for each byte of cp437, at the same index, so that CheckText can quote a refused
  // character as it was given.
  std::vector<std::string> written;
  // Empty while the reading succeeds. Reading stops at the first error, so cp437 may then hold
  // only the beginning of the text.
  std::string error;
};

// Adds one character given in the locale's character set.
bool AddChar(ReadText& text, const LocaleChar& ch, std::size_t at) {
  // Each character taken so far is one byte of cp437, an escape included, so after "ab" the next
  // one is character 3.
  const std::string position = "character " + std::to_string(text.cp437.size() + 1);
  if (!ch.valid) {
    // No character can be named here, so the message gives the byte's place in the value as
    // written: offset 0 is byte 1.
    text.error = "byte " + std::to_string(at + 1) + " (" +
                 HexEscape(static_cast<unsigned char>(ch.raw[0])) + ") is not valid " +
                 CharsetName() + ", the locale's character set";
    return false;
  }
  // Tested before the lookup, which has no entry for a control such as U+0009 and would give the
  // wrong reason, that it is not in code page 437.
  if (IsTerminalControl(ch.code)) {
    text.error = position + " is the control character " + CodePoint(ch.code) +
                 "; a text holds printable characters only";
    return false;
  }
  // The pictures of the control codes are found too: U+263A gives code 1, which is left for
  // CheckText to judge.
  const std::optional<std::uint8_t> code = UnicodeToCp437(ch.code);
  if (!code) {
    text.error = position + " " + Quoted(Printable(ch.raw)) + " (" + CodePoint(ch.code) +
                 ") is not in code page 437";
    return false;
  }
  text.cp437 += static_cast<char>(*code);
  text.written.push_back(Quoted(Printable(ch.raw)));
  return true;
}

// The value of a digit in either letter case, or -1 for any other character, which ReadQuoted
// takes as a broken escape.
int HexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// A text as `set` takes it: every character as it is.
ReadText ReadPlain(std::string_view given) {
  ReadText text;
  std::size_t at = 0;
  for (const LocaleChar& ch : DecodeLocale(given)) {
    if (!AddChar(text, ch, at)) return text;
    // Counts the bytes as given, not the characters, so that the byte named in an error is right
    // after multibyte characters too.
    at += ch.raw.size();
  }
  return text;
}

// A text as `import` takes it: "...", with \\, \" and \xNN.
ReadText ReadQuoted(std::string_view given) {
  ReadText text;
  const std::vector<LocaleChar> chars = DecodeLocale(given);
  if (chars.empty() || chars.front().code != U'"') {
    text.error = "a text is written in double quotes";
    return text;
  }
  // The byte offset of chars[i], here just behind the opening quote; each branch below must move
  // it along with i.
  std::size_t at = 1;
  for (std::size_t i = 1; i < chars.size(); ++i) {
    const LocaleChar& ch = chars[i];
    if (ch.valid && ch.code == U'"') {
      if (i + 1 != chars.size()) text.error = "text after the closing double quote";
      return text;
    }
    // An invalid character goes to AddChar as well, which puts the error into words.
    if (!ch.valid || ch.code != U'\\') {
      if (!AddChar(text, ch, at)) return text;
      at += ch.raw.size();
      continue;
    }
    // 0 stands for a missing or invalid character; it matches no escape and so ends in the error
    // below.
    const char32_t next = i + 1 < chars.size() && chars[i + 1].valid ? chars[i + 1].code : 0;
    if (next == U'\\' || next == U'"') {
      // Both characters are ASCII, where the code point is also the code page 437 code, so no
      // lookup is needed.
      text.cp437 += static_cast<char>(next);
      text.written.push_back(next == U'\\' ? "\\\\" : "\\\"");
      at += 2;
      i += 1;
      continue;
    }
    // high stays -1 unless an x and a hexadecimal digit follow, and low is read only after a good
    // high, so the one test of low covers every broken escape.
    const int high = next == U'x' && i + 2 < chars.size() && chars[i + 2].valid
                         ? HexDigit(chars[i + 2].code)
                         : -1;
    const int low =
        high >= 0 && i + 3 < chars.size() && chars[i + 3].valid ? HexDigit(chars[i + 3].code) : -1;
    if (low < 0) {
      std::string escape = "\\";
      if (i + 1 < chars.size()) escape += Printable(chars[i + 1].raw);
      text.error = Quoted(escape) +
                   " is no escape: write \\\\ for a backslash, \\\" for a double quote, "
                   "\\xNN for the code NN (two hexadecimal digits)";
      return text;
    }
    // \x9B gives 9 * 16 + 11 = 155, the cent sign. Codes below 32 can be written this way too;
    // CheckText decides on them.
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    text.cp437 += static_cast<char>(byte);
    text.written.push_back(HexEscape(byte));
    at += 4;
    // The escape has four characters; the loop's own step takes the fourth.
    i += 3;
  }
  // Reached when the characters run out before a closing quote, also for a value that is a single
  // quote.
  text.error = "the closing double quote is missing";
  return text;
}

std::string CheckText(const Setting& setting, const ReadText& text, std::string_view stored) {
  // The stored text is accepted ahead of the rules below, so a record that already holds control
  // codes can be given its own value again. A reading error still comes first.
  if (!text.error.empty() || text.cp437 == stored) return text.error;
  for (std::size_t i = 0; i < text.cp437.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text.cp437[i]);
    if (IsTextCharacter(byte)) continue;
    return "character " + std::to_string(i + 1) + " " + text.written[i] + " is code " +
           std::to_string(byte) +
           " of code page 437, a control code; a text holds the printable characters, codes " +
           std::to_string(kFirstTextCharacter) + " to 255";
  }
  // One byte is one character in code page 437, so the size can be compared with the capacity
  // directly.
  const std::size_t capacity = setting.capacity;
  if (text.cp437.size() > capacity)
    return std::to_string(text.cp437.size()) + " characters; " + std::string(setting.name) +
           " holds at most " + std::to_string(capacity);
  return {};
}

// A colour as a script writes it: a decimal number of at most six digits (more than any
// colour word needs), a minus sign before a negative one and no plus sign.
std::optional<int> ReadNumber(std::string_view given) {
  // The sign is not counted: "-123456" has six digits and goes on to ParseDecimal, "1234567" is
  // refused here.
  const std::size_t digits = given.size() - (given.starts_with('-') ? 1 : 0);
  if (given.starts_with('+') || digits > 6) return std::nullopt;
  return ParseDecimal(given);
}

// The words scripts write for yes and no, in any letter case (as git config takes them).
std::optional<bool> ReadYesNo(std::string_view given) {
  struct Word {
    std::string_view word;
    bool yes;
  };
  static constexpr Word kWords[] = {{"yes", true}, {"no", false},  {"true", true}, {"false", false},
                                    {"on", true},  {"off", false}, {"1", true},    {"0", false}};
  for (const Word& w : kWords)
    if (SameIgnoringCase(given, w.word)) return w.yes;
  return std::nullopt;
}

std::string ColorRule(const Setting& setting) {
  return std::string(setting.id == SettingId::kBarColor ? "the bar colour" : "a colour") +
         " is -1 (empty) or 0 to " + std::to_string(setting.colorMaximum);
}

}  // namespace

// The pointer leads into kSettings itself; ImportReader depends on that when it subtracts
// kSettings.data() to get the setting's index.
const Setting* SettingNamed(std::string_view name) {
  for (const Setting& setting : kSettings)
    if (name.size() == setting.name.size() && SameIgnoringCase(name, setting.name)) return &setting;
  return nullptr;
}

// The branch for the setting's kind fills in either the value or the bare reason, and the end puts
// the given value in front of a reason. Callers must look at error before they use value.
ValueCheck CheckValue(const Setting& setting, std::string_view given, ValueSyntax syntax,
                      const ConfigRecord& current) {
  ValueCheck check;
  switch (setting.kind) {
    case SettingKind::kText: {
      // No character takes more than four bytes, in either syntax: a longer value is
      // refused before it is read character by character.
      const std::size_t longest = 4 * setting.capacity + 2;
      // With a capacity of 50 the limit is 202 bytes: fifty \xNN escapes of four bytes and the two
      // quotes.
      if (given.size() > longest) {
        check.error = "longer than any value of " + std::string(setting.name) +
                      ", which holds at most " + std::to_string(setting.capacity) + " characters";
        break;
      }
      const ReadText text = syntax == ValueSyntax::kPlain ? ReadPlain(given) : ReadQuoted(given);
      check.error = CheckText(setting, text, TextOf(current, setting));
      // Set even when the check failed, possibly to a part of the text; it counts only while error
      // is empty.
      check.value.cp437 = text.cp437;
      break;
    }
    case SettingKind::kYesNo:
      if (const std::optional<bool> yes = ReadYesNo(given)) {
        check.value.number = *yes ? 1 : 0;
      } else if (syntax == ValueSyntax::kImport && given.starts_with('"')) {
        // An import value still has its quotes here, so a quoted yes matches none of the words and
        // gets this more exact reason.
        check.error = "yes and no are written without double quotes";
      } else {
        check.error = std::string(setting.name) + " is yes or no (or true/false, on/off, 1/0)";
      }
      break;
    case SettingKind::kColor: {
      const std::optional<int> number = ReadNumber(given);
      // The stored number passes even outside the range: with a maximum of 15 and 200 in the
      // record, 200 is taken but 201 is not.
      const bool taken = number && (*number == current.*setting.color || *number == -1 ||
                                    (*number >= 0 && *number <= setting.colorMaximum));
      if (taken) {
        check.value.number = *number;
      } else if (syntax == ValueSyntax::kImport && given.starts_with('"')) {
        check.error = "a colour is a number, written without double quotes";
      } else {
        check.error = ColorRule(setting);
      }
      break;
    }
  }
  if (!check.error.empty()) {
    // A plain value gets quotes to set it off in the message; an import value is shown as written,
    // so a text's own quotes are not doubled.
    const std::string shown =
        syntax == ValueSyntax::kPlain ? Quoted(Excerpt(given)) : Excerpt(given);
    check.error = shown + ": " + check.error;
  }
  return check;
}

// Makes no check of its own: the value must come from a CheckValue without error for the same
// setting. A text uses only cp437, the other kinds only number.
void StoreValue(ConfigRecord& record, const Setting& setting, const SettingValue& value) {
  switch (setting.kind) {
    case SettingKind::kText:
      if (TextOf(record, setting) != value.cp437) AssignText(record, setting, value.cp437);
      break;
    case SettingKind::kYesNo:
      // Any byte other than 0 means yes and stays as it is while the answer is yes.
      if ((record.*setting.flag != 0) != (value.number != 0))
        record.*setting.flag = value.number != 0 ? 1 : 0;
      break;
    case SettingKind::kColor:
      // The field has 16 bits and ReadNumber lets six digits through; CheckValue's limits are what
      // keep larger numbers away from this cast.
      record.*setting.color = static_cast<std::int16_t>(value.number);
      break;
  }
}

std::string FormatValue(const ConfigRecord& record, const Setting& setting, TextForm form) {
  switch (setting.kind) {
    case SettingKind::kText:
      return FormatCp437(TextOf(record, setting), form);
    case SettingKind::kYesNo:
      // JSON has its own literals; the other forms use words that ReadYesNo accepts, so an
      // exported line can be imported again.
      if (form == TextForm::kJson) return record.*setting.flag != 0 ? "true" : "false";
      return record.*setting.flag != 0 ? "yes" : "no";
    case SettingKind::kColor:
      break;
  }
  // A colour is the same decimal number in every form, so form plays no part here.
  return std::to_string(ColorOf(record, setting));
}

int ColorOf(const ConfigRecord& record, const Setting& setting) {
  return record.*setting.color;
}

// ShowLines leaves out the parentheses when the name is empty.
std::string_view ColorName(int color) {
  if (color == -1) return "empty";
  return VgaColorName(color);
}

}  // namespace brind
