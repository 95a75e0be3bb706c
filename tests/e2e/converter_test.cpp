// cfgconvert as a user runs it: in a terminal, without one, as another user, on a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/full_file_system.h"
#include "tests/support/record_bytes.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

using Bytes = std::vector<unsigned char>;
using test::ConvertedNightOwlSample;
using test::LegacyNightOwlSample;

Bytes Pattern(std::size_t length) {
  Bytes b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  return b;
}

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A row as the user sees it: its text from column 1 and the foreground colour of each
// of those cells (PC colour numbers as hex digits); all of them on black.
struct Row {
  std::string text;
  std::string colours;
};

const std::string kLine = "\u2500";    // the horizontal box line
const std::string kSquare = "\u25A0";  // the small square
const Row kBanner{kLine + kLine + kLine + kLine + kLine + "[v1.01x -> v" + std::string(kVersion) +
                      "]" + Repeat(kLine, 56),
                  "11111"
                  "9"
                  "ffffffffffffffff"
                  "9" +
                      std::string(56, '1')};
const Row kConverting{" " + kSquare + " Converting...", "99" + std::string(14, 'f')};
const Row kDone{" " + kSquare + " Done!", "99" + std::string(6, 'f')};
const Row kNotFound{" " + kSquare + " BRIND.CFG not found!", "99" + std::string(21, 'f')};
const Row kUnknown{" " + kSquare + " BRIND.CFG is of unknown format!", "99" + std::string(32, 'f')};
const Row kClosing{Repeat(kLine, 79), std::string(79, '1')};

void ExpectRows(const PtySession& s, const std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    SCOPED_TRACE("row " + std::to_string(row));
    const std::size_t cells = rows[i].colours.size();
    EXPECT_TRUE(s.RowText(row).starts_with(rows[i].text)) << s.RowText(row);
    // A blank shows no foreground: only the colours of the other cells count.
    std::string shown = s.ForegroundRow(row).substr(0, cells);
    std::string wanted = rows[i].colours;
    for (std::size_t c = 0; c < cells; ++c) {
      if (s.Cell(row, static_cast<int>(c) + 1).text == " ") shown[c] = wanted[c] = ' ';
    }
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(s.BackgroundRow(row).substr(0, cells), std::string(cells, '0'));
  }
  // Nothing below the last row.
  for (int row = static_cast<int>(rows.size()) + 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(s.RowText(row), std::string(80, ' '));
  }
}

SessionOptions Converter(const TempDir& dir) {
  SessionOptions options;
  options.program = CfgConvertPath();
  options.directory = dir.path();
  return options;
}

TEST(Converter, TheThreeOutcomesInATerminal) {
  const struct {
    const char* name;
    std::optional<Bytes> before;  // BRIND.CFG before the run; nothing: none
    std::vector<Row> screen;
    std::optional<Bytes> after;
    std::string note;  // on standard error: what the screen's words leave unsaid
  } cases[] = {
      {"legacy",
       LegacyNightOwlSample(),
       {kBanner, kConverting, kDone, kClosing},
       ConvertedNightOwlSample(),
       ""},
      {"missing", std::nullopt, {kBanner, kNotFound, kClosing}, std::nullopt, ""},
      {"current format",
       Pattern(183),
       {kBanner, kUnknown, kClosing},
       Pattern(183),
       "cfgconvert: BRIND.CFG is already in the current format (183 bytes); nothing to convert\n"},
      {"empty",
       Bytes{},
       {kBanner, kUnknown, kClosing},
       Bytes{},
       "cfgconvert: BRIND.CFG is 0 bytes long, neither a v1.01x file (111 bytes) nor a current "
       "one (183 bytes); it was left unchanged\n"},
      {"one byte longer",
       Pattern(112),
       {kBanner, kUnknown, kClosing},
       Pattern(112),
       "cfgconvert: BRIND.CFG is 112 bytes long, neither a v1.01x file (111 bytes) nor a current "
       "one (183 bytes); it was left unchanged\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.before) dir.Write("BRIND.CFG", *c.before);
    SessionOptions options = Converter(dir);
    options.stderrToPty = false;
    PtySession s(options);
    ASSERT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.Stderr(), c.note);
    ExpectRows(s, c.screen);
    EXPECT_EQ(s.CursorRow(), static_cast<int>(c.screen.size()) + 1);
    EXPECT_EQ(s.CursorColumn(), 1);
    EXPECT_EQ(dir.Read("BRIND.CFG"), c.after);
    EXPECT_EQ(dir.Entries(),
              c.after ? std::vector<std::string>{"BRIND.CFG"} : std::vector<std::string>{});
  }
}

TEST(Converter, LowerCaseNameBecomesOneCapitalisedFile) {
  TempDir dir;
  dir.Write("brind.cfg", LegacyNightOwlSample());
  PtySession s(Converter(dir));
  ASSERT_EQ(s.WaitExit(), 0);
  ExpectRows(s, {kBanner, kConverting, kDone, kClosing});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(dir.Read("BRIND.CFG"), ConvertedNightOwlSample());
}

// A file the user may read but not write cannot be opened for reading and writing:
// it counts as absent, and is left as it was.
TEST(Converter, ReadOnlyLegacyFileOfAnotherUserIsNotFound) {
  TempDir dir;
  dir.Write("BRIND.CFG", LegacyNightOwlSample());
  ASSERT_EQ(chmod(dir.File("BRIND.CFG").c_str(), 0444), 0);
  SessionOptions options = Converter(dir);
  options.runAsUid = 65534;
  options.stderrToPty = false;
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(), 0);
  ExpectRows(s, {kBanner, kNotFound, kClosing});
  // The screen keeps its words; standard error says why.
  EXPECT_EQ(s.Stderr(),
            "cfgconvert: BRIND.CFG cannot be opened for writing: Permission denied; nothing "
            "converted\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(dir.Read("BRIND.CFG"), LegacyNightOwlSample());
}

