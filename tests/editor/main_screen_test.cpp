// The main screen's text and attribute rows, as the first pass and later passes draw them.
#include <string>

#include "tests/editor/editor_fixture.h"
#include "version/version.h"

namespace brind::test {
namespace {

const std::string kTitle = std::string(" Brindovar v" + std::string(kVersion) + " \xB3") +
                           " By Oskvarn Dulmetre of Pendlewick Productions               ";

// Default palette: highlight 15, prompt 9, bar 1; the console started in 0x07.
const std::map<std::uint8_t, char> kDefaultLegend = {
    {0x1F, 'T'},  // highlight on bar
    {0x19, 'P'},  // prompt on bar
    {0x01, 'b'},  // bar on black
    {0x09, 'p'},  // prompt on black
    {0x0F, 'h'},  // highlight on black
    {0x07, '.'},  // the attribute the console started with
};

TEST_F(EditorTest, FirstScreenOfTheDefaultRecord) {
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  const ScreenState& first = backend.presented().front();

  EXPECT_EQ(RowText(first, 1), kTitle);
  EXPECT_EQ(RowText(first, 2), Row({}));
  EXPECT_EQ(RowText(first, 4), Row({{1, "  [A]  SysOp Name"}, {35, "NoName SysOp"}}));
  EXPECT_EQ(RowText(first, 5), Row({{1, "  [B]  BBS Name"}, {35, "NoName BBS"}}));
  EXPECT_EQ(RowText(first, 6),
            Row({{1, "  [C]  Format Phone Number"}, {35, "Yes     (xxx) yyy-zzzz"}}));
  EXPECT_EQ(RowText(first, 7), Row({{1, "  [D]  Brindovar Colors"},
                                    {34, " Highlight : 15 Text : 11 Prompt : 9  Bar : 1 "}}));
  EXPECT_EQ(RowText(first, 8), Row({{1, "  [E]  External Protocol"}, {35, "NotDefined"}}));
  EXPECT_EQ(RowText(first, 9), Row({}));
  EXPECT_EQ(RowText(first, 10), Row({{1, "Select : "}}));
  EXPECT_EQ(first.cursorColumn, 10);
  EXPECT_EQ(first.cursorRow, 10);

  EXPECT_EQ(AttrRow(first, 1, kDefaultLegend), std::string(18, 'T') + "P" + std::string(61, 'T'));
  EXPECT_EQ(AttrRow(first, 3, kDefaultLegend), std::string(80, '.'));
  EXPECT_EQ(AttrRow(first, 4, kDefaultLegend),
            Row({{1, "bbbpbbbhhhhhhhhhh"}, {35, std::string(12, 'h')}}, '.'));
  EXPECT_EQ(AttrRow(first, 7, kDefaultLegend),
            Row({{1, "bbbpbbb" + std::string(16, 'h')}, {34, std::string(46, 'h')}}, '.'));
  EXPECT_EQ(AttrRow(first, 10, kDefaultLegend), Row({{1, std::string(9, 'h')}}, '.'));
}

TEST_F(EditorTest, LaterPassesClearInHighlightOnBlack) {
  backend.AddKeys("x\r");  // a key without a command only redraws
  ASSERT_EQ(Run(), 0);
  const auto& screens = backend.presented();
  ASSERT_GE(screens.size(), 2u);
  const ScreenState& second = screens[1];
  EXPECT_EQ(RowText(second, 4), RowText(screens[0], 4));
  EXPECT_EQ(AttrRow(second, 3, kDefaultLegend), std::string(80, 'h'));
  EXPECT_EQ(AttrRow(second, 10, kDefaultLegend), std::string(80, 'h'));
}

TEST_F(EditorTest, CustomRecordColoursAndNoPhoneFormat) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  bytes[102] = 0;
  bytes[103] = 14;  // highlight yellow
  bytes[105] = 3;   // text: shown, never drawn with
  bytes[107] = 12;  // prompt light red
  bytes[109] = 4;   // bar red
  WriteConfig(bytes);
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  const ScreenState& first = backend.presented().front();
  const std::map<std::uint8_t, char> legend = {{0x4E, 'T'}, {0x4C, 'P'}, {0x04, 'b'},
                                               {0x0C, 'p'}, {0x0E, 'h'}, {0x07, '.'}};
  EXPECT_EQ(RowText(first, 6),
            Row({{1, "  [C]  Format Phone Number"}, {35, "No      [               ]"}}));
  EXPECT_EQ(RowText(first, 7).substr(33), " Highlight : 14 Text : 3  Prompt : 12 Bar : 4  ");
  EXPECT_EQ(AttrRow(first, 1, legend), std::string(18, 'T') + "P" + std::string(61, 'T'));
  EXPECT_EQ(AttrRow(first, 5, legend),
            Row({{1, "bbbpbbbhhhhhhhh"}, {35, std::string(10, 'h')}}, '.'));
}

TEST_F(EditorTest, ColourMinusOneBlinksWhiteAndGivesAGreyBar) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  bytes[103] = bytes[104] = 0xFF;  // highlight -1
  bytes[109] = bytes[110] = 0xFF;  // bar -1
  WriteConfig(bytes);
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  const ScreenState& first = backend.presented().front();
  EXPECT_EQ(first.At(1, 1).attr, 0xFF);   // white with blink on light grey
  EXPECT_EQ(first.At(19, 1).attr, 0x79);  // prompt on light grey
  EXPECT_EQ(first.At(3, 4).attr, 0x8F);   // the bracket: blinking white on black
  // -1 gets its space too; the line then reaches column 81 and its last space wraps.
  EXPECT_EQ(RowText(first, 7).substr(33), " Highlight : -1  Text : 11 Prompt : 9  Bar : -1");
}

