// cfgconvert on the memory console in a scratch directory: its screens and the files it leaves.
#include "converter/converter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"
#include "files/record_file.h"
#include "runtime/ctrl_break.h"
#include "tests/support/files.h"
#include "tests/support/program_state.h"
#include "tests/support/program_stop.h"
#include "tests/support/screen_text.h"
#include "version/version.h"

namespace brind {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::AttrRow;
using test::ConvertedDialUpSample;
using test::DirectoryEntries;
using test::LegacyDialUpSample;
using test::ReadFile;
using test::RunUntilEnd;
using test::ScratchDirectory;
using test::ScreenText;
using test::WriteFile;

// The start attribute of the console: cyan on black, so that blanks tell from the
// converter's own attributes and from the light grey it leaves behind.
constexpr std::uint8_t kStart = 0x03;

// One hex digit per cell: the attributes here all lie below 16 (black background).
const std::map<std::uint8_t, char> kHexDigits = [] {
  std::map<std::uint8_t, char> digits;
  for (std::uint8_t a = 0; a < 16; ++a) digits[a] = "0123456789ABCDEF"[a];
  return digits;
}();

struct Row {
  std::string text;   // up to 80 characters; the rest of the row is blank
  std::string attrs;  // one hex digit per character; blanks after it in the start attribute
};

const Row kBanner{
    std::string(5, '\xC4') + "[v1.01x -> v" + std::string(kVersion) + "]" + std::string(56, '\xC4'),
    "11111"
    "9"
    "FFFFFFFFFFFFFFFF"
    "9" +
        std::string(56, '1')};
const Row kConverting{" \xFE Converting...", "99" + std::string(14, 'F')};
const Row kDone{" \xFE Done!", "99" + std::string(6, 'F')};
const Row kNotFound{" \xFE BRIND.CFG not found!", "99" + std::string(21, 'F')};
const Row kUnknown{" \xFE BRIND.CFG is of unknown format!", "99" + std::string(32, 'F')};
const Row kClosing{std::string(79, '\xC4'), std::string(79, '1')};

// The whole screen: the given rows from the top, every other cell blank. The text
// is compared as one, so that a failure shows every row.
void ExpectScreen(const std::vector<Row>& rows) {
  std::string texts;
  for (int row = 1; row <= kScreenRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const auto index = static_cast<std::size_t>(row - 1);
    std::string text = index < rows.size() ? rows[index].text : "";
    std::string attrs = index < rows.size() ? rows[index].attrs : "";
    ASSERT_EQ(text.size(), attrs.size());
    text.resize(kScreenColumns, ' ');
    attrs.resize(kScreenColumns, '3');
    texts += text + "\n";
    EXPECT_EQ(AttrRow(Screen(), row, kHexDigits), attrs);
  }
  EXPECT_EQ(ScreenText(Screen()), texts);
}

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    StartConsole(backend);
  }
  void TearDown() override {
    StopConsole();
    test::ResetProgramState();  // also closes the probe of an unknown format, open until the end
  }
  int Run() {
    return RunUntilEnd([] { RunConverter(); });
  }

  // Every outcome ends the same way: the cursor below the closing line, light grey,
  // the screen shown once more and the console given back.
  void ExpectEnd(int rows) {
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), rows + 1);
    EXPECT_EQ(GetTextAttribute(), 0x07);
    EXPECT_EQ(backend.shutdowns(), 1);
    EXPECT_EQ(backend.lastPresented(), Screen());
  }

  ScratchDirectory dir;
  MemoryBackend backend{kStart};
};

TEST_F(ConverterTest, ConvertsALegacyFile) {
  WriteFile("BRIND.CFG", LegacyDialUpSample());
  EXPECT_EQ(Run(), 0);
  ExpectScreen({kBanner, kConverting, kDone, kClosing});
  ExpectEnd(4);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(ReadFile("BRIND.CFG"), ConvertedDialUpSample());
}

TEST_F(ConverterTest, MissingFileIsReportedAndNothingIsCreated) {
  EXPECT_EQ(Run(), 0);
  ExpectScreen({kBanner, kNotFound, kClosing});
  ExpectEnd(3);
  EXPECT_TRUE(DirectoryEntries().empty());
}

TEST_F(ConverterTest, EveryOtherLengthIsUnknownAndLeftAlone) {
  for (const std::size_t length : {0u, 1u, 110u, 112u, 183u, 222u}) {
    SCOPED_TRACE("length " + std::to_string(length));
    Bytes content(length);
    for (std::size_t i = 0; i < length; ++i) content[i] = static_cast<std::uint8_t>(i * 7 + 3);
    WriteFile("BRIND.CFG", content);
    StartConsole(backend);
    EXPECT_EQ(Run(), 0);
    ExpectScreen({kBanner, kUnknown, kClosing});
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(GetTextAttribute(), 0x07);
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"BRIND.CFG"});
    EXPECT_EQ(ReadFile("BRIND.CFG"), content);
    if (Converter().probe.IsOpen()) Unchecked(CloseRecords(Converter().probe));
  }
}