TEST(Converter, FullDiskStopsWithError101AndKeepsTheLegacyFile) {
  test::FullFileSystem full;
  if (!full.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  const Bytes legacy = LegacyNightOwlSample();
  std::ofstream(full.Path("BRIND.CFG"), std::ios::binary)
      .write(reinterpret_cast<const char*>(legacy.data()),
             static_cast<std::streamsize>(legacy.size()));
  full.Fill();
  SessionOptions options;
  options.program = CfgConvertPath();
  options.directory = full.path();
  options.stdoutToPty = false;
  options.stderrToPty = false;
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(), 101);
  const std::string report = s.Stdout();
  EXPECT_TRUE(report.starts_with("Runtime error 101 at ")) << report;
  EXPECT_TRUE(report.ends_with(".\r\n")) << report;
  EXPECT_EQ(s.Stderr(), "cfgconvert: cannot write Brind.New: No space left on device\n");
  ExpectRows(s, {kBanner, kConverting});
  std::ifstream in(full.Path("BRIND.CFG"), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), legacy);
  // Neither a BRIND.NEW nor a temporary file is left on the full disk.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(full.path()))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"BRIND.CFG", "FILLER"}));
}

// The converted file is what the editor reads: its main screen shows the names and
// the protocol added, and leaving with Enter writes the same 183 bytes back.
TEST(Converter, EditorOpensTheConvertedFile) {
  TempDir dir;
  dir.Write("BRIND.CFG", LegacyNightOwlSample());
  {
    PtySession s(Converter(dir));
    ASSERT_EQ(s.WaitExit(), 0);
  }
  ASSERT_EQ(dir.Read("BRIND.CFG"), ConvertedNightOwlSample());

  SessionOptions options = Converter(dir);
  options.program = CfgEditPath();
  PtySession editor(options);
  ASSERT_TRUE(editor.WaitForText(4, 35, "Sam Sysop")) << editor.ScreenText();
  EXPECT_TRUE(editor.WaitForText(5, 35, "Night Owl BBS")) << editor.ScreenText();
  EXPECT_TRUE(editor.WaitForText(8, 35, "NotDefined")) << editor.ScreenText();
  EXPECT_EQ(editor.Cell(4, 35).fg, 14);  // the highlight colour of the legacy file
  ASSERT_TRUE(editor.WaitForScreen("Select : "));
  editor.Send("\r");
  ASSERT_EQ(editor.WaitExit(), 0);
  EXPECT_EQ(dir.Read("BRIND.CFG"), ConvertedNightOwlSample());
}

// Without a terminal (a script, cron) the lines go to standard output as plain text, so
// a script can tell the outcomes apart; the glyphs follow the locale.
TEST(Converter, RunsWithoutATerminalAndSaysWhatHappened) {
  const std::string ascii =
      std::string(5, '-') + "[v1.01x -> v" + std::string(kVersion) + "]" + std::string(56, '-');
  const std::string closing = std::string(79, '-');
  struct Case {
    const char* name;
    std::optional<Bytes> file;
    std::vector<std::string> env;
    int exitCode;
    std::string out;
    std::string err = {};
  };
  const Case cases[] = {
      {"a legacy file",
       LegacyNightOwlSample(),
       {"LANG=C"},
       0,
       ascii + "\n * Converting...\n * Done!\n" + closing + "\n"},
      {"no file",
       std::nullopt,
       {"LANG=C"},
       0,
       ascii + "\n * BRIND.CFG not found!\n" + closing + "\n"},
      {"a current file",
       Bytes(183, 0),
       {"LANG=C"},
       0,
       ascii + "\n * BRIND.CFG is of unknown format!\n" + closing + "\n",
       "cfgconvert: BRIND.CFG is already in the current format (183 bytes); nothing to convert\n"},
      {"a legacy file, UTF-8 locale",
       LegacyNightOwlSample(),
       {"LANG=C.UTF-8"},
       0,
       Repeat("\u2500", 5) + "[v1.01x -> v" + std::string(kVersion) + "]" + Repeat("\u2500", 56) +
           "\n \u25a0 Converting...\n \u25a0 Done!\n" + Repeat("\u2500", 79) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.file) dir.Write("Brind.CFG", *c.file);
    const PlainRun run = RunWithoutTerminal(CfgConvertPath(), dir.path(), c.env);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // A failed step: the lines so far, then the report, and the words on standard error.
  TempDir dir;
  dir.Write("BRIND.CFG", LegacyNightOwlSample());
  const PlainRun run =
      RunWithoutTerminal(CfgConvertPath(), dir.path(), {"BRIND_FAULT=11:101", "LANG=C"});
  if (run.exitCode == 0) GTEST_SKIP() << "built without the file-step fault seam";
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.out, ascii + "\n * Converting...\nRuntime error 101 at 0000:0050.\r\n");
  EXPECT_EQ(run.err, "cfgconvert: cannot write Brind.New: No space left on device\n");
  EXPECT_EQ(dir.Read("BRIND.CFG"), LegacyNightOwlSample());
}

}  // namespace
}  // namespace brind::e2e
