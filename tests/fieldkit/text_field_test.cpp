// The text field editor on the memory backend: keys in, returned text, field row and cursor out.
#include "fieldkit/text_field.h"

#include <gtest/gtest.h>

#include <cstdio>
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

constexpr std::uint8_t kOutside = 0x07;  // the dots around the field
constexpr std::uint8_t kField = 0x1E;    // yellow on blue, set by the caller
// One letter per cell: 'f' in the field attribute, '.' in the outside one, '?' otherwise.
const std::map<std::uint8_t, char> kFieldLegend = {{kField, 'f'}, {kOutside, '.'}};

using namespace test::pc;  // the keys as the memory console takes them

std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

// A name of n distinct letters, so that every cell shows which character it holds.
std::string Name(std::size_t n) {
  return std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").substr(0, n);
}

struct EditCase {
  const char* name;
  std::string initial;
  int width;
  int column;
  std::string keys;    // before the final Enter
  std::string result;  // what Enter returns
  std::string shown;   // the cells the field wrote, from its first column on
  int offset;          // cursor column minus the field's first column, before Enter
  bool tall;           // the cursor shape before Enter: CursorTall, else CursorShort
};

std::string PrintKeys(const std::string& keys) {
  std::string out;
  for (char ch : keys) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(ch));
    out += buffer;
  }
  return out;
}

struct Outcome {
  int exitCode = 0;
  Text result;
  ScreenState before;  // just before the call
  ScreenState during;  // as presented when the final key was asked for
  ScreenState after;   // after the call
};

class TextFieldTest : public test::FieldkitConsoleTest {
 protected:
  TextFieldTest() : FieldkitConsoleTest(kOutside) {}

  static void FillWithDots() { MemoryConsoleTest::FillWithDots(kOutside); }

  Outcome Edit(const std::string& initial, int width, int column, int row,
               const std::string& keys) {
    FillWithDots();
    SetTextAttribute(kField);
    MoveTo(column, row);
    Outcome out;
    out.before = Screen();
    backend.AddKeys(keys);
    out.exitCode = RunUntilEnd(
        [&] { out.result = EditText(Text(initial), static_cast<std::int16_t>(width)); });
    out.during = backend.lastPresented();
    out.after = Screen();
    return out;
  }

  // The field row shows `shown` from `column` on, in the field attribute; every other
  // cell of the screen is as it was before the call.
  static void ExpectShown(const Outcome& out, int column, int row, const std::string& shown) {
    std::string text = RowText(out.before, row);
    std::string attrs = AttrRow(out.before, row, kFieldLegend);
    text.replace(static_cast<std::size_t>(column - 1), shown.size(), shown);
    attrs.replace(static_cast<std::size_t>(column - 1), shown.size(), shown.size(), 'f');
    EXPECT_EQ(RowText(out.during, row), text);
    EXPECT_EQ(AttrRow(out.during, row, kFieldLegend), attrs);
    for (int r = 1; r <= kScreenRows; ++r) {
      if (r == row) continue;
      EXPECT_EQ(RowText(out.during, r), RowText(out.before, r)) << "row " << r;
    }
  }

  // Each case edits a field on row 5 and ends with Enter.
  void RunCases(const std::vector<EditCase>& cases) {
    constexpr int kRow = 5;
    for (const EditCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.name << ": initial \"" << c.initial << "\" width " << c.width << " column "
                   << c.column << " keys " << PrintKeys(c.keys));
      const Outcome out = Edit(c.initial, c.width, c.column, kRow, c.keys + "\r");
      ASSERT_EQ(out.exitCode, -1) << "the keys ran out before Enter";
      EXPECT_EQ(std::string(out.result.Chars()), c.result);
      ExpectShown(out, c.column, kRow, c.shown);
      EXPECT_EQ(out.during.cursorColumn, c.column + c.offset);
      EXPECT_EQ(out.during.cursorRow, kRow);
      EXPECT_EQ(out.during.cursorFirst, c.tall ? 1 : 4);
      EXPECT_EQ(out.during.cursorLast, 5);
      // Enter leaves the cursor on the next row's first column, shape CursorShort.
      EXPECT_EQ(out.after.cursorColumn, 1);
      EXPECT_EQ(out.after.cursorRow, kRow + 1);
      EXPECT_EQ(out.after.cursorFirst, 4);
      EXPECT_EQ(out.after.cursorLast, 5);
    }
  }
};

