// The main screen's text and attribute rows, as the first pass and later passes draw them.
#include <string>

#include "editor_fixture.h"

namespace brind::test {
namespace {

const std::string kTitle = std::string(" Brindovar v1.10a \xB3") +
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

  EXPECT_EQ(RowText(1, first), kTitle);
  EXPECT_EQ(RowText(2, first), Row({}));
  EXPECT_EQ(RowText(4, first), Row({{1, "  [A]  SysOp Name"}, {35, "NoName SysOp"}}));
  EXPECT_EQ(RowText(5, first), Row({{1, "  [B]  BBS Name"}, {35, "NoName BBS"}}));
  EXPECT_EQ(RowText(6, first),
            Row({{1, "  [C]  Format Phone Number"}, {35, "Yes     (xxx) yyy-zzzz"}}));
  EXPECT_EQ(RowText(7, first), Row({{1, "  [D]  Brindovar Colors"},
                                    {34, " Highlight : 15 Text : 11 Prompt : 9  Bar : 1 "}}));
  EXPECT_EQ(RowText(8, first), Row({{1, "  [E]  External Protocol"}, {35, "NotDefined"}}));
  EXPECT_EQ(RowText(9, first), Row({}));
  EXPECT_EQ(RowText(10, first), Row({{1, "Select : "}}));
  EXPECT_EQ(first.cursorColumn, 10);
  EXPECT_EQ(first.cursorRow, 10);

  EXPECT_EQ(AttrRow(1, kDefaultLegend, first), std::string(18, 'T') + "P" + std::string(61, 'T'));
  EXPECT_EQ(AttrRow(3, kDefaultLegend, first), std::string(80, '.'));
  EXPECT_EQ(AttrRow(4, kDefaultLegend, first),
            Row({{1, "bbbpbbbhhhhhhhhhh"}, {35, std::string(12, 'h')}}, '.'));
  EXPECT_EQ(AttrRow(7, kDefaultLegend, first),
            Row({{1, "bbbpbbb" + std::string(16, 'h')}, {34, std::string(46, 'h')}}, '.'));
  EXPECT_EQ(AttrRow(10, kDefaultLegend, first), Row({{1, std::string(9, 'h')}}, '.'));
}

TEST_F(EditorTest, LaterPassesClearInHighlightOnBlack) {
  backend.AddKeys("x\r");  // a key without a command only redraws
  ASSERT_EQ(Run(), 0);
  const auto& screens = backend.presented();
  ASSERT_GE(screens.size(), 2u);
  const ScreenState& second = screens[1];
  EXPECT_EQ(RowText(4, second), RowText(4, screens[0]));
  EXPECT_EQ(AttrRow(3, kDefaultLegend, second), std::string(80, 'h'));
  EXPECT_EQ(AttrRow(10, kDefaultLegend, second), std::string(80, 'h'));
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
  EXPECT_EQ(RowText(6, first),
            Row({{1, "  [C]  Format Phone Number"}, {35, "No      [               ]"}}));
  EXPECT_EQ(RowText(7, first).substr(33), " Highlight : 14 Text : 3  Prompt : 12 Bar : 4  ");
  EXPECT_EQ(AttrRow(1, legend, first), std::string(18, 'T') + "P" + std::string(61, 'T'));
  EXPECT_EQ(AttrRow(5, legend, first),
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
  EXPECT_EQ(RowText(7, first).substr(33), " Highlight : -1  Text : 11 Prompt : 9  Bar : -1");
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
  EXPECT_EQ(RowText(4, first).substr(34), "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrst");
  EXPECT_EQ(RowText(5, first).substr(0, 8), "uvwx]  B");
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
  EXPECT_EQ(RowText(5, backend.presented().front()).substr(34, name.size()), name);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(EditorTest, ExitScreen) {
  backend.AddKeys("\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(RowText(1), std::string(5, '\xC4') + "[Brindovar v1.10a]" + std::string(57, '\xC4'));
  EXPECT_EQ(RowText(2), Row({{1, "  \xFE Saving Configuration..."}}));
  EXPECT_EQ(RowText(3), std::string(80, '\xC4'));
  EXPECT_EQ(AttrRow(1, kDefaultLegend),
            "bbbbbp" + std::string(16, 'h') + "p" + std::string(57, 'b'));
  EXPECT_EQ(AttrRow(2, kDefaultLegend), Row({{1, "pppp" + std::string(23, 'h')}}, 'h'));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(GetTextAttribute(), 0x07);
  EXPECT_DOUBLE_EQ(clock.Slept(), 1.0);
  // The pause comes after the closing line is on the screen.
  EXPECT_EQ(RowText(3, backend.presented()[backend.presented().size() - 2]),
            std::string(80, '\xC4'));
}

}  // namespace
}  // namespace brind::test
