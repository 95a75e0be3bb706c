// The number field editor and the number conversions, on the memory backend.
#include "fieldkit/number_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"
#include "files/record_file.h"
#include "runtime/ctrl_break.h"
#include "tests/support/fieldkit_fixture.h"
#include "tests/support/keys.h"
#include "tests/support/program_stop.h"
#include "tests/support/screen_text.h"

namespace brind {
namespace {

using test::AttrRow;
using test::RowText;

using test::RunUntilEnd;
using namespace test::pc;  // the keys as the memory console takes them

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::uint8_t kOutside = 0x07;  // the dots around the field
constexpr std::uint8_t kField = 0x4F;    // white on red, set by the caller
// One letter per cell: 'f' in the field attribute, '.' in the outside one, '?' otherwise.
const std::map<std::uint8_t, char> kFieldLegend = {{kField, 'f'}, {kOutside, '.'}};
constexpr int kColumn = 47;  // the highlight colour's place on row 7
constexpr int kRow = 7;

class NumberFieldTest : public test::FieldkitConsoleTest {
 protected:
  NumberFieldTest() : FieldkitConsoleTest(kOutside) {}

  // Dots on every cell, so that any write shows; then the field's colours.
  static void Prepare() {
    FillWithDots(kOutside);
    SetTextAttribute(kField);
    MoveTo(kColumn, kRow);
  }