// 4 GiB + 111 bytes: a length count cut to 32 bits would read 111 and convert it.
TEST_F(ConverterTest, HugeFileWhoseLowBitsRead111IsUnknown) {
  constexpr off_t kLength = (off_t{1} << 32) + 111;
  const Bytes head = LegacyDialUpSample();
  const Bytes tail = {'e', 'n', 'd'};
  {
    const int fd = open("BRIND.CFG", O_CREAT | O_RDWR | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kLength - 3), 3);  // sparse in between
    close(fd);
  }
  struct stat before {};
  ASSERT_EQ(stat("BRIND.CFG", &before), 0);

  EXPECT_EQ(Run(), 0);
  ExpectScreen({kBanner, kUnknown, kClosing});
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"BRIND.CFG"});

  struct stat after {};
  ASSERT_EQ(stat("BRIND.CFG", &after), 0);
  EXPECT_EQ(after.st_size, kLength);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  const int fd = open("BRIND.CFG", O_RDONLY);
  ASSERT_GE(fd, 0);
  Bytes gotHead(head.size());
  Bytes gotTail(tail.size());
  EXPECT_EQ(pread(fd, gotHead.data(), gotHead.size(), 0), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(pread(fd, gotTail.data(), gotTail.size(), kLength - 3), 3);
  close(fd);
  EXPECT_EQ(gotHead, head);
  EXPECT_EQ(gotTail, tail);
}

// The legacy file under any letter case, with or without a stale BRIND.NEW of an
// earlier run: exactly one BRIND.CFG in capitals is left, holding the new record.
TEST_F(ConverterTest, LegacyFileUnderAnyCaseAndStaleNewFile) {
  const struct {
    const char* legacyName;
    const char* staleNewName;  // nullptr: none
  } cases[] = {
      {"brind.cfg", nullptr},     {"Brind.CFG", nullptr},     {"bRiNd.CfG", "brind.new"},
      {"BRIND.CFG", "BRIND.NEW"}, {"BRIND.CFG", "Brind.New"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.legacyName) + " " + (c.staleNewName ? c.staleNewName : "-"));
    for (const std::string& name : DirectoryEntries()) std::filesystem::remove(name);
    WriteFile(c.legacyName, LegacyDialUpSample());
    if (c.staleNewName != nullptr) WriteFile(c.staleNewName, Bytes(300, 0x5A));
    StartConsole(backend);
    EXPECT_EQ(Run(), 0);
    ExpectScreen({kBanner, kConverting, kDone, kClosing});
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"BRIND.CFG"});
    EXPECT_EQ(ReadFile("BRIND.CFG"), ConvertedDialUpSample());
  }
}

// A damaged length byte of 60 in both names: the first 50 characters of each.
TEST_F(ConverterTest, DamagedLengthByteGivesFiftyCharacters) {
  Bytes legacy = LegacyDialUpSample();
  legacy[0] = 60;
  for (std::size_t i = 1; i <= 50; ++i) legacy[i] = static_cast<std::uint8_t>('A' + i % 26);
  legacy[51] = 60;
  for (std::size_t i = 52; i <= 101; ++i) legacy[i] = static_cast<std::uint8_t>('a' + i % 26);
  WriteFile("BRIND.CFG", legacy);

  Bytes expected = ConvertedDialUpSample();
  expected[0] = 50;
  for (std::size_t i = 1; i <= 50; ++i) expected[i] = static_cast<std::uint8_t>('A' + i % 26);
  expected[51] = 50;
  for (std::size_t i = 52; i <= 101; ++i) expected[i] = static_cast<std::uint8_t>('a' + i % 26);

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile("BRIND.CFG"), expected);
}

TEST_F(ConverterTest, UnreadableLegacyFileCountsAsNotFound) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a read-only file for writing";
  WriteFile("BRIND.CFG", LegacyDialUpSample());
  ASSERT_EQ(chmod("BRIND.CFG", 0444), 0);
  EXPECT_EQ(Run(), 0);
  ExpectScreen({kBanner, kNotFound, kClosing});
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(ReadFile("BRIND.CFG"), LegacyDialUpSample());
}

TEST(FileExists, Cases) {
  ScratchDirectory dir;
  WriteFile("DATA.BIN", Bytes(5, 1));
  WriteFile("brind.cfg", Bytes(111, 0));
  WriteFile("EMPTY", {});
  ASSERT_EQ(mkdir("ADIR", 0755), 0);
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"DATA.BIN", true}, {"data.bin", true}, {"BRIND.CFG", true},  // letter case does not count
      {"EMPTY", true},    {"MISSING", false}, {"", false},
      {"ADIR", false},    {"ADIR/X", false},  {"NOWHERE/FILE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    LastIoError();
    EXPECT_EQ(FileExists(c.name), c.exists);
    EXPECT_EQ(LastIoError(), 0);  // the test reads its error number and leaves none
  }
}

}  // namespace
}  // namespace brind
