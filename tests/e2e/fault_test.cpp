// The real programs with one file step made to fail (BRIND_FAULT=N:E): the report, the
// exit code and what is on the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

const std::string kLine = "\u2500";

// A row of 80 cells: the UTF-8 text, then blanks.
std::string Padded(const std::string& utf8) {
  std::size_t cells = 0;
  for (const char ch : utf8) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++cells;
  }
  return utf8 + std::string(cells < 80 ? 80 - cells : 0, ' ');
}
const std::string kBlank(80, ' ');

std::string Report(int error, const char* location) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %s.\r\n", error, location);
  return text;
}

enum class EditorScreen { kNothing, kBannerTwoRows, kMainScreenThenExit };

struct EditorFault {
  bool fileExists;
  int step;
  int error;
  const char* location;  // empty: the run goes on and ends normally
  EditorScreen screen;
  int stopsWith = 0;  // the stop's error number when it is not the injected one
};

// Every kind of step at least once, the error numbers varied.
const EditorFault kEditorFaults[] = {
    {false, 1, 2, "", EditorScreen::kMainScreenThenExit},  // the failed open creates the file
    // An existing file that fails to open is never cut to make a new one.
    {true, 1, 4, "0000:0020", EditorScreen::kNothing, 5},
    {false, 2, 5, "0000:0020", EditorScreen::kNothing},
    {false, 3, 3, "0000:0030", EditorScreen::kNothing},
    {false, 4, 101, "0000:0050", EditorScreen::kNothing},
    {false, 5, 150, "0000:0030", EditorScreen::kNothing},
    {false, 6, 100, "0000:0040", EditorScreen::kNothing},
    {true, 3, 103, "0000:0040", EditorScreen::kNothing},
    // The exit: the check that BRIND.CFG is still the file opened, seek, write, close and
    // the read-back.
    {false, 7, 5, "0000:00C0", EditorScreen::kBannerTwoRows},
    {false, 8, 4, "0000:0030", EditorScreen::kBannerTwoRows},
    {false, 9, 101, "0000:0050", EditorScreen::kBannerTwoRows},
    {false, 11, 161, "0000:00B0", EditorScreen::kBannerTwoRows},
    {true, 7, 2, "0000:0060", EditorScreen::kBannerTwoRows},
};

Bytes SomeRecord() {
  Bytes b(183, 0);
  const std::string name = "Mira Ostholm";
  b[0] = static_cast<unsigned char>(name.size());
  std::copy(name.begin(), name.end(), b.begin() + 1);
  b[102] = 1;
  b[103] = 15;
  b[107] = 9;
  b[109] = 1;
  return b;
}

TEST(FaultInjection, EditorReportsTheFailedStepAndStops) {
  for (const EditorFault& f : kEditorFaults) {
    SCOPED_TRACE(std::string(f.fileExists ? "existing file, " : "no file, ") + "step " +
                 std::to_string(f.step) + " fails with " + std::to_string(f.error));
    TempDir dir;
    if (f.fileExists) dir.Write("BRIND.CFG", SomeRecord());
    SessionOptions options;
    options.program = CfgEditPath();
    options.directory = dir.path();
    options.env = {"BRIND_FAULT=" + std::to_string(f.step) + ":" + std::to_string(f.error)};
    options.stdoutToPty = false;
    options.stderrToPty = false;
    PtySession s(options);
    if (f.screen != EditorScreen::kNothing) {
      ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
      s.Send("\r");
    }
    const bool stops = *f.location != '\0';
    const int number = f.stopsWith != 0 ? f.stopsWith : f.error;
    ASSERT_EQ(s.WaitExit(kStartTimeout), stops ? number : 0) << s.ScreenText();
    s.Pump();
    EXPECT_EQ(s.Stdout(), stops ? Report(number, f.location) : "");
    EXPECT_EQ(s.Stderr().starts_with("cfgedit: cannot "), stops) << s.Stderr();
    switch (f.screen) {
      case EditorScreen::kNothing:
        for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.RowText(row), kBlank) << "row " << row;
        // A created BRIND.CFG appears only with its default record (step 4).
        EXPECT_EQ(dir.Read("BRIND.CFG").has_value(), f.fileExists || f.step > 4);
        break;
      case EditorScreen::kBannerTwoRows:
        EXPECT_EQ(s.RowText(1), Repeat(kLine, 5) + "[Brindovar v" + std::string(kVersion) + "]" +
                                    Repeat(kLine, 57));
        EXPECT_TRUE(s.RowText(2).starts_with("  \u25A0 Saving Configuration...")) << s.RowText(2);
        EXPECT_EQ(s.RowText(3), kBlank);
        break;
      case EditorScreen::kMainScreenThenExit:
        EXPECT_EQ(s.RowText(3), Repeat(kLine, 80));
        ASSERT_TRUE(dir.Read("BRIND.CFG").has_value());
        EXPECT_EQ(dir.Read("BRIND.CFG")->size(), 183u);
        break;
    }
  }
}

