// Killing the programs at every file step and at every wait: BRIND.CFG is never left
// missing or partial, only as it was or as it was meant to become.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"

namespace brind::e2e {
namespace {

using test::Bytes;
using test::ConvertedSample;
using test::DefaultRecord;
using test::LegacySample;
using test::SampleRecord;

// The editor's runs toggle the phone format with command C, so a saved record differs.
Bytes Toggled(Bytes b) {
  b[102] = b[102] == 0 ? 1 : 0;
  return b;
}

// Kills the child and waits for it; true when SIGKILL ended it.
bool Kill(PtySession& s) {
  s.Signal(SIGKILL);
  return s.WaitExit(kStartTimeout) == 128 + SIGKILL;
}

std::string Describe(const std::optional<Bytes>& file,
                     const std::vector<std::pair<std::string, Bytes>>& known) {
  if (!file) return "missing";
  for (const auto& [name, bytes] : known) {
    if (*file == bytes) return name;
  }
  if (file->empty()) return "empty";
  return "partial or other (" + std::to_string(file->size()) + " bytes)";
}

// The converter's file steps for a legacy BRIND.CFG, in order.
const char* const kConverterSteps[] = {
    "existence test: open",
    "existence test: close",
    "length test: open",
    "length test: count",
    "length test: close",
    "open legacy file",
    "create BRIND.NEW",
    "read legacy record",
    "close legacy file",
    "seek BRIND.NEW",
    "write BRIND.NEW",
    "close (flush) BRIND.NEW",
    "read BRIND.NEW back",
    "check that BRIND.CFG is still the file read",
    "rename BRIND.NEW over BRIND.CFG",
};

TEST(CrashSafety, ConverterKilledBeforeAnyFileStepLeavesTheLegacyOrTheConvertedFile) {
  const std::vector<std::pair<std::string, Bytes>> known = {{"legacy", LegacySample()},
                                                            {"converted", ConvertedSample()}};
  std::string md =
      "| killed just before step | BRIND.CFG afterwards | BRIND.NEW afterwards |\n"
      "| --- | --- | --- |\n";
  const int steps = static_cast<int>(std::size(kConverterSteps));
  for (int step = 1; step <= steps + 1; ++step) {
    const bool completes = step > steps;
    const std::string name = completes ? "none (the run ends normally)"
                                       : std::to_string(step) + ", " + kConverterSteps[step - 1];
    SCOPED_TRACE(name);
    TempDir dir;
    dir.Write("BRIND.CFG", LegacySample());
    SessionOptions options;
    options.program = CfgConvertPath();
    options.directory = dir.path();
    options.env = {"BRIND_STOP_AT=" + std::to_string(step)};
    PtySession s(options);
    if (completes) {
      ASSERT_EQ(s.WaitExit(kStartTimeout), 0);
    } else {
      ASSERT_TRUE(WaitUntilStopped(s)) << "the converter did not stop before step " << step;
      ASSERT_TRUE(Kill(s));
    }
    const std::string config = Describe(dir.Read("BRIND.CFG"), known);
    EXPECT_TRUE(config == "legacy" || config == "converted") << config;
    // Up to and including the rename, the old file stands; after it, the new one.
    EXPECT_EQ(config, completes ? "converted" : "legacy");
    std::optional<Bytes> newFile;
    for (const std::string& entry : dir.Entries()) {
      if (entry != "BRIND.CFG") newFile = dir.Read(entry);
    }
    md += "| " + name + " | " + config + " | " + Describe(newFile, known) + " |\n";
  }
  WriteReportFragment("crash-converter.md", md);
}

// cfgedit killed just before each of its file steps. Without BRIND.CFG, the editor's
// creation of the file is a step of its own before the default record is written; a kill
// there may leave no file or the default record, never an empty one.
struct EditorStop {
  bool fileExists;
  int step;
  const char* name;
  std::vector<std::string> allowed;  // what BRIND.CFG may hold after the kill
};

const EditorStop kEditorStops[] = {
    {true, 1, "start-up: open", {"as it was"}},
    {true, 2, "start-up: seek", {"as it was"}},
    {true, 3, "start-up: read", {"as it was"}},
    {true, 4, "exit: check that BRIND.CFG is still the file opened", {"as it was"}},
    {true, 5, "exit: seek", {"as it was"}},
    {true, 6, "exit: write", {"as it was"}},
    {true, 7, "exit: close (flush)", {"as saved"}},
    {true, 8, "exit: read back", {"as saved"}},
    {false, 1, "start-up: open", {"missing"}},
    {false, 2, "start-up: create", {"missing"}},
    {false, 3, "start-up: seek before the default record", {"missing", "default record"}},
    {false, 4, "start-up: write the default record", {"missing", "default record"}},
    {false, 5, "start-up: seek", {"default record"}},
    {false, 6, "start-up: read", {"default record"}},
    {false, 7, "exit: check that BRIND.CFG is still the file opened", {"default record"}},
    {false, 8, "exit: seek", {"default record"}},
    {false, 9, "exit: write", {"default record"}},
    {false, 10, "exit: close (flush)", {"default record as saved"}},
    {false, 11, "exit: read back", {"default record as saved"}},
};

std::vector<std::pair<std::string, Bytes>> EditorKnown() {
  return {{"as it was", SampleRecord()},
          {"as saved", Toggled(SampleRecord())},
          {"default record", DefaultRecord()},
          {"default record as saved", Toggled(DefaultRecord())}};
}

TEST(CrashSafety, EditorKilledBeforeAnyFileStepLeavesTheFileAsItWasOrAsSaved) {
  std::string md =
      "| file system | BRIND.CFG at the start | killed just before step | BRIND.CFG afterwards |\n"
      "| --- | --- | --- | --- |\n";
  // Also as on a file system without unnamed files (vfat): a temporary name, then a rename.
  for (const bool unnamed : {true, false}) {
    for (const EditorStop& stop : kEditorStops) {
      const std::string name = std::to_string(stop.step) + ", " + stop.name;
      const std::string fs = unnamed ? "with unnamed files" : "without unnamed files";
      SCOPED_TRACE(fs + ", " + (stop.fileExists ? "existing file, " : "no file, ") + name);
      TempDir dir;
      if (stop.fileExists) dir.Write("BRIND.CFG", SampleRecord());
      std::vector<std::string> env = {"BRIND_STOP_AT=" + std::to_string(stop.step)};
      if (!unnamed) env.emplace_back("BRIND_NO_UNNAMED_FILES=1");
      PtySession s(EditorIn(dir, env));
      // The steps of the exit come after the main screen: toggle, then save with Enter.
      const int exitSteps = stop.fileExists ? 4 : 7;
      if (stop.step >= exitSteps) {
        ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
        s.Send("C \r\r");
      }
      ASSERT_TRUE(WaitUntilStopped(s)) << s.ScreenText();
      ASSERT_TRUE(Kill(s));
      const std::string file = Describe(dir.Read("BRIND.CFG"), EditorKnown());
      EXPECT_NE(std::find(stop.allowed.begin(), stop.allowed.end(), file), stop.allowed.end())
          << "BRIND.CFG is " << file;
      md += "| " + fs + " | " + (stop.fileExists ? "a record" : "none") + " | " + name + " | " +
            file + " |\n";
      // The next run starts normally and removes what the killed one left.
      PtySession next(EditorIn(dir));
      if (!stop.fileExists && file == "missing") {
        ASSERT_TRUE(WaitForSelect(next)) << next.ScreenText();
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
        ASSERT_TRUE(Kill(next));
      }
    }
  }
  WriteReportFragment("crash-editor-steps.md", md);
}

// cfgedit killed while it waits for a key or pauses: nothing but the save changes the file.
TEST(CrashSafety, EditorKilledWhileWaitingOrPausingLeavesTheFileAsItWasOrAsSaved) {
  const std::string boxLine = "\u2500";
  std::string row3;
  for (int i = 0; i < 80; ++i) row3 += boxLine;
  struct Moment {
    const char* name;
    const char* keys;  // sent once "Select : " is up
    std::function<bool(PtySession&)> ready;
    const char* expected;
  } const kMoments[] = {
      {"waiting at \"Select : \"", "", [](PtySession& s) { return AtSelect(s); }, "as it was"},
      {"in the SysOp name field, after typing", "AXYZ",
       [](PtySession& s) { return s.WaitForText(4, 0, "XYZ"); }, "as it was"},
      {"in the phone format choice, after a toggle", "C ",
       [](PtySession& s) { return s.WaitForText(6, 35, "No      ["); }, "as it was"},
      {"in a colour field, after typing", "D7",
       [](PtySession& s) {
         s.WaitQuiet();
         return true;
       },
       "as it was"},
      // Row 3 of the exit banner is written only after the save has been closed.
      {"during the exit pause, after the save", "C \r\r",
       [&row3](PtySession& s) { return s.WaitForText(3, 1, row3); }, "as saved"},
  };
  std::string md = "| killed | BRIND.CFG afterwards |\n| --- | --- |\n";
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.name);
    TempDir dir;
    dir.Write("BRIND.CFG", SampleRecord());
    SessionOptions options = EditorIn(dir);
    options.realExitPause = true;  // killed during it
    PtySession s(options);
    ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) << s.ScreenText();
    s.Send(m.keys);
    ASSERT_TRUE(m.ready(s)) << s.ScreenText();
    ASSERT_TRUE(Kill(s));
    const std::string file = Describe(dir.Read("BRIND.CFG"), EditorKnown());
    EXPECT_EQ(file, m.expected);
    md += std::string("| ") + m.name + " | " + file + " |\n";
  }
  WriteReportFragment("crash-editor-waits.md", md);
}

}  // namespace
}  // namespace brind::e2e
