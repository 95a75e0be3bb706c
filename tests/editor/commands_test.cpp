// The five commands on the memory console: keys in, the saved record and the screen while they run.
#include <string>

#include "tests/editor/editor_fixture.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"

namespace brind::test {
namespace {

using namespace pc;  // the keys as the memory console takes them

// A record with a string or word changed; the tail behind a string stays as it was.
Bytes WithString(Bytes b, std::size_t at, const std::string& text) {
  PutString(b, at, text);
  return b;
}

Bytes WithWord(Bytes b, std::size_t at, int value) {
  PutWord(b, at, value);
  return b;
}

TEST_F(EditorTest, CommandsStoreWhatWasTyped) {
  const std::vector<std::uint8_t> base = DefaultRecordBytes();
  std::vector<std::uint8_t> noPhone = base;
  noPhone[102] = 0;
  const struct {
    const char* name;
    std::string keys;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"A: clear and type", "A" + kCtrlY + "Ann" + kEnter, WithString(base, 0, "Ann")},
      {"a lower case", "a" + kCtrlY + "Bo" + kEnter, WithString(base, 0, "Bo")},
      {"F7 runs A", kF7 + kCtrlY + "Cy" + kEnter, WithString(base, 0, "Cy")},
      {"B: append", "B!" + kEnter, WithString(base, 51, "NoName BBS!")},
      {"C: Space toggles", "C " + kEnter, noPhone},
      {"C: Space twice", "C  " + kEnter, base},
      {"C: Alt-D is a Space, letters ignored", "Cxy" + kAltD + kEsc + kEnter, noPhone},
      {"D: Enter four times", "D" + kEnter + kEnter + kEnter + kEnter, base},
      {"D: new highlight and bar",
       "D" + kBackspace + kBackspace + "14" + kEnter + kEnter + kEnter + kBackspace + "7" + kEnter,
       WithWord(WithWord(base, 103, 14), 109, 7)},
      {"D: Esc stores -1", "D" + kEsc + kEnter + kEnter + kEsc,
       WithWord(WithWord(base, 103, -1), 109, -1)},
      {"E: name and command line", "E" + kCtrlY + "Zmodem" + kEnter + "sz %F" + kEnter,
       WithString(WithString(base, 111, "Zmodem"), 132, "sz %F")},
      {"Ctrl-F8 runs E", kCtrlF8 + kEnter + "x" + kEnter, WithString(base, 132, "x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("BRIND.CFG");
    StartConsole(backend);
    backend.AddKeys(c.keys + kEnter);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ReadConfig(), c.expected);
  }
}

// Keys that arrive together are each handled as if typed one by one; the screen is brought up
// to date before the first of them and once they have run dry: the same record, the same
// screen, one present for the whole burst.
TEST_F(EditorTest, ABurstOfKeysIsHandledAsTheSameKeysTyped) {
  const std::string text = "A" + kCtrlY + "Ann" + kEnter;
  const std::string editing = "B" + kHome + kInsert + "The " + kEnd + kBackspace + kEnter;
  const std::string colours =
      "D" + kBackspace + kBackspace + "14" + kEnter + kEsc + kEnter + kBackspace + "7" + kEnter;
  const struct {
    const char* name;
    std::string keys;  // before the Enter that saves
  } cases[] = {
      {"a text field", text},
      {"editing keys", editing},
      {"the phone format", "C " + kEnter},
      {"the colours, Esc among them", colours},
      {"the protocol", "E" + kCtrlY + "Zmodem" + kEnter + "sz %F" + kEnter},
      {"keys without a command", "x7" + kF7 + kEnter},
      {"a whole session", text + editing + "C " + kEnter + colours + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t keys = 0;  // an extended key is one key of two codes
    for (std::size_t i = 0; i < c.keys.size(); ++i, ++keys)
      if (c.keys[i] == '\0') ++i;

    std::remove("BRIND.CFG");
    StartConsole(backend);
    const std::size_t typedFrom = backend.presented().size();
    backend.AddKeys(c.keys + kEnter);
    ASSERT_EQ(Run(), 0);
    const Bytes typedRecord = ReadConfig();
    const std::size_t typedPresents = backend.presented().size() - typedFrom;
    // The screen while the program waited for the Enter after the keys.
    const ScreenState typedScreen = backend.presented()[typedFrom + keys];

    std::remove("BRIND.CFG");
    StartConsole(backend);
    const std::size_t burstFrom = backend.presented().size();
    backend.AddBurst(c.keys);
    backend.AddKeys(kEnter);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ReadConfig(), typedRecord);
    EXPECT_EQ(backend.presented().size() - burstFrom, typedPresents - (keys - 1));
    const ScreenState& burstScreen = backend.presented()[burstFrom + 1];
    EXPECT_EQ(ScreenText(burstScreen), ScreenText(typedScreen));
    EXPECT_TRUE(burstScreen == typedScreen) << "attributes, cursor or its shape differ";
    EXPECT_TRUE(backend.lastPresented() == backend.presented()[typedFrom + typedPresents - 1]);
  }
}

TEST_F(EditorTest, AShortenedNameKeepsTheBytesBehindIt) {
  WriteConfig(WithString(DefaultRecordBytes(), 0, "A Very Long SysOp Name"));
  backend.AddKeys("A" + kCtrlY + "Al" + kEnter + kEnter);
  ASSERT_EQ(Run(), 0);
  std::vector<std::uint8_t> expected =
      WithString(DefaultRecordBytes(), 0, "A Very Long SysOp Name");
  expected[0] = 2;
  expected[1] = 'A';
  expected[2] = 'l';
  EXPECT_EQ(ReadConfig(), expected);
}

TEST_F(EditorTest, NamesAreStoredCutToFiftyCharacters) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  bytes[51] = 44;  // the longest name that still fits the field's row
  for (int i = 0; i < 44; ++i) bytes[static_cast<std::size_t>(52 + i)] = 'b';
  WriteConfig(bytes);
  backend.AddKeys("B" + std::string(10, 'x') + kEnter + kEnter);  // a 44-character name cannot grow
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadConfig(), bytes);
}

