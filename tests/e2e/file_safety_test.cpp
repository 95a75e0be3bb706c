// What stands at the file names decides nothing it should not: links, letter-case twins,
// a second program on the same BRIND.CFG, a break after the save, file systems without
// unnamed files. BRIND.CFG is always a regular file holding the old record or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/fat_image.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/files.h"
#include "tests/support/record_bytes.h"

namespace brind::e2e {
namespace {

using test::ConvertedSample;
using test::LegacySample;
using test::SampleRecord;

SessionOptions ConverterIn(const TempDir& dir) {
  SessionOptions options;
  options.program = CfgConvertPath();
  options.directory = dir.path();
  options.stdoutToPty = false;
  options.stderrToPty = false;
  return options;
}

SessionOptions QuietEditorIn(const TempDir& dir, std::vector<std::string> env = {}) {
  SessionOptions options = EditorIn(dir, std::move(env));
  options.stdoutToPty = false;
  options.stderrToPty = false;
  return options;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A stale BRIND.NEW of any kind is replaced as a directory entry; whatever it points
// to is never opened for writing, and BRIND.CFG ends as the converted regular file.
TEST(FileSafety, ConverterNeverWritesThroughAStaleNewFile) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
  };
  const Case cases[] = {
      {"a symbolic link to BRIND.CFG",
       [](const TempDir& d) { ASSERT_EQ(symlink("BRIND.CFG", d.File("BRIND.NEW").c_str()), 0); }},
      {"a hard link to BRIND.CFG",
       [](const TempDir& d) {
         ASSERT_EQ(link(d.File("BRIND.CFG").c_str(), d.File("BRIND.NEW").c_str()), 0);
       }},
      {"a link to /dev/null",
       [](const TempDir& d) { ASSERT_EQ(symlink("/dev/null", d.File("BRIND.NEW").c_str()), 0); }},
      {"a link to a file in another directory",
       [](const TempDir& d) {
         ASSERT_EQ(mkdir(d.File("other").c_str(), 0755), 0);
         d.Write("other/victim", SampleRecord());
         ASSERT_EQ(symlink("other/victim", d.File("Brind.New").c_str()), 0);
       }},
      {"a dangling link",
       [](const TempDir& d) { ASSERT_EQ(symlink("nowhere", d.File("brind.new").c_str()), 0); }},
      {"a stale file", [](const TempDir& d) { d.Write("BRIND.NEW", SampleRecord()); }},
  };
  std::string md =
      "| BRIND.NEW before the run | exit code | BRIND.CFG afterwards | other entries |\n"
      "| --- | ---: | --- | --- |\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("BRIND.CFG", LegacySample());
    c.prepare(dir);
    PtySession s(ConverterIn(dir));
    const std::optional<int> code = s.WaitExit(kStartTimeout);
    std::vector<std::string> entries = dir.Entries();
    std::erase(entries, "other");
    md += std::string("| ") + c.name + " | " + (code ? std::to_string(*code) : "none") + " | " +
          (dir.Read("BRIND.CFG") == ConvertedSample() && IsRegularFile(dir.File("BRIND.CFG"))
               ? "the converted record, a regular file"
               : "other") +
          " | " + (entries.size() == 1 ? "none" : "some") + " |\n";
    ASSERT_EQ(code, 0) << s.Stdout() << s.Stderr();
    EXPECT_TRUE(IsRegularFile(dir.File("BRIND.CFG")));
    EXPECT_EQ(dir.Read("BRIND.CFG"), ConvertedSample());
    EXPECT_EQ(entries, std::vector<std::string>{"BRIND.CFG"});
    if (dir.Read("other/victim")) {
      EXPECT_EQ(dir.Read("other/victim"), SampleRecord());
    }
    EXPECT_FALSE(dir.Read("nowhere").has_value());
  }
  WriteReportFragment("safety-stale-new.md", md);
}