TEST_F(TextFieldTest, KeysInASmallField) {
  const std::string full = "abcdefgh";
  RunCases({
      {"empty field is blank", "", 8, 10, "", "", "        ", 0, true},
      {"typing appends", "", 8, 10, "abc", "abc", "abc     ", 3, true},
      {"Enter first keeps the text", "hello", 8, 10, "", "hello", "hello   ", 5, true},
      {"overwrite on the first cell", "hello", 8, 10, kHome + "J", "Jello", "Jello   ", 1, true},
      {"overwrite, then append", "abc", 8, 10, kLeft + "XYZ", "abXYZ", "abXYZ   ", 5, true},
      {"insert on the first cell", "hello", 8, 10, kHome + kInsert + "J", "Jhello", "Jhello  ", 1,
       false},
      {"insert in the middle", "hello", 8, 10, kHome + kRight + kInsert + "XY", "hXYello",
       "hXYello ", 3, false},
      {"insert at the end appends", "ab", 8, 10, kInsert + "cd", "abcd", "abcd    ", 4, false},
      {"insert stops at the width", "abcdefg", 8, 10, kHome + kInsert + "XY", "Xabcdefg",
       "Xabcdefg", 1, false},
      {"Insert twice is overwrite again", "hello", 8, 10, kHome + kInsert + kInsert + "J", "Jello",
       "Jello   ", 1, true},
      {"Backspace at the end", "hello", 8, 10, kBackspace, "hell", "hell    ", 4, true},
      {"Backspace in the middle", "hello", 8, 10, kLeft + kLeft + kBackspace, "helo", "helo    ", 2,
       true},
      {"Backspace on the first cell", "hello", 8, 10, kHome + kBackspace, "hello", "hello   ", 0,
       true},
      {"Delete on the first cell", "hello", 8, 10, kHome + kDelete, "ello", "ello    ", 0, true},
      {"Delete under the cursor", "hello", 8, 10, kHome + kRight + kDelete, "hllo", "hllo    ", 1,
       true},
      {"Delete at the end", "hello", 8, 10, kDelete, "hello", "hello   ", 5, true},
      {"Delete on an empty text", "", 8, 10, kDelete, "", "        ", 0, true},
      {"Ctrl-Y clears", "hello", 8, 10, kCtrlY, "", "        ", 0, true},
      {"Ctrl-Y, then typing", "hello", 8, 10, kCtrlY + "ab", "ab", "ab      ", 2, true},
      {"Ctrl-Y keeps insert mode", "hello", 8, 10, kInsert + kCtrlY + "ab", "ab", "ab      ", 2,
       false},
      {"full field: insert ignored", full, 8, 10, kHome + kInsert + "X", full, full, 0, false},
      {"full field: overwrite replaces", full, 8, 10, kHome + "XY", "XYcdefgh", "XYcdefgh", 2,
       true},
      {"full field: at the end ignored", full, 8, 10, "X", full, full, 8, true},
      {"full field: last character, then the end", full, 8, 10, kLeft + "XY", "abcdefgX",
       "abcdefgX", 8, true},
      {"Left stops on the first cell", "ab", 8, 10, kHome + kLeft, "ab", "ab      ", 0, true},
      {"Right stops at the end of the text", "ab", 8, 10, kRight, "ab", "ab      ", 2, true},
      {"Right moves within the text", "abc", 8, 10, kHome + kRight + kRight, "abc", "abc     ", 2,
       true},
      {"End on an empty text", "", 8, 10, kEnd, "", "        ", 0, true},
      {"Home, then End", "hello", 8, 10, kHome + kEnd, "hello", "hello   ", 5, true},
      {"keys without a meaning", "hello", 8, 10, "\t\x1b\x03\x01\x1f" + kF1 + kUp + kAltD + kLeft,
       "hello", "hello   ", 4, true},
      {"codes 127 and 128 to 255 are characters", "", 8, 10, "\x7f\x80\xb0\xff", "\x7f\x80\xb0\xff",
       "\x7f\x80\xb0\xff    ", 4, true},
      {"width one", "", 1, 10, "ab", "a", "a", 1, true},
  });
}

