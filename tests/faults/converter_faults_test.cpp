// cfgconvert with each file step of a conversion failing in turn.
#include <string>

#include "converter/converter.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/report_table.h"

namespace brind::faults {
namespace {

const std::string kBanner = "banner";
const std::string kConverting = "banner, \" Converting...\"";
const std::string kDone = "banner, \" Converting...\", \" Done!\"";
const std::string kNotFound = "banner, \" BRIND.CFG not found!\", closing line";
const std::string kConverted = "banner, \" Converting...\", \" Done!\", closing line";

const std::string kMissing = "missing";
const std::string kLegacy = "legacy record (unchanged)";
const std::string kNew = "converted record";

struct ConverterCase {
  int step;
  const char* name;
  const char* location;  // empty: the failure is read, not stopped on
  const std::string& screen;
  const std::string& config;
  const std::string& newFile;
};

// A 111-byte BRIND.CFG: the existence test (open, close), the length test (open, count, close),
// the conversion (open legacy, create new, read, close, seek, write, close, read back) and the
// replacement (the check that BRIND.CFG is still the file read, the rename).
const ConverterCase kCases[] = {
    {1, "existence test: `OpenRecords` (128)", "", kNotFound, kLegacy, kMissing},
    {2, "existence test: `CloseRecords`", "", kNotFound, kLegacy, kMissing},
    {3, "length test: `OpenRecords` (1)", "0000:0010", kBanner, kLegacy, kMissing},
    {4, "length test: `CountRecords`", "0000:0070", kBanner, kLegacy, kMissing},
    {5, "length test: `CloseRecords`", "0000:0060", kBanner, kLegacy, kMissing},
    {6, "`OpenRecords` \"Brind.CFG\" (111)", "0000:0010", kConverting, kLegacy, kMissing},
    {7, "`CreateRecords` \"Brind.New\" (183)", "0000:0020", kConverting, kLegacy, kMissing},
    // BRIND.NEW gets its name only with its record: a stop before that leaves none.
    {8, "`ReadRecord` legacy", "0000:0040", kConverting, kLegacy, kMissing},
    {9, "`CloseRecords` legacy", "0000:0060", kConverting, kLegacy, kMissing},
    {10, "`SeekRecord` 0 on BRIND.NEW", "0000:0030", kConverting, kLegacy, kMissing},
    {11, "`WriteRecord` on BRIND.NEW", "0000:0050", kConverting, kLegacy, kMissing},
    // The record was written before the close failed; it did not reach the disk by fsync.
    {12, "`CloseRecords` BRIND.NEW", "0000:0060", kConverting, kLegacy, kNew},
    {13, "`CloseRecords` BRIND.NEW: the record read back", "0000:00B0", kConverting, kLegacy, kNew},
    // A file another program put in BRIND.CFG's place meanwhile is not replaced.
    {14, "replacement: the check that BRIND.CFG is still the file read", "0000:00C0", kDone,
     kLegacy, kNew},
    {15, "replacement: BRIND.NEW renamed over BRIND.CFG", "0000:0090", kDone, kLegacy, kNew},
};

std::vector<Known> KnownFiles() {
  return {{kLegacy, LegacySample()}, {kNew, ConvertedSample()}};
}

Outcome RunConverterWith(int step, int error) {
  WriteFile("BRIND.CFG", LegacySample());
  return RunWithFault([] { RunConverter(); }, "", step, error);
}

TEST(ConverterFaults, WithoutAFaultAConversionTakesFifteenFileSteps) {
  test::ScratchDirectory dir;
  const Outcome o = RunConverterWith(0, 0);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.report, "");
  EXPECT_EQ(o.fileSteps, 15);
  EXPECT_EQ(DescribeConverterScreen(o.screen), kConverted);
  EXPECT_EQ(DescribeFile(ReadFileAnyCase("BRIND.CFG"), KnownFiles()), kNew);
  EXPECT_EQ(DescribeFile(ReadFileAnyCase("BRIND.NEW"), KnownFiles()), kMissing);
}

TEST(ConverterFaults, EachFailingStepStopsWithItsNumberAndBrindCfgStaysTheLegacyFile) {
  ReportTable table({"BRIND.CFG afterwards", "BRIND.NEW afterwards (created as Brind.New)"});
  for (const ConverterCase& c : kCases) {
    for (const int error : kErrorNumbers) {
      SCOPED_TRACE("step " + std::to_string(c.step) + " (" + c.name + ") fails with " +
                   std::to_string(error));
      test::ScratchDirectory dir;
      const Outcome o = RunConverterWith(c.step, error);
      const bool stops = *c.location != '\0';
      EXPECT_EQ(o.exitCode, stops ? error : 0);
      EXPECT_EQ(o.report, stops ? ExpectedReport(error, c.location) : "");
      const std::string screen = DescribeConverterScreen(o.screen);
      EXPECT_EQ(screen, c.screen);
      const std::string config = DescribeFile(ReadFileAnyCase("BRIND.CFG"), KnownFiles());
      const std::string newFile = DescribeFile(ReadFileAnyCase("BRIND.NEW"), KnownFiles());
      EXPECT_EQ(config, c.config);
      EXPECT_EQ(newFile, c.newFile);
      EXPECT_EQ(o.shutdowns, 1);
      table.Add(c.step, c.name, error, o.exitCode, o.report, screen, {config, newFile});
    }
  }
  WriteReportFragment("converter.md", table.Markdown());
}

}  // namespace
}  // namespace brind::faults