// Two entries that differ only in letter case: both programs refuse and change nothing.
TEST(FileSafety, LetterCaseTwinsAreRefusedByBothPrograms) {
  struct Case {
    const char* name;
    bool editor;
    std::vector<std::pair<std::string, Bytes>> files;
    std::string words;
  };
  const Bytes legacy = LegacySample();
  const Bytes current = SampleRecord();
  const Case cases[] = {
      {"cfgedit, BRIND.CFG and Brind.CFG",
       true,
       {{"BRIND.CFG", current}, {"Brind.CFG", kDefaultRecord}},
       "cfgedit: cannot use BRIND.CFG: BRIND.CFG and Brind.CFG differ only in letter case; "
       "rename or remove all but one\n"},
      {"cfgconvert, a legacy BRIND.CFG and a current Brind.CFG",
       false,
       {{"BRIND.CFG", legacy}, {"Brind.CFG", current}},
       "cfgconvert: cannot use BRIND.CFG: BRIND.CFG and Brind.CFG differ only in letter case; "
       "rename or remove all but one\n"},
      {"cfgconvert, BRIND.NEW and Brind.New",
       false,
       {{"BRIND.CFG", legacy}, {"BRIND.NEW", current}, {"Brind.New", kDefaultRecord}},
       "cfgconvert: cannot use BRIND.NEW: BRIND.NEW and Brind.New differ only in letter case; "
       "rename or remove all but one\n"},
  };
  std::string md =
      "| run | exit code | words on standard error | files |\n| --- | ---: | --- | --- |\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
    PtySession s(c.editor ? QuietEditorIn(dir) : ConverterIn(dir));
    const std::optional<int> code = s.WaitExit(kStartTimeout);
    bool unchanged = true;
    for (const auto& [name, bytes] : c.files) unchanged = unchanged && dir.Read(name) == bytes;
    std::string words = s.Stderr();
    if (!words.empty() && words.back() == '\n') words.pop_back();
    md += std::string("| ") + c.name + " | " + (code ? std::to_string(*code) : "none") + " | `" +
          words + "` | " + (unchanged ? "unchanged" : "CHANGED") + " |\n";
    ASSERT_EQ(code, 5);
    EXPECT_EQ(s.Stdout(), "Runtime error 005 at 0000:00A0.\r\n");
    EXPECT_EQ(s.Stderr(), c.words);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(dir.Read(name), bytes) << name;
    EXPECT_EQ(dir.Entries().size(), c.files.size());
  }
  WriteReportFragment("safety-twins.md", md);
}