TEST_F(EditorTest, LongAndDamagedNamesStayWithinTheRecord) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  bytes[0] = 200;  // damaged length byte: only the 50 stored bytes are shown
  for (int i = 1; i <= 50; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('a' + (i - 1) % 26);
  WriteConfig(bytes);
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  const ScreenState& first = backend.presented().front();
  // 46 characters reach column 80; the last four wrap over the start of row 5.
  EXPECT_EQ(RowText(first, 4).substr(34), "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrst");
  EXPECT_EQ(RowText(first, 5).substr(0, 8), "uvwx]  B");
  EXPECT_EQ(ReadConfig(), bytes);  // saved unchanged, the damaged length byte included
}

TEST_F(EditorTest, ControlBytesInAStoredNameShowAsGlyphs) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  const std::string name = "a\x07\x08\x0a\x0d\x1b[2Jz";
  bytes[51] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), bytes.begin() + 52);
  WriteConfig(bytes);
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(RowText(backend.presented().front(), 5).substr(34, name.size()), name);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(EditorTest, ExitScreen) {
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(RowText(Screen(), 1), std::string(5, '\xC4') + "[Brindovar v" + std::string(kVersion) +
                                      "]" + std::string(57, '\xC4'));
  EXPECT_EQ(RowText(Screen(), 2), Row({{1, "  \xFE Saving Configuration..."}}));
  EXPECT_EQ(RowText(Screen(), 3), std::string(80, '\xC4'));
  EXPECT_EQ(AttrRow(Screen(), 1, kDefaultLegend),
            "bbbbbp" + std::string(16, 'h') + "p" + std::string(57, 'b'));
  EXPECT_EQ(AttrRow(Screen(), 2, kDefaultLegend), Row({{1, "pppp" + std::string(23, 'h')}}, 'h'));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(GetTextAttribute(), 0x07);
  EXPECT_DOUBLE_EQ(clock.Slept(), 1.0);
  // The pause comes after the closing line is on the screen.
  EXPECT_EQ(RowText(ScreenBeforeTheLast(backend), 3), std::string(80, '\xC4'));
}

}  // namespace
}  // namespace brind::test
