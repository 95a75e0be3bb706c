// The decimal number field editor and its conversions between numbers and text.
#include "fieldkit/number_field.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "config/text_rules.h"
#include "console/console.h"
#include "console/keys.h"

namespace brind {
namespace {

using key::kBackspace;
using key::kCtrlY;
using key::kEnter;
using key::kEsc;

constexpr std::string_view kDigits = "1234567890";
// The value of the text with one more character at its end (it may be one longer
// than a Text holds).
std::int32_t ValueWithKey(const Text& text, std::uint8_t key) {
  std::array<char, Text::kCapacity + 1> candidate{};
  const std::string_view chars = text.Chars();
  chars.copy(candidate.data(), chars.size());
  candidate[chars.size()] = static_cast<char>(key);
  return ParseDecimal(std::string_view(candidate.data(), chars.size() + 1)).value_or(-1);
}

bool IsDigit(std::uint8_t key) {
  return kDigits.find(static_cast<char>(key)) != kDigits.npos;
}

// A negative value, or what Backspace left of one: a lone minus sign.
bool IsNegative(const Text& text) {
  return text.Length() > 0 && text.Chars()[0] == '-';
}

constexpr std::array<char, Text::kCapacity> kBlanks = [] {
  std::array<char, Text::kCapacity> blanks{};
  blanks.fill(' ');
  return blanks;
}();

}  // namespace

Text IntToText(std::int32_t value) {
  std::array<char, 11> digits{};
  std::size_t n = 0;
  std::int64_t rest = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  Text text;
  if (value < 0) text.Append('-');
  while (n > 0) text.Append(static_cast<std::uint8_t>(digits[--n]));
  return text;
}

std::int32_t TextToInt(const Text& text) {
  return ParseDecimal(text.Chars()).value_or(-1);
}

std::int32_t EditNumber(std::int32_t current, std::int32_t maximum) {
  const int firstColumn = CursorColumn();
  const int firstRow = CursorRow();
  Text text = IntToText(current);
  PutText(text.Chars());

  for (;;) {
    const std::uint8_t key = GetKey();

    if (key == kBackspace && text.Length() > 0) {
      MoveTo(CursorColumn() - 1, CursorRow());
      PutChar(' ');
      MoveTo(CursorColumn() - 1, CursorRow());
      text.length = static_cast<std::uint8_t>(text.Length() - 1);
    }

    if (IsDigit(key) && IsNegative(text)) {
      // A digit after a negative value (-1, an empty colour) starts the number afresh: added
      // to it, it would make a value below -1, which the field must never yield.
      if (key - '0' <= maximum) {
        MoveTo(firstColumn, firstRow);
        PutText(std::string_view(kBlanks.data(), text.Length()));
        MoveTo(firstColumn, firstRow);
        PutChar(key);
        text.Assign({});
        text.Append(key);
      }
    } else if (key != key::kExtended && key != kBackspace && key != kEnter && key != kCtrlY) {
      const bool lonelyZero = text == "0" && key == '0';
      if (ValueWithKey(text, key) <= maximum && IsDigit(key) && !lonelyZero) {
        PutChar(key);
        text.Append(key);  // a full text keeps its 255 characters
      }
    }

    if (key == kCtrlY) {
      const std::size_t length = text.Length();
      const int l = static_cast<int>(length);
      MoveTo(CursorColumn() - l, CursorRow());
      PutText(std::string_view(kBlanks.data(), length));
      MoveTo(CursorColumn() - l, CursorRow());
      text.Assign({});
    }

    if (key == kEsc) {
      text.Assign({});
      break;
    }

    if (key == key::kExtended) GetKey();  // the scan code of an extended key, dropped

    if (key == kEnter) break;
  }

  return TextToInt(text);
}

}  // namespace brind