// cfgedit creates nothing through a dangling BRIND.CFG, and saves through a link to a
// regular file, which stays a link.
TEST(FileSafety, EditorCreatesNothingThroughALinkAndSavesThroughOne) {
  {
    TempDir dir;
    ASSERT_EQ(symlink("elsewhere/BRIND.CFG", dir.File("BRIND.CFG").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
    PtySession s(QuietEditorIn(dir));
    ASSERT_EQ(s.WaitExit(kStartTimeout), 5);
    EXPECT_EQ(s.Stderr(),
              "cfgedit: cannot create BRIND.CFG: it is a symbolic link to a missing file; nothing "
              "is created through it\n");
    EXPECT_FALSE(dir.Read("elsewhere/BRIND.CFG").has_value());
  }
  {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("shared").c_str(), 0755), 0);
    dir.Write("shared/board.cfg", SampleRecord());
    ASSERT_EQ(symlink("shared/board.cfg", dir.File("BRIND.CFG").c_str()), 0);
    PtySession s(EditorIn(dir));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("C \r");
    ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s) && s.RowText(6).substr(34, 2) == "No"; }));
    s.Send("\r");
    ASSERT_EQ(s.WaitExit(kStartTimeout), 0);
    Bytes saved = SampleRecord();
    saved[kFormatPhoneNumber] = 0;
    EXPECT_EQ(dir.Read("shared/board.cfg"), saved);
    struct stat st;
    ASSERT_EQ(lstat(dir.File("BRIND.CFG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

// One program at a time on a BRIND.CFG: a second one says who has it, ends with 75 and
// touches nothing; the first one's save is whole.
TEST(FileSafety, ASecondProgramIsRefusedWhileTheFirstRuns) {
  TempDir dir;
  dir.Write("BRIND.CFG", SampleRecord());
  PtySession first(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(first)) << first.ScreenText();
  const std::string holder = "cfgedit (process " + std::to_string(first.Pid()) + ")";

  PtySession second(QuietEditorIn(dir));
  ASSERT_EQ(second.WaitExit(kStartTimeout), 75);
  EXPECT_EQ(second.Stderr(), "cfgedit: BRIND.CFG is in use by " + holder + "; try again later\n");
  EXPECT_EQ(second.Stdout(), "");
  EXPECT_EQ(second.Wire().find("Select"), std::string::npos) << "the second one drew its screen";

  PtySession converter(ConverterIn(dir));
  ASSERT_EQ(converter.WaitExit(kStartTimeout), 75);
  EXPECT_TRUE(converter.WaitForScreen("\u25a0 BRIND.CFG is in use by " + holder + "!"))
      << converter.ScreenText();

  first.Send("C \r");
  ASSERT_TRUE(
      first.WaitFor([&] { return AtSelect(first) && first.RowText(6).starts_with("  [C]"); }));
  first.Send("\r");
  ASSERT_EQ(first.WaitExit(kStartTimeout), 0);
  Bytes saved = SampleRecord();
  saved[kFormatPhoneNumber] = saved[kFormatPhoneNumber] == 0 ? 1 : 0;
  EXPECT_EQ(dir.Read("BRIND.CFG"), saved);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});

  // The lock went with the program: the next editor starts.
  PtySession after(EditorIn(dir));
  EXPECT_TRUE(WaitForSelect(after)) << after.ScreenText();
  WriteReportFragment(
      "safety-lock.md",
      "| while cfgedit runs | exit code | what it says | BRIND.CFG |\n| --- | ---: | --- | --- |\n"
      "| a second cfgedit | 75 | `cfgedit: BRIND.CFG is in use by cfgedit (process N); try "
      "again later` (standard error) | unchanged; the first one's save is whole |\n"
      "| cfgconvert | 75 | `\u25a0 BRIND.CFG is in use by cfgedit (process N)!` (its screen) | "
      "unchanged |\n");
}

// The editor is refused while a conversion holds the legacy file.
TEST(FileSafety, EditorIsRefusedDuringAConversion) {
  TempDir dir;
  dir.Write("BRIND.CFG", LegacySample());
  SessionOptions options = ConverterIn(dir);
  options.env = {"BRIND_STOP_AT=7"};  // just before BRIND.NEW is created
  PtySession converter(options);
  ASSERT_TRUE(WaitUntilStopped(converter)) << converter.ScreenText();
  PtySession editor(QuietEditorIn(dir));
  const std::optional<int> code = editor.WaitExit(kStartTimeout);
  converter.Signal(SIGKILL);
  if (code == 100) GTEST_SKIP() << "cfgconvert was built without the file-step fault seam";
  EXPECT_EQ(code, 75);
  EXPECT_TRUE(editor.Stderr().starts_with("cfgedit: BRIND.CFG is in use by cfgconvert (process "))
      << editor.Stderr();
  EXPECT_EQ(dir.Read("BRIND.CFG"), LegacySample());
}

// A break that arrives once the record is written ends with the normal exit code: 255
// says "nothing saved", which would be false.
TEST(FileSafety, ABreakAfterTheSaveEndsWithZero) {
  {
    TempDir dir;
    dir.Write("BRIND.CFG", SampleRecord());
    // An existing file: open, seek, read; at the exit the check of the name, seek,
    // write, close (step 7) and the read-back.
    SessionOptions options = QuietEditorIn(dir, {"BRIND_STOP_AT=7"});
    options.realExitPause = true;  // the end as a user's run has it
    PtySession s(options);
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("C \r");
    ASSERT_TRUE(s.WaitFor([&] { return AtSelect(s) && s.RowText(6).substr(34, 2) == "No"; }));
    s.Send("\r");
    ASSERT_TRUE(WaitUntilStopped(s)) << s.ScreenText();
    s.Signal(SIGTERM);
    s.Signal(SIGCONT);
    EXPECT_EQ(s.WaitExit(kStartTimeout), 0);
    Bytes saved = SampleRecord();
    saved[kFormatPhoneNumber] = 0;
    EXPECT_EQ(dir.Read("BRIND.CFG"), saved);
  }
  {
    TempDir dir;
    dir.Write("BRIND.CFG", LegacySample());
    SessionOptions options = ConverterIn(dir);
    options.env = {"BRIND_STOP_AT=15"};  // the rename over BRIND.CFG
    PtySession s(options);
    ASSERT_TRUE(WaitUntilStopped(s)) << s.ScreenText();
    s.Signal(SIGTERM);
    s.Signal(SIGCONT);
    const std::optional<int> code = s.WaitExit(kStartTimeout);
    EXPECT_EQ(dir.Read("BRIND.CFG"), ConvertedSample());
    EXPECT_EQ(code, 0);
  }
}

// The converted file keeps the legacy file's mode, group and owner, so the other sysops
// of the board's group can still write it.
TEST(FileSafety, ConvertedFileKeepsModeGroupAndOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  struct Case {
    const char* name;
    std::optional<uid_t> runAs;
    uid_t owner;
    gid_t group;
    mode_t mode;
    uid_t ownerAfter;
  };
  const Case cases[] = {
      {"root converts another user's group file", std::nullopt, 65534, 65534, 0660, 65534},
      {"a member of the group converts it", 65534, 0, 65534, 0664, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    dir.Write("BRIND.CFG", LegacySample());
    ASSERT_EQ(chown(dir.File("BRIND.CFG").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(dir.File("BRIND.CFG").c_str(), c.mode), 0);
    SessionOptions options = ConverterIn(dir);
    options.runAsUid = c.runAs;
    PtySession s(options);
    ASSERT_EQ(s.WaitExit(kStartTimeout), 0) << s.Stderr();
    struct stat st;
    ASSERT_EQ(stat(dir.File("BRIND.CFG").c_str(), &st), 0);
    EXPECT_EQ(dir.Read("BRIND.CFG"), ConvertedSample());
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_uid, c.ownerAfter);
  }
}

// cfgedit killed at each step of creating BRIND.CFG on FAT leaves no BRIND.CFG or the
// default record, never an empty file; the next run starts and cleans up.
TEST(FileSafety, OnFatANewFileAppearsOnlyComplete) {
  TempDir dir;
  FatImage fat(dir);
  if (!fat.Mounted()) GTEST_SKIP() << "needs root, fusefat and mkfs.vfat";
  const std::string cfg = fat.path() + "/BRIND.CFG";
  // Without BRIND.CFG: open, create, seek, write (the record and its name), seek, read.
  for (int step = 2; step <= 5; ++step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    std::remove(cfg.c_str());
    SessionOptions options;
    options.program = CfgEditPath();
    options.directory = fat.path();
    options.env = {"BRIND_STOP_AT=" + std::to_string(step)};
    PtySession s(options);
    ASSERT_TRUE(WaitUntilStopped(s)) << s.ScreenText();
    s.Signal(SIGKILL);
    s.WaitExit(kStartTimeout);
    const std::optional<Bytes> file = test::ReadFile(cfg);
    EXPECT_TRUE(!file || *file == kDefaultRecord) << "BRIND.CFG of " << file->size() << " bytes";
  }
  // A whole run: the default record, saved; no temporary name is left behind.
  std::remove(cfg.c_str());
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = fat.path();
  PtySession s(options);
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(kStartTimeout), 0);
  EXPECT_EQ(test::ReadFile(cfg), kDefaultRecord);
  EXPECT_EQ(test::DirectoryEntries(fat.path()), std::vector<std::string>{"BRIND.CFG"});

  // The converter on FAT: legacy in, converted out, nothing else left.
  std::remove(cfg.c_str());
  const Bytes legacy = LegacySample();
  std::ofstream(cfg, std::ios::binary)
      .write(reinterpret_cast<const char*>(legacy.data()),
             static_cast<std::streamsize>(legacy.size()));
  SessionOptions convert;
  convert.program = CfgConvertPath();
  convert.directory = fat.path();
  PtySession c(convert);
  ASSERT_EQ(c.WaitExit(kStartTimeout), 0) << c.ScreenText();
  EXPECT_EQ(test::ReadFile(cfg), ConvertedSample());
  EXPECT_EQ(test::DirectoryEntries(fat.path()), std::vector<std::string>{"BRIND.CFG"});
}

}  // namespace
}  // namespace brind::e2e

