// cfgedit with each file step of its start-up and exit failing in turn.
#include <string>

#include "editor/editor.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/report_table.h"

namespace brind::faults {
namespace {

// The run toggles the phone format with command C and saves with Enter, so
// that a saved record can be told from the one the run started with.
constexpr char kKeys[] = "C \r\r";

const std::string& kNothing = kNothingDrawn;

const std::string kMissing = "missing";
const std::string kDefault = "default record";
const std::string kDefaultSaved = "default record as saved";
const std::string kBefore = "as before";
const std::string kSaved = "as saved";

Bytes Toggled(Bytes record) {
  record[102] = record[102] == 0 ? 1 : 0;
  return record;
}

enum class Start { kNoFile, kSampleFile };

struct EditorCase {
  Start start;
  int step;
  const char* name;
  const char* location;  // empty: the failure does not stop the program
  const std::string& screen;
  const std::string& file;
  int stopsWith = 0;  // the error number of the stop when it is not the injected one
};

// Without BRIND.CFG: open (fails anyway) -> create -> seek -> write -> seek -> read, then the
// exit's check of the name -> seek -> write -> close -> read-back. With a file: open -> seek
// -> read, then the exit.
const EditorCase kCases[] = {
    {Start::kNoFile, 1, "start-up: `OpenRecords` (read with `LastIoError`: creates)", "",
     kBannerAll, kDefaultSaved},
    {Start::kNoFile, 2, "start-up: `CreateRecords`", "0000:0020", kNothing, kMissing},
    // A new file gets its name only with its first record: no empty BRIND.CFG is left.
    {Start::kNoFile, 3, "start-up: `SeekRecord` 0 before the default record", "0000:0030", kNothing,
     kMissing},
    {Start::kNoFile, 4, "start-up: `WriteRecord` of the default record", "0000:0050", kNothing,
     kMissing},
    {Start::kNoFile, 5, "start-up: `SeekRecord` 0 before the read", "0000:0030", kNothing,
     kDefault},
    {Start::kNoFile, 6, "start-up: `ReadRecord`", "0000:0040", kNothing, kDefault},
    // A file another program put in BRIND.CFG's place is not saved into.
    {Start::kNoFile, 7, "exit: the check that BRIND.CFG is still the file opened", "0000:00C0",
     kBannerTwoRows, kDefault},
    {Start::kNoFile, 8, "exit: `SeekRecord` 0", "0000:0030", kBannerTwoRows, kDefault},
    {Start::kNoFile, 9, "exit: `WriteRecord`", "0000:0050", kBannerTwoRows, kDefault},
    // The record was written before the close failed; it did not reach the disk by fsync.
    {Start::kNoFile, 10, "exit: `CloseRecords`", "0000:0060", kBannerTwoRows, kDefaultSaved},
    // Written and flushed, but not known to be on the disk: the save is not reported done.
    {Start::kNoFile, 11, "exit: `CloseRecords`: the record read back", "0000:00B0", kBannerTwoRows,
     kDefaultSaved},
    // A failed open of an existing file: the creation refuses to cut it, and the record stays.
    {Start::kSampleFile, 1, "start-up: `OpenRecords` (read with `LastIoError`: creates)",
     "0000:0020", kNothing, kBefore, 5},
    {Start::kSampleFile, 2, "start-up: `SeekRecord` 0", "0000:0030", kNothing, kBefore},
    {Start::kSampleFile, 3, "start-up: `ReadRecord`", "0000:0040", kNothing, kBefore},
    {Start::kSampleFile, 4, "exit: the check that BRIND.CFG is still the file opened", "0000:00C0",
     kBannerTwoRows, kBefore},
    {Start::kSampleFile, 5, "exit: `SeekRecord` 0", "0000:0030", kBannerTwoRows, kBefore},
    {Start::kSampleFile, 6, "exit: `WriteRecord`", "0000:0050", kBannerTwoRows, kBefore},
    // The save replaces the file by a new one only once that is on the disk and read back.
    {Start::kSampleFile, 7, "exit: `CloseRecords`", "0000:0060", kBannerTwoRows, kBefore},
    {Start::kSampleFile, 8, "exit: `CloseRecords`: the record read back", "0000:00B0",
     kBannerTwoRows, kBefore},
};

std::vector<Known> KnownConfigs() {
  return {{kDefault, DefaultRecord()},
          {kDefaultSaved, Toggled(DefaultRecord())},
          {kBefore, SampleRecord()},
          {kSaved, Toggled(SampleRecord())}};
}

Outcome RunEditorWith(Start start, int step, int error) {
  if (start == Start::kSampleFile) WriteFile("BRIND.CFG", SampleRecord());
  return RunWithFault([] { RunEditor(); }, kKeys, step, error);
}

TEST(EditorFaults, WithoutAFaultTheRunTakesElevenOrEightFileSteps) {
  struct Baseline {
    Start start;
    int steps;
    const std::string& file;
  };
  for (const Baseline& b :
       {Baseline{Start::kNoFile, 11, kDefaultSaved}, Baseline{Start::kSampleFile, 8, kSaved}}) {
    SCOPED_TRACE(b.steps);
    test::ScratchDirectory dir;
    const Outcome o = RunEditorWith(b.start, 0, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.report, "");
    EXPECT_EQ(o.fileSteps, b.steps);
    EXPECT_EQ(DescribeEditorScreen(o.screen), kBannerAll);
    EXPECT_EQ(DescribeFile(ReadFile("BRIND.CFG"), KnownConfigs()), b.file);
  }
}

TEST(EditorFaults, EachFailingStepStopsWithItsNumberAndLeavesTheFileAsTheTableSays) {
  ReportTable noFile({"BRIND.CFG afterwards"});
  ReportTable withFile({"BRIND.CFG afterwards"});
  for (const EditorCase& c : kCases) {
    for (const int error : kErrorNumbers) {
      SCOPED_TRACE(std::string(c.start == Start::kNoFile ? "no file, " : "sample file, ") +
                   "step " + std::to_string(c.step) + " (" + c.name + ") fails with " +
                   std::to_string(error));
      test::ScratchDirectory dir;
      const Outcome o = RunEditorWith(c.start, c.step, error);
      const bool stops = *c.location != '\0';
      const int number = c.stopsWith != 0 ? c.stopsWith : error;
      EXPECT_EQ(o.exitCode, stops ? number : 0);
      EXPECT_EQ(o.report, stops ? ExpectedReport(number, c.location) : "");
      const std::string screen = DescribeEditorScreen(o.screen);
      EXPECT_EQ(screen, c.screen);
      const std::string file = DescribeFile(ReadFile("BRIND.CFG"), KnownConfigs());
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(o.shutdowns, 1) << "the console is given back once, before the report";
      ReportTable& table = c.start == Start::kNoFile ? noFile : withFile;
      table.Add(c.step, c.name, error, o.exitCode, o.report, screen, {file});
    }
  }
  WriteReportFragment("editor-no-file.md", noFile.Markdown());
  WriteReportFragment("editor-with-file.md", withFile.Markdown());
}

}  // namespace
}  // namespace brind::faults