// The report on the terminal itself, after the console has given it back.
TEST(FaultInjection, EditorReportShowsOnTheTerminalBelowTheExitBanner) {
  TempDir dir;
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = dir.path();
  options.env = {"BRIND_FAULT=9:101"};  // the exit's write
  PtySession s(options);
  ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(kStartTimeout), 101);
  s.Pump();
  EXPECT_TRUE(s.RowText(2).starts_with("  \u25A0 Saving Configuration...")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForScreen("Runtime error 101 at 0000:0050.")) << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find(Repeat(kLine, 80)), std::string::npos) << "no row 3";
}

Bytes Legacy() {
  Bytes b(111, 0x11);
  b[0] = 3;
  b[1] = 'S';
  b[2] = 'a';
  b[3] = 'm';
  b[51] = 0;
  return b;
}

const std::string kBanner =
    Repeat(kLine, 5) + "[v1.01x -> v" + std::string(kVersion) + "]" + Repeat(kLine, 56);
const std::string kConverting = " \u25A0 Converting...";
const std::string kDone = " \u25A0 Done!";
const std::string kNotFound = " \u25A0 BRIND.CFG not found!";

struct ConverterFault {
  int step;
  int error;
  const char* location;             // empty: read as "not found", exit code 0
  std::vector<std::string> screen;  // the rows from the top; the rest is blank
};

const ConverterFault kConverterFaults[] = {
    {1, 5, "", {kBanner, kNotFound, Repeat(kLine, 79)}},
    {2, 103, "", {kBanner, kNotFound, Repeat(kLine, 79)}},
    {3, 4, "0000:0010", {kBanner}},
    {4, 150, "0000:0070", {kBanner}},
    {5, 2, "0000:0060", {kBanner}},
    {6, 5, "0000:0010", {kBanner, kConverting}},
    {7, 3, "0000:0020", {kBanner, kConverting}},
    {8, 100, "0000:0040", {kBanner, kConverting}},
    {9, 103, "0000:0060", {kBanner, kConverting}},
    {10, 4, "0000:0030", {kBanner, kConverting}},
    {11, 101, "0000:0050", {kBanner, kConverting}},
    {12, 150, "0000:0060", {kBanner, kConverting}},
    {13, 161, "0000:00B0", {kBanner, kConverting}},
    {14, 5, "0000:00C0", {kBanner, kConverting, kDone}},
    {15, 5, "0000:0090", {kBanner, kConverting, kDone}},
};

TEST(FaultInjection, ConverterReportsTheFailedStepAndKeepsTheLegacyFile) {
  for (const ConverterFault& f : kConverterFaults) {
    SCOPED_TRACE("step " + std::to_string(f.step) + " fails with " + std::to_string(f.error));
    TempDir dir;
    dir.Write("BRIND.CFG", Legacy());
    SessionOptions options;
    options.program = CfgConvertPath();
    options.directory = dir.path();
    options.env = {"BRIND_FAULT=" + std::to_string(f.step) + ":" + std::to_string(f.error)};
    options.stdoutToPty = false;
    options.stderrToPty = false;
    PtySession s(options);
    const bool stops = *f.location != '\0';
    ASSERT_EQ(s.WaitExit(kStartTimeout), stops ? f.error : 0);
    EXPECT_EQ(s.Stderr().starts_with("cfgconvert: cannot "), stops) << s.Stderr();
    s.Pump();
    EXPECT_EQ(s.Stdout(), stops ? Report(f.error, f.location) : "");
    for (int row = 1; row <= 25; ++row) {
      const std::size_t i = static_cast<std::size_t>(row - 1);
      EXPECT_EQ(s.RowText(row), Padded(i < f.screen.size() ? f.screen[i] : "")) << "row " << row;
    }
    EXPECT_EQ(dir.Read("BRIND.CFG"), Legacy());
  }
}