namespace brind::e2e {
namespace {

// The screen is brought up to date before a file step that can block, so what the operator
// sees is true while the disk works: stopped just before the step, the terminal shows it.
TEST(FileSafety, TheScreenSaysWhatTheDiskIsDoing) {
  {
    TempDir dir;
    dir.Write("BRIND.CFG", SampleRecord());
    PtySession s(EditorIn(dir, {"BRIND_STOP_AT=4"}));  // the exit's first step
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    s.Send("\r");
    ASSERT_TRUE(WaitUntilStopped(s)) << s.ScreenText();
    EXPECT_TRUE(s.RowText(2).starts_with("  \u25a0 Saving Configuration...")) << s.ScreenText();
    s.Signal(SIGKILL);
  }
  {
    TempDir dir;
    dir.Write("BRIND.CFG", LegacySample());
    SessionOptions options;
    options.program = CfgConvertPath();
    options.directory = dir.path();
    options.env = {"BRIND_STOP_AT=7"};  // creating the new file
    PtySession s(options);
    ASSERT_TRUE(WaitUntilStopped(s)) << s.ScreenText();
    EXPECT_TRUE(s.RowText(2).starts_with(" \u25a0 Converting...")) << s.ScreenText();
    s.Signal(SIGKILL);
  }
}

}  // namespace
}  // namespace brind::e2e
