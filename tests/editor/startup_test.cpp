// cfgedit's start-up and exit on files: creation, reading, the save and the failures.
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/ctrl_break.h"
#include "tests/editor/editor_fixture.h"

namespace brind::test {
namespace {

bool NothingDrawn(const MemoryBackend& backend) {
  for (const ScreenState& s : backend.presented()) {
    for (const Cell& cell : s.cells) {
      if (cell.ch != ' ') return false;
    }
  }
  return true;
}

TEST_F(EditorTest, WithoutAFileTheDefaultRecordIsCreatedAndEnterSavesIt) {
  backend.AddKeys("\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadConfig(), DefaultRecordBytes());
}

TEST_F(EditorTest, EnterSavesTheRecordUnchangedAndKeepsALongerFilesTail) {
  std::vector<std::uint8_t> bytes(200);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  bytes[0] = 3;
  WriteConfig(bytes);
  backend.AddKeys("\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadConfig(), bytes);
}

TEST_F(EditorTest, FilesShorterThanARecordStopWith100BeforeAnythingIsDrawn) {
  for (std::size_t size : {0u, 111u, 182u}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> bytes(size, 0x41);
    WriteConfig(bytes);
    backend.AddKeys("\r");
    EXPECT_EQ(Run(), 100);
    EXPECT_TRUE(NothingDrawn(backend));
    EXPECT_EQ(ReadConfig(), bytes);
    StartConsole(backend);
  }
}

TEST_F(EditorTest, ABrindCfgThatIsADirectoryStopsWith5) {
  ASSERT_EQ(mkdir("BRIND.CFG", 0755), 0);
  EXPECT_EQ(Run(), 5);
  EXPECT_TRUE(NothingDrawn(backend));
}

TEST_F(EditorTest, ALowerCaseFileIsTheConfiguration) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  bytes[102] = 0;
  WriteConfig(bytes);
  ASSERT_EQ(std::rename("BRIND.CFG", "brind.cfg"), 0);
  backend.AddKeys("\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(access("BRIND.CFG", F_OK), -1);  // no second file
  EXPECT_EQ(RowText(backend.presented().front(), 6).substr(34, 2), "No");
}

TEST_F(EditorTest, CtrlBreakSavesNothing) {
  std::vector<std::uint8_t> bytes = DefaultRecordBytes();
  WriteConfig(bytes);
  backend.AddKeys("ANew Name");  // the script ends inside the field: the input has ended
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(ReadConfig(), bytes);
}

TEST_F(EditorTest, EveryMenuKeyRedrawsAndOnlyEnterEnds) {
  // Digits, Space, Esc, Ctrl-C and an extended key without a command.
  backend.AddKeys(std::string("1 \x1b\x03\0\x3b\r", 7));
  EXPECT_EQ(Run(), 0);
  // A wait per key (the scan code of F1 comes without one), then the save's banner before
  // the disk is touched, the pause and the end.
  EXPECT_EQ(backend.presented().size(), 6u + 3u);
}

}  // namespace
}  // namespace brind::test