// The converter's report on the terminal, under the last line it wrote.
TEST(FaultInjection, ConverterReportShowsOnTheTerminal) {
  TempDir dir;
  dir.Write("BRIND.CFG", Legacy());
  SessionOptions options;
  options.program = CfgConvertPath();
  options.directory = dir.path();
  options.env = {"BRIND_FAULT=11:101"};
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(kStartTimeout), 101);
  s.Pump();
  EXPECT_TRUE(s.RowText(2).starts_with(kConverting)) << s.ScreenText();
  EXPECT_TRUE(s.RowText(3).starts_with("Runtime error 101 at 0000:0050.")) << s.ScreenText();
}

// Faults the machine gives, through the real programs: another user's read-only file, a
// directory the user may not write, a full device, a directory in place of the file.
struct RealFault {
  const char* name;
  bool editor;
  std::function<void(const TempDir&)> prepare;
  std::optional<uid_t> user;
  int exitCode;
  std::string report;          // on standard output
  std::string screenText;      // somewhere on the screen; empty: the screen stays blank
  std::optional<Bytes> after;  // BRIND.CFG afterwards, when it is a plain file
  bool keepsEntry = true;      // otherwise: whether BRIND.CFG (link, directory) is still there
};

TEST(RealFaults, ClearReportsAndNothingLost) {
  const auto readOnly = [](const TempDir& dir) {
    dir.Write("BRIND.CFG", SomeRecord());
    ASSERT_EQ(chmod(dir.File("BRIND.CFG").c_str(), 0444), 0);
  };
  const auto lockedDirectory = [](const TempDir& dir) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  };
  const auto fullDevice = [](const TempDir& dir) {
    ASSERT_EQ(symlink("/dev/full", dir.File("BRIND.CFG").c_str()), 0);
  };
  const auto directory = [](const TempDir& dir) {
    ASSERT_EQ(mkdir(dir.File("BRIND.CFG").c_str(), 0755), 0);
  };
  const RealFault kFaults[] = {
      {"cfgedit, a read-only BRIND.CFG of another user", true, readOnly, 65534, 5,
       Report(5, "0000:0020"), "", SomeRecord()},
      {"cfgedit, no BRIND.CFG in a directory the user may not write", true, lockedDirectory, 65534,
       5, Report(5, "0000:0020"), "", std::nullopt, false},
      // A device is no record file: nothing is read from it or written to it.
      {"cfgedit, BRIND.CFG a link to /dev/full", true, fullDevice, std::nullopt, 5,
       Report(5, "0000:0020"), "", std::nullopt},
      {"cfgedit, BRIND.CFG a directory", true, directory, std::nullopt, 5, Report(5, "0000:0020"),
       "", std::nullopt},
      {"cfgconvert, BRIND.CFG a directory", false, directory, std::nullopt, 0, "",
       "BRIND.CFG not found!", std::nullopt},
  };
  for (const RealFault& f : kFaults) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    f.prepare(dir);
    SessionOptions options;
    options.program = f.editor ? CfgEditPath() : CfgConvertPath();
    options.directory = dir.path();
    options.runAsUid = f.user;
    options.stdoutToPty = false;
    options.stderrToPty = false;
    PtySession s(options);
    if (f.editor && f.exitCode == 101) {
      ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
      EXPECT_EQ(s.RowText(4).substr(34), std::string(46, ' ')) << "an empty SysOp name";
      s.Send("\r");
    }
    ASSERT_EQ(s.WaitExit(kStartTimeout), f.exitCode) << s.ScreenText();
    s.Pump();
    EXPECT_EQ(s.Stdout(), f.report);
    if (f.screenText.empty()) {
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.RowText(row), kBlank) << "row " << row;
    } else {
      EXPECT_TRUE(s.WaitForScreen(f.screenText)) << s.ScreenText();
    }
    if (f.after) {
      EXPECT_EQ(dir.Read("BRIND.CFG"), f.after);
    } else {
      struct stat st;
      EXPECT_EQ(lstat(dir.File("BRIND.CFG").c_str(), &st) == 0, f.keepsEntry)
          << "BRIND.CFG is still there, or never made";
    }
    chmod(dir.path().c_str(), 0777);
  }
}

}  // namespace
}  // namespace brind::e2e