// A stored name longer than the 40-cell name field at column 35, within 79 columns.
TEST_F(TextFieldTest, NameLongerThanTheField) {
  const std::string name = Name(44);
  const std::string blanks(40, ' ');
  RunCases({
      {"shown whole", name, 40, 35, "", name, name, 44, true},
      {"Right stops at the width", name, 40, 35, kHome + Repeat(kRight, 45), name, name, 40, true},
      {"End and Left reach the rest", name, 40, 35, kEnd + kLeft, name, name, 43, true},
      {"typing at the end ignored", name, 40, 35, "X", name, name, 44, true},
      {"insert ignored", name, 40, 35, kHome + kInsert + "X", name, name, 0, false},
      {"overwrite replaces", name, 40, 35, kHome + "X", "X" + name.substr(1), "X" + name.substr(1),
       1, true},
      {"Backspace shortens", name, 40, 35, kBackspace, Name(43), Name(43) + " ", 43, true},
      {"Delete at the end blanks column 79", name, 40, 35, kDelete, name, name + " ", 44, true},
      {"Ctrl-Y blanks only the width", name, 40, 35, kCtrlY, "", blanks + name.substr(40), 0, true},
  });
}

// Names of 45 to 50 characters at column 35 would reach column 80: the field never
// writes there and keeps the cursor on columns 35 to 79; the whole text stays.
TEST_F(TextFieldTest, NameReachingTheLastColumn) {
  const std::string n45 = Name(45);
  const std::string n50 = Name(50);
  const std::string blanks(40, ' ');
  const std::string shortened = Name(38) + n45[44] + "x";
  RunCases({
      {"45: shown to column 79, cursor on the last character", n45, 40, 35, "", n45, n45, 44, true},
      {"50: Enter returns all of it", n50, 40, 35, "", n50, Name(45), 44, true},
      {"50: End stops at column 79", n50, 40, 35, kHome + kEnd, n50, Name(45), 44, true},
      {"50: Right stops at the width", n50, 40, 35, kHome + Repeat(kRight, 50), n50, Name(45), 40,
       true},
      {"45: Delete at column 79", n45, 40, 35, kDelete, Name(44), Name(44) + " ", 44, true},
      {"50: Delete at column 79 brings the next one in", n50, 40, 35, kDelete,
       Name(44) + n50.substr(45), Name(44) + n50[45], 44, true},
      {"50: Deletes on the first cell bring the rest in", n50, 40, 35, kHome + Repeat(kDelete, 6),
       n50.substr(6), n50.substr(6) + " ", 0, true},
      {"45: Backspace from column 79", n45, 40, 35, kBackspace, Name(43) + n45[44],
       Name(43) + n45[44] + " ", 43, true},
      {"50: overwrite at column 79 stays there", n50, 40, 35, "XY", Name(44) + "Y" + n50.substr(45),
       Name(44) + "Y", 44, true},
      {"45: insert ignored", n45, 40, 35, kHome + kInsert + "x", n45, n45, 0, false},
      {"45: typing again once shorter than the field", n45, 40, 35,
       Repeat(kBackspace, 6) + kEnd + "xy", shortened, shortened + "     ", 40, true},
      {"50: Ctrl-Y blanks the width", n50, 40, 35, kCtrlY, "", blanks + n50.substr(40, 5), 0, true},
      {"50: Ctrl-Y, then typing", n50, 40, 35, kCtrlY + "ab", "ab",
       "ab" + std::string(38, ' ') + n50.substr(40, 5), 2, true},
  });
}

