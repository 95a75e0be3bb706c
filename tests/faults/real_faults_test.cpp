// Faults the machine really gives: a full device, a directory in place of a file, no file
// descriptors left. No step is made to fail by the seam.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "converter/converter.h"
#include "editor/editor.h"
#include "files/record_file.h"
#include "tests/faults/fault_support.h"

namespace brind::faults {
namespace {

const std::string kLegacy = "legacy record (unchanged)";
const std::string kSample = "as before";

// A directory entry as the table shows it: a link, a directory, or the file's contents.
std::string Describe(const std::string& name, const std::vector<Known>& known) {
  struct stat st;
  if (lstat(name.c_str(), &st) != 0) return DescribeFile(std::nullopt, known);
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX] = {};
    const ssize_t n = readlink(name.c_str(), target, sizeof target - 1);
    return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  if (S_ISDIR(st.st_mode)) return "directory";
  return DescribeFile(ReadFile(name), known);
}

// Entries that look like a program's temporary files ("NAME.<pid>.tmp").
std::string TemporaryEntries() {
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) found += name + " ";
  }
  return found;
}

// While it lives, no file descriptor can be opened: the soft limit is the lowest free one.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    // The programs' files from earlier runs are closed already (RunWithFault resets
    // the program state first), so that none frees a descriptor.
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest = dup(0);
    close(lowest);
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &low);
  }
  ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  rlimit saved_{};
};

enum class Program { kEditor, kConverter };

struct RealCase {
  Program program;
  const char* condition;
  std::function<void()> prepare;  // in the scratch directory
  bool noDescriptors;
  int exitCode;
  std::string report;
  std::string screen;
  std::string config;
  std::string newFile;  // the converter only
};

void Link(const char* target, const char* name) {
  ASSERT_EQ(symlink(target, name), 0);
}
void Directory(const char* name) {
  ASSERT_EQ(mkdir(name, 0755), 0);
}

const std::string kConverting = "banner, \" Converting...\"";
const std::string kNotFound = "banner, \" BRIND.CFG not found!\", closing line";

const std::string kConverted = "converted record";
const std::string kDone = "banner, \" Converting...\", \" Done!\", closing line";

void HardLink(const char* target, const char* name) {
  ASSERT_EQ(link(target, name), 0);
}

std::vector<RealCase> Cases() {
  const auto sample = [] { WriteFile("BRIND.CFG", SampleRecord()); };
  const auto legacy = [] { WriteFile("BRIND.CFG", LegacySample()); };
  return {
      // Only a regular file holds records: a save never writes to a device.
      {Program::kEditor, "BRIND.CFG is a link to /dev/full", [] { Link("/dev/full", "BRIND.CFG"); },
       false, 5, ExpectedReport(5, "0000:0020"), kNothingDrawn, "link to /dev/full", ""},
      // Nothing is created through a dangling link: its target stays missing.
      {Program::kEditor, "BRIND.CFG is a link to a missing file",
       [] { Link("GONE.CFG", "BRIND.CFG"); }, false, 5, ExpectedReport(5, "0000:0020"),
       kNothingDrawn, "link to GONE.CFG", ""},
      // A link to a regular file is read and saved through, and stays a link.
      {Program::kEditor, "BRIND.CFG is a link to a record elsewhere",
       [] {
         Directory("REAL");
         WriteFile("REAL/BOARD.CFG", SampleRecord());
         Link("REAL/BOARD.CFG", "BRIND.CFG");
       },
       false, 0, "", kBannerAll, "link to REAL/BOARD.CFG", ""},
      {Program::kEditor, "BRIND.CFG and Brind.CFG side by side",
       [sample] {
         sample();
         WriteFile("Brind.CFG", DefaultRecord());
       },
       false, 5, ExpectedReport(5, "0000:00A0"), kNothingDrawn, kSample, ""},
      {Program::kEditor, "BRIND.CFG is a directory", [] { Directory("BRIND.CFG"); }, false, 5,
       ExpectedReport(5, "0000:0020"), kNothingDrawn, "directory", ""},
      {Program::kEditor, "no file descriptor left (BRIND.CFG exists)", sample, true, 4,
       ExpectedReport(4, "0000:0020"), kNothingDrawn, kSample, ""},
      // A stale BRIND.NEW is replaced as an entry, never written through.
      {Program::kConverter, "BRIND.NEW is a link to /dev/full",
       [legacy] {
         legacy();
         Link("/dev/full", "BRIND.NEW");
       },
       false, 0, "", kDone, kConverted, "missing"},
      {Program::kConverter, "BRIND.NEW is a link to BRIND.CFG",
       [legacy] {
         legacy();
         Link("BRIND.CFG", "BRIND.NEW");
       },
       false, 0, "", kDone, kConverted, "missing"},
      {Program::kConverter, "BRIND.NEW is a hard link to BRIND.CFG",
       [legacy] {
         legacy();
         HardLink("BRIND.CFG", "BRIND.NEW");
       },
       false, 0, "", kDone, kConverted, "missing"},
      {Program::kConverter, "BRIND.NEW is a link to a file elsewhere",
       [legacy] {
         legacy();
         Directory("ELSEWHERE");
         WriteFile("ELSEWHERE/OTHER", SampleRecord());
         Link("ELSEWHERE/OTHER", "BRIND.NEW");
       },
       false, 0, "", kDone, kConverted, "missing"},
      {Program::kConverter, "BRIND.NEW is a directory",
       [legacy] {
         legacy();
         Directory("BRIND.NEW");
       },
       false, 5, ExpectedReport(5, "0000:0020"), kConverting, kLegacy, "directory"},
      {Program::kConverter, "BRIND.CFG (legacy) and Brind.CFG (current) side by side",
       [legacy] {
         legacy();
         WriteFile("Brind.CFG", SampleRecord());
       },
       false, 5, ExpectedReport(5, "0000:00A0"), "banner", kLegacy, "missing"},
      {Program::kConverter, "BRIND.NEW and Brind.New side by side",
       [legacy] {
         legacy();
         WriteFile("BRIND.NEW", SampleRecord());
         WriteFile("Brind.New", DefaultRecord());
       },
       false, 5, ExpectedReport(5, "0000:00A0"), "banner", kLegacy, kSample},
      {Program::kConverter, "BRIND.CFG is a directory", [] { Directory("BRIND.CFG"); }, false, 0,
       "", kNotFound, "directory", "missing"},
      // The existence test reads its error instead of stopping: no descriptor means absent.
      {Program::kConverter, "no file descriptor left (legacy BRIND.CFG)", legacy, true, 0, "",
       kNotFound, kLegacy, "missing"},
  };
}