  int Edit(std::int32_t current, std::int32_t maximum, const std::string& keys,
           std::int32_t& result) {
    backend.AddKeys(keys);
    return RunUntilEnd([&] { result = EditNumber(current, maximum); });
  }
};

struct NumberCase {
  std::int32_t current;
  std::int32_t maximum;
  std::string keys;  // ending with Enter or Esc
  std::int32_t result;
  std::string shown;  // the cells the field wrote, from its first column on
  int offset;         // cursor column minus the field's first column at the end
};

TEST_F(NumberFieldTest, KeysInAColourField) {
  const std::vector<NumberCase> cases = {
      // Enter first returns the value shown, whatever the maximum.
      {5, 15, "\r", 5, "5", 1},
      {0, 15, "\r", 0, "0", 1},
      {-1, 15, "\r", -1, "-1", 2},
      {kMax, 15, "\r", kMax, "2147483647", 10},
      {kMin, 15, "\r", kMin, "-2147483648", 11},
      // Digits are added at the end while the value stays within the maximum.
      {1, 15, "5\r", 15, "15", 2},
      {1, 15, "6\r", 1, "1", 1},
      {15, 15, "0123456789\r", 15, "15", 2},
      {1, 15, "\b9\r", 9, "9", 1},
      {5, 7, "\b8\b7\r", 7, "7", 1},
      // Backspace and Ctrl-Y down to nothing give -1; the cells are blanked.
      {12, 15, "\b\b\r", -1, "  ", 0},
      {12, 15, "\b\b\b\r", -1, "  ", 0},
      {12, 15, "\x19\r", -1, "  ", 0},
      {12, 15,
       "\x19"
       "7\r",
       7, "7 ", 1},
      // Esc gives -1 and leaves the digits on the screen.
      {7, 15, "\x1b", -1, "7", 1},
      {1, 15, "3\x1b", -1, "13", 2},
      // A lone zero takes no second zero; a leading zero does not change the value.
      {5, 15, "\b00\r", 0, "0", 1},
      {5, 15, "\b05\r", 5, "05", 2},
      {5, 15, "\b010\r", 10, "010", 3},
      // Everything but digits, Backspace, Ctrl-Y, Enter and Esc is ignored.
      {3, 15, "a +-\t\x03\x01\x7f\xb0\r", 3, "3", 1},
      {1, 15, kLeft + kHome + kDelete + kF1 + "5\r", 15, "15", 2},
      // The scan code of an extended key is dropped, even where it equals a key code
      // of its own: Alt-N gives 49 ("1"), Alt-P 25 (Ctrl-Y), Alt-[ 27 (Esc); and 8 (Backspace).
      {4, 15, Ext(49) + Ext(25) + Ext(27) + Ext(8) + "\r", 4, "4", 1},
      // From a negative value (-1, an empty colour) the first digit starts the number afresh,
      // under the maximum; the cells of the old value are blanked. The field yields -1 or 0
      // to its maximum.
      {-1, 15, "234\r", 2, "2 ", 1},
      {-1, 15, "15\r", 15, "15", 2},
      {-1, 15, "16\r", 1, "1 ", 1},
      {-1, 15, "0\r", 0, "0 ", 1},
      {-1, 15, "00\r", 0, "0 ", 1},
      {-1, 15, "05\r", 5, "05", 2},
      {-1, 7, "9\r", -1, "-1", 2},
      {-1, 7, "97\r", 7, "7 ", 1},
      {-1, 15, "99999999999\r", 9, "9 ", 1},
      {-1, 15, "a +-\r", -1, "-1", 2},
      {-1, 15, "\b5\r", 5, "5 ", 1},
      {-1, 15, "\b\r", -1, "- ", 1},
      {-1, 15, "\b\b3\r", 3, "3 ", 1},
      {-1, 15,
       "\x19"
       "7\r",
       7, "7 ", 1},
      {-1, 15, "3\x1b", -1, "3 ", 1},
      {-1, 15, "\x1b", -1, "-1", 2},
      // A negative value stored by another program: shown and returned as it is until a digit
      // replaces it.
      {-5, 15, "\r", -5, "-5", 2},
      {-5, 15, "\x1b", -1, "-5", 2},
      {-5, 15, "12\r", 12, "12", 2},
      {-5, 7, "8\r", -5, "-5", 2},
      {-5, 15, "\b\r", -1, "- ", 1},
      {-12, 15, "4\r", 4, "4  ", 1},
      {-32768, 15, "9\r", 9, "9     ", 1},
      {kMin, 15, "3\r", 3, "3          ", 1},
      // Beyond the 32-bit range the text is no number: -1, which is within a maximum of -1 or more.
      {214748364, kMax, "7\r", kMax, "2147483647", 10},
      {214748364, kMax, "8\r", -1, "2147483648", 10},
  };
  for (const NumberCase& c : cases) {
    std::string keys;
    for (char ch : c.keys) keys += std::to_string(static_cast<unsigned char>(ch)) + " ";
    SCOPED_TRACE(testing::Message()
                 << "current " << c.current << " maximum " << c.maximum << " keys " << keys);
    Prepare();
    SetCursorShape(2, 3);
    const ScreenState before = Screen();
    std::int32_t result = 0;
    ASSERT_EQ(Edit(c.current, c.maximum, c.keys, result), -1) << "the keys ran out";
    EXPECT_EQ(result, c.result);

    std::string text = RowText(before, kRow);
    std::string attrs = AttrRow(before, kRow, kFieldLegend);
    const std::size_t first = kColumn - 1;
    text.replace(first, c.shown.size(), c.shown);
    attrs.replace(first, c.shown.size(), c.shown.size(), 'f');
    EXPECT_EQ(RowText(Screen(), kRow), text);
    EXPECT_EQ(AttrRow(Screen(), kRow, kFieldLegend), attrs);
    EXPECT_EQ(RowText(Screen(), kRow + 1), RowText(before, kRow + 1));
    EXPECT_EQ(CursorColumn(), kColumn + c.offset);
    EXPECT_EQ(CursorRow(), kRow);
    EXPECT_EQ(Screen().cursorFirst, 2);  // the shape is left as it was
    EXPECT_EQ(Screen().cursorLast, 3);
  }
}

// Beyond the 32-bit range the text is no number, which passes a maximum of -1 or more: from
// 214748364 with the largest maximum, 246 more digits fill the text (255 characters); the 9
// that follows is echoed, but the text has no room for it.
TEST_F(NumberFieldTest, AFullTextEchoesADigitWithoutKeepingIt) {
  Prepare();
  std::int32_t result = 0;
  ASSERT_EQ(Edit(214748364, kMax, std::string(246, '5') + "9\r", result), -1);
  EXPECT_EQ(result, -1);
  // The echo goes on over the row ends: the 256th cell from (47,7) is (62,10).
  EXPECT_EQ(Screen().At(61, 10).ch, '5');
  EXPECT_EQ(Screen().At(62, 10).ch, '9');
  EXPECT_EQ(Screen().At(80, 7).ch, '5');
  EXPECT_EQ(Screen().At(63, 10).ch, '.');
  EXPECT_EQ(CursorColumn(), 63);
  EXPECT_EQ(CursorRow(), 10);
}

// A negative value that ran past column 80 (the bar colour's place is column 78) is blanked
// whole when a digit replaces it, on both rows.
TEST_F(NumberFieldTest, ADigitReplacesANegativeValueAcrossTheRowEnd) {
  FillWithDots(kOutside);
  SetTextAttribute(kField);
  MoveTo(78, kRow);
  std::int32_t result = 0;
  ASSERT_EQ(Edit(-32768, 7, "3\r", result), -1);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(RowText(Screen(), kRow).substr(77), "3  ");
  EXPECT_EQ(RowText(Screen(), kRow + 1).substr(0, 4), "   .");
  EXPECT_EQ(CursorColumn(), 79);
  EXPECT_EQ(CursorRow(), kRow);
}

TEST_F(NumberFieldTest, CtrlBreakInsideTheFieldEndsWith255) {
  Prepare();
  std::int32_t result = 0;
  EXPECT_EQ(Edit(3, 15, "1", result), 255);  // the keys run out: no Enter
}

TEST(IntToText, DecimalDigitsWithAMinusSign) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "0"},   {7, "7"},     {15, "15"},           {100, "100"},
      {-1, "-1"}, {-10, "-10"}, {kMax, "2147483647"}, {kMin, "-2147483648"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(std::string(IntToText(value).Chars()), text);
    EXPECT_EQ(TextToInt(IntToText(value)), value);
  }
}

TEST(TextToInt, NumbersAndEverythingElse) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"0", 0},
      {"15", 15},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"-007", -7},
      {"-1", -1},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {std::string(254, '0') + "7", 7},
      // No number: -1.
      {"", -1},
      {"-", -1},
      {"+", -1},
      {" 5", -1},
      {"5 ", -1},
      {"1-", -1},
      {"--1", -1},
      {"+-1", -1},
      {"12a", -1},
      {"0x10", -1},
      {"2147483648", -1},
      {"-2147483649", -1},
      {"4294967297", -1},  // not taken modulo 2^32
      {std::string(255, '9'), -1},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_EQ(TextToInt(Text(text)), value);
  }
}

}  // namespace
}  // namespace brind