TEST_F(EditorTest, EditPhoneFormatShowsItsHelpLineAndTheToggledText) {
  backend.AddKeys("C " + kEnter + kEnter);
  ASSERT_EQ(Run(), 0);
  // The screen at the wait after the Space: the help line and "No" in highlight on black.
  const ScreenState& during = ScreenAfterKeys(backend, "C ");
  EXPECT_EQ(RowText(during, 12), Row({{1, "Use the spacebar to cycle through"}}));
  EXPECT_EQ(RowText(during, 6).substr(34), "No      [               ]" + std::string(21, ' '));
  EXPECT_EQ(during.At(35, 6).attr, 0x0F);
  EXPECT_EQ(during.cursorColumn, 60);
  // The redraw after the command has no help line.
  EXPECT_EQ(RowText(ScreenAfterKeys(backend, "C " + kEnter), 12), Row({}));
}

TEST_F(EditorTest, EditColorsRedrawsEachColourInTheOldHighlight) {
  backend.AddKeys("D" + kBackspace + kBackspace + "12" + kEnter + kEnter + kEnter + kEnter +
                  kEnter);
  ASSERT_EQ(Run(), 0);
  // While the text colour is edited, the new highlight value stands in the old colours.
  const std::string highlightTyped = "D" + kBackspace + kBackspace + "12" + kEnter;
  const ScreenState& during = ScreenAfterKeys(backend, highlightTyped);
  EXPECT_EQ(RowText(during, 7).substr(33, 16), " Highlight : 12 ");
  EXPECT_EQ(during.At(47, 7).attr, 0x0F);
  EXPECT_EQ(during.At(57, 7).attr, 0x19);  // the field being edited: prompt on bar
  // From the next pass on, the new highlight draws the screen.
  const ScreenState& after = ScreenAfterKeys(backend, highlightTyped + kEnter + kEnter + kEnter);
  EXPECT_EQ(after.At(2, 1).attr, 0x1C);
}

TEST_F(EditorTest, EditProtocolShowsTheLegendWhileTheCommandLineIsEdited) {
  backend.AddKeys("E" + kEnter + kEnter + kEnter);
  ASSERT_EQ(Run(), 0);
  const ScreenState& during = ScreenAfterKeys(backend, "E" + kEnter);
  EXPECT_EQ(RowText(during, 9).substr(9, 15), "Command Line : ");
  EXPECT_EQ(RowText(during, 12), "---Ledgend" + std::string(68, '-') + "  ");
  EXPECT_EQ(RowText(during, 13),
            Row({{1, "              %F = Filename     %P = Com Port     %B = Baudrate"}}));
  EXPECT_EQ(RowText(during, 14), std::string(78, '-') + "  ");
  EXPECT_EQ(RowText(during, 15), Row({}));
  EXPECT_EQ(RowText(during, 16), "---Example" + std::string(68, '-') + "  ");
  EXPECT_EQ(RowText(during, 17), Row({{1, " GSZ : C:\\RA\\GSZ.EXE port %P speed %B sz %F"}}));
  EXPECT_EQ(RowText(during, 18), Row({{1, " DSZ : C:\\RA\\DSZ.COM port %P speed %B sz %F"}}));
  EXPECT_EQ(RowText(during, 19), std::string(78, '-') + "  ");
  EXPECT_EQ(during.At(1, 12).attr, 0x01);  // bar on black
  EXPECT_EQ(during.At(4, 12).attr, 0x09);  // prompt on black
  EXPECT_EQ(during.At(25, 9).attr, 0x19);  // the field: prompt on bar
  EXPECT_EQ(during.cursorColumn, 25);
  EXPECT_EQ(RowText(ScreenAfterKeys(backend, "E" + kEnter + kEnter), 12),
            Row({}));  // gone after the redraw
}

}  // namespace
}  // namespace brind::test
