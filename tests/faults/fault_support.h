// Running a whole program in the test process with one file step made to fail.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/memory_backend.h"
#include "console/screen.h"
#include "fieldkit/clock.h"
#include "tests/support/fake_clock.h"
#include "tests/support/files.h"
#include "tests/support/program_stop.h"
#include "tests/support/record_bytes.h"
#include "tests/support/screen_text.h"

namespace brind::faults {

using test::Bytes;

// The error numbers every failing step is tried with.
inline constexpr int kErrorNumbers[] = {2, 3, 4, 5, 100, 101, 103, 150};

// What one run left behind besides the files.
struct Outcome {
  int exitCode = -1;
  std::string report;  // everything written to standard output
  ScreenState screen;  // the last screen the backend was given
  int shutdowns = 0;   // how often the console gave the backend back
  int fileSteps = 0;   // file steps counted by the seam
};

// Runs body on a fresh memory console in the current directory with step
// `failStep` failing with `error` (0: no fault), standard output captured.
Outcome RunWithFault(const std::function<void()>& body, std::string_view keys, int failStep,
                     int error);

// The run-time error report of a failed step, as it must appear on standard output.
std::string ExpectedReport(int error, std::string_view location);

using test::ReadFile;
// The one entry of the current directory whose name equals `name` without
// regard to letter case, read; nothing when there is none.
std::optional<Bytes> ReadFileAnyCase(const std::string& name);
using test::WriteFile;

// A blank row.
using test::RowText;
std::string BlankRow();
// The row at 80 columns: text padded with spaces.
std::string Padded(std::string_view text);
bool ScreenIsBlank(const ScreenState& screen);

// What the editor's last screen shows: nothing, or its exit banner in part or whole.
inline const std::string kNothingDrawn = "nothing drawn";
inline const std::string kBannerTwoRows = "exit banner rows 1 and 2, row 3 blank";
inline const std::string kBannerAll = "exit banner rows 1 to 3";
std::string DescribeEditorScreen(const ScreenState& s);
// The converter's rows from the top, by name: "banner, \" Converting...\"" and so on.
std::string DescribeConverterScreen(const ScreenState& s);

// A file as compared with the contents it may hold: the first name that
// matches, "missing", "empty", or "other (N bytes)".
struct Known {
  std::string name;
  Bytes bytes;
};
std::string DescribeFile(const std::optional<Bytes>& file, const std::vector<Known>& known);

// Writes a markdown fragment of the reliability report into the directory
// named by BRIND_RELIABILITY_DIR; does nothing when it is not set.
void WriteReportFragment(const std::string& fileName, const std::string& markdown);

// The record file bytes a test starts from.
using test::ConvertedSample;
using test::DefaultRecord;
using test::LegacySample;
using test::SampleRecord;

}  // namespace brind::faults