TEST(RealFaults, FullDeviceDirectoriesAndNoDescriptorsGiveClearReportsAndLoseNothing) {
  const std::vector<Known> known = {
      {kSample, SampleRecord()}, {kLegacy, LegacySample()}, {kConverted, ConvertedSample()}};
  std::string md =
      "| program | condition | exit code | report on standard output | screen | BRIND.CFG "
      "afterwards | BRIND.NEW afterwards |\n| --- | --- | ---: | --- | --- | --- | --- |\n";
  for (const RealCase& c : Cases()) {
    const bool editor = c.program == Program::kEditor;
    SCOPED_TRACE(std::string(editor ? "cfgedit: " : "cfgconvert: ") + c.condition);
    test::ScratchDirectory dir;
    c.prepare();
    // The limit is set inside the run, after standard output has been captured.
    const std::function<void()> program = editor ? std::function<void()>([] { RunEditor(); })
                                                 : std::function<void()>([] { RunConverter(); });
    const Outcome o = RunWithFault(
        [&] {
          std::optional<NoFreeDescriptors> limit;
          if (c.noDescriptors) limit.emplace();
          program();
        },
        editor ? "\r" : "", 0, 0);
    const std::string screen =
        editor ? DescribeEditorScreen(o.screen) : DescribeConverterScreen(o.screen);
    const std::string config = Describe("BRIND.CFG", known);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.report, c.report);
    EXPECT_EQ(screen, c.screen);
    EXPECT_EQ(config, c.config);
    std::string newFile = "-";
    if (!editor) {
      newFile = Describe("BRIND.NEW", known);
      EXPECT_EQ(newFile, c.newFile);
    }
    // Whatever a link pointed to is as it was.
    if (access("ELSEWHERE/OTHER", F_OK) == 0) {
      EXPECT_EQ(Describe("ELSEWHERE/OTHER", known), kSample);
    }
    if (access("REAL/BOARD.CFG", F_OK) == 0) {
      EXPECT_EQ(ReadFile("REAL/BOARD.CFG"), ReadFile("BRIND.CFG"));
    }
    EXPECT_NE(access("GONE.CFG", F_OK), 0) << "created through a dangling link";
    EXPECT_EQ(TemporaryEntries(), "") << "a temporary file is left behind";
    std::string report = o.report.substr(0, o.report.find('\r'));
    md += std::string("| ") + (editor ? "cfgedit" : "cfgconvert") + " | " + c.condition + " | " +
          std::to_string(o.exitCode) + " | " + (report.empty() ? "none" : "`" + report + "`") +
          " | " + screen + " | " + config + " | " + newFile + " |\n";
  }
  WriteReportFragment("real-faults.md", md);
}

}  // namespace
}  // namespace brind::faults