TEST_F(TextFieldTest, LongNameOnTheLastRowDoesNotScrollUntilEnter) {
  const std::string n50 = Name(50);
  const Outcome out = Edit(n50, 40, 35, kScreenRows, kEnd + kDelete + "\r");
  ASSERT_EQ(out.exitCode, -1);
  EXPECT_EQ(std::string(out.result.Chars()), Name(44) + n50.substr(45));
  ExpectShown(out, 35, kScreenRows, Name(44) + n50[45]);
  // Enter's line end scrolls the field up one row, as every line end on row 25 does.
  EXPECT_EQ(RowText(out.after, kScreenRows - 1).substr(34), Name(44) + n50[45] + " ");
  EXPECT_EQ(out.after.cursorColumn, 1);
  EXPECT_EQ(out.after.cursorRow, kScreenRows);
}

// The field does nothing while no key waits: it asks for each key without a time-out, so that
// nothing wakes the program between keys.
TEST_F(TextFieldTest, WaitsForEachKeyWithoutATimeOut) {
  const Outcome out = Edit("hello", 8, 10, 5, kHome + kInsert + "ab" + kDelete + "\r");
  ASSERT_EQ(out.exitCode, -1);
  ASSERT_FALSE(backend.waits().empty());
  for (int wait : backend.waits()) EXPECT_EQ(wait, -1);
}

TEST_F(TextFieldTest, CtrlBreakInsideTheFieldEndsWith255) {
  const Outcome out = Edit("hello", 8, 10, 5, "ab" + kLeft);  // the keys run out: no Enter
  EXPECT_EQ(out.exitCode, 255);
}

TEST_F(TextFieldTest, EveryCallStartsInOverwriteMode) {
  Outcome out = Edit("abc", 8, 10, 5, kInsert + "\r");
  ASSERT_EQ(out.exitCode, -1);
  EXPECT_EQ(out.during.cursorFirst, 4);  // insert mode
  out = Edit("abc", 8, 10, 5, kHome + "X\r");
  ASSERT_EQ(out.exitCode, -1);
  EXPECT_EQ(std::string(out.result.Chars()), "Xbc");
  EXPECT_EQ(out.during.cursorFirst, 1);
}

TEST_F(TextFieldTest, BytesBehindTheLengthAreNeitherShownNorReturned) {
  Text initial("abcdef");
  initial.length = 3;  // "def" stays in the bytes behind the characters
  FillWithDots();
  SetTextAttribute(kField);
  MoveTo(10, 5);
  backend.AddKeys(kEnd + kInsert + "x" + kHome + kDelete + "\r");
  Text result;
  ASSERT_EQ(RunUntilEnd([&] { result = EditText(initial, 8); }), -1);
  EXPECT_EQ(std::string(result.Chars()), "bcx");
  EXPECT_EQ(RowText(Screen(), 5).substr(9, 9), "bcx     .");
}

TEST(PadRight, PadsWithSpacesAndNeverCuts) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ab", 5, "ab   "},
      {"abcdef", 3, "abcdef"},
      {"", 40, std::string(40, ' ')},
      {"abc", 3, "abc"},
      {"", 0, ""},
      {"x", -3, "x"},
      {std::string(250, 'a'), 300, std::string(250, 'a') + std::string(5, ' ')},
      {"", 32767, std::string(255, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" to width " << c.width);
    const Text padded = PadRight(Text(c.text), static_cast<std::int16_t>(c.width));
    EXPECT_EQ(std::string(padded.Chars()), c.expected);
  }
}

}  // namespace
}  // namespace brind
