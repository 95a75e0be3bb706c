// Fault runs: a fresh console, the seam set for one step, standard output captured.
#include "tests/faults/fault_support.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/console.h"
#include "files/fault_seam.h"
#include "files/record_file.h"
#include "tests/support/program_state.h"
#include "version/version.h"

namespace brind::faults {
namespace {

// Sends file descriptor 1 into a temporary file while it lives.
class StdoutCapture {
 public:
  // Flushing first sends text already buffered to the real standard output, not into the capture.
  // The real descriptor is duplicated before dup2 replaces it, since that copy is the only way
  // back.
  StdoutCapture() : file_(std::tmpfile()) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), STDOUT_FILENO) < 0) std::abort();
  }
  ~StdoutCapture() {
    Restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restoring first flushes what stdio still holds into the file. The rewind is needed because
  // descriptor 1 shared the file's offset, which now stands after the last byte written.
  std::string Take() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  // Runs from both Take and the destructor; saved_ at -1 marks the work as done, so the second
  // call changes nothing. The flush must come before dup2, or the tail of the report would go to
  // the real output.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace

Outcome RunWithFault(const std::function<void()>& body, std::string_view keys, int failStep,
                     int error) {
  test::ResetProgramState();  // also closes the programs' files of an earlier run
  MemoryBackend backend;
  test::FakeClock clock;
  backend.AddKeys(keys);
  SetClock(&clock);
  StartConsole(backend);
  SetFileFault(failStep, error);
  Outcome outcome;
  {
    StdoutCapture capture;
    outcome.exitCode = test::RunUntilEnd(body);
    outcome.report = capture.Take();
  }
  // Read before the second reset, so nothing that reset does to files can enter the count.
  outcome.fileSteps = FileStepCount();
  StopConsole();  // does nothing when the program's end already gave the backend back
  test::ResetProgramState();
  outcome.screen = backend.lastPresented();
  // Read after StopConsole, so a console that was still running when the body ended is counted
  // too.
  outcome.shutdowns = backend.shutdowns();
  return outcome;
}

// Error 5 at "0000:0020" gives "Runtime error 005 at 0000:0020." and CR LF. The explicit precision
// is there because a string_view need not end in a null byte.
std::string ExpectedReport(int error, std::string_view location) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %.*s.\r\n", error,
                static_cast<int>(location.size()), location.data());
  return text;
}

// Two matching entries fail the test without ending it, and the one listed last is returned;
// directory order is unspecified.
std::optional<Bytes> ReadFileAnyCase(const std::string& name) {
  std::optional<Bytes> found;
  int matches = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string candidate = entry.path().filename().string();
    if (!std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      continue;
    ++matches;
    found = ReadFile(candidate);
  }
  if (matches > 1) ADD_FAILURE() << matches << " files named " << name << " in some letter case";
  return found;
}

std::string BlankRow() {
  return std::string(kScreenColumns, ' ');
}

// Text longer than a row is cut to the row's width.
std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(kScreenColumns, ' ');
  return row;
}

// Looks at characters only: a screen cleared in some colour still counts as blank.
bool ScreenIsBlank(const ScreenState& screen) {
  for (const Cell& cell : screen.cells) {
    if (cell.ch != ' ') return false;
  }
  return true;
}

namespace {
// The fixed parts take 5 + 12 + 1 + 57 = 75 columns, so the row fills 80 only with a version of
// five characters.
std::string ExitBannerRow1() {
  return std::string(5, '\xC4') + "[Brindovar v" + std::string(kVersion) + "]" +
         std::string(57, '\xC4');
}

}  // namespace

// Rows from 4 down are checked first, so a main screen still showing is reported as "other: row 4
// written" whatever the top rows hold.
std::string DescribeEditorScreen(const ScreenState& s) {
  if (ScreenIsBlank(s)) return kNothingDrawn;
  for (int row = 4; row <= kScreenRows; ++row) {
    if (RowText(s, row) != BlankRow()) return "other: row " + std::to_string(row) + " written";
  }
  if (RowText(s, 1) != ExitBannerRow1() ||
      RowText(s, 2) != Padded("  \xFE Saving Configuration..."))
    return "other: " + RowText(s, 1);
  if (RowText(s, 3) == std::string(80, '\xC4')) return kBannerAll;
  if (RowText(s, 3) == BlankRow()) return kBannerTwoRows;
  return "other: row 3 " + RowText(s, 3);
}

// The rows from the top, named; the first row that is none of them ends the list.
std::string DescribeConverterScreen(const ScreenState& s) {
  const std::string banner = std::string(5, '\xC4') + "[v1.01x -> v" + std::string(kVersion) + "]" +
                             std::string(56, '\xC4');
  const struct {
    std::string row;
    std::string name;
  } kRows[] = {
      {Padded(banner), "banner"},
      {Padded(" \xFE Converting..."), "\" Converting...\""},
      {Padded(" \xFE Done!"), "\" Done!\""},
      {Padded(" \xFE BRIND.CFG not found!"), "\" BRIND.CFG not found!\""},
      {Padded(" \xFE BRIND.CFG is of unknown format!"), "\" BRIND.CFG is of unknown format!\""},
      {Padded(std::string(79, '\xC4')), "closing line"},
  };
  // A row matching no known text is listed as "other: ..." and the scan goes on; a blank row ends
  // it. The second loop then reports text below that gap.
  std::string text;
  int row = 1;
  for (; row <= kScreenRows; ++row) {
    const std::string got = RowText(s, row);
    if (got == BlankRow()) break;
    std::string name = "other: " + got;
    for (const auto& known : kRows) {
      if (got == known.row) name = known.name;
    }
    text += (text.empty() ? "" : ", ") + name;
  }
  for (; row <= kScreenRows; ++row) {
    if (RowText(s, row) != BlankRow())
      return text + ", then row " + std::to_string(row) + " written";
  }
  return text.empty() ? "nothing drawn" : text;
}

// Known contents are compared before the empty check, and the first match wins. Five unknown bytes
// give "other (5 bytes)".
std::string DescribeFile(const std::optional<Bytes>& file, const std::vector<Known>& known) {
  if (!file) return "missing";
  for (const Known& k : known) {
    if (*file == k.bytes) return k.name;
  }
  if (file->empty()) return "empty";
  return "other (" + std::to_string(file->size()) + " bytes)";
}

void WriteReportFragment(const std::string& fileName, const std::string& markdown) {
  const char* dir = std::getenv("BRIND_RELIABILITY_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream out(std::string(dir) + "/" + fileName, std::ios::trunc);
  out << markdown;
  // A failed open also leaves the stream in a failed state, so this one check reports it too.
  if (!out) ADD_FAILURE() << "cannot write " << dir << "/" << fileName;
}

}  // namespace brind::faults
