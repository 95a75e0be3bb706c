// A board directory as boards share them, through the real programs: links other users
// planted, devices, other people's files beside ours, a FAT file system whose driver drops
// writes, a file replaced while a program runs. Each ends with the record intact, no one
// else's file touched, and the outcome reported as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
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

constexpr uid_t kDirectoryOwner = 4242;  // owns the board directory in some layouts
constexpr uid_t kOtherUser = 4243;       // another member of the board's group

Bytes Toggled(Bytes record) {
  record[kFormatPhoneNumber] = record[kFormatPhoneNumber] == 0 ? 1 : 0;
  return record;
}

SessionOptions Quiet(SessionOptions options) {
  options.stdoutToPty = false;
  options.stderrToPty = false;
  return options;
}

SessionOptions ConverterIn(const std::string& directory) {
  SessionOptions options;
  options.program = CfgConvertPath();
  options.directory = directory;
  return Quiet(options);
}

SessionOptions EditorAt(const std::string& directory) {
  SessionOptions options;
  options.program = CfgEditPath();
  options.directory = directory;
  return Quiet(options);
}

// What one program did: its exit code and the words of its stop or refusal.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

Outcome OutcomeOf(PtySession& s) {
  Outcome run;
  run.code = s.WaitExit(kStartTimeout).value_or(-1);
  run.out = s.Stdout();
  run.err = s.Stderr();
  return run;
}

// cfgedit toggles the phone format and saves, where it gets as far as its main screen.
Outcome EditAndSave(const std::string& directory) {
  PtySession s(EditorAt(directory));
  if (s.WaitFor([&] { return AtSelect(s); }, kStartTimeout)) {
    s.WaitQuiet();
    s.Send("C \r\r");
  }
  return OutcomeOf(s);
}

Outcome Convert(const std::string& directory) {
  PtySession s(ConverterIn(directory));
  return OutcomeOf(s);
}

Outcome SetFormat(const std::string& directory) {
  const CfgRun cfg = RunCfg(directory, {"set", "format-phone=no"});
  return {cfg.exitCode, cfg.out, cfg.err};
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Links in place of BRIND.CFG, each program on each: a link is followed only when the
// user running the program or the board directory's owner made it, and then it leads to
// the file that is read, saved and converted (in its own directory; the link stays).
TEST(SharedBoard, LinksAreFollowedOnlyWhenTheUserOrTheDirectoryOwnerMadeThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  struct Layout {
    const char* name;
    uid_t directoryOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Layout layouts[] = {
      {"the sysop's own link", 0, 0, true},
      // The directory's owner is trusted for its links only when that is the caller or root.
      {"a link of the board directory's owner, another user", kDirectoryOwner, kDirectoryOwner,
       false},
      {"root's link in another user's board directory", kDirectoryOwner, 0, true},
      {"a link another member of the group planted", 0, kOtherUser, false},
      {"a link another member planted in another user's directory", kDirectoryOwner, kOtherUser,
       false},
  };
  enum class Program { kBrindcfg, kEditor, kConverter };
  std::string md =
      "| BRIND.CFG is | program | exit code | the file it leads to | BRIND.CFG afterwards |\n"
      "| --- | --- | --- | --- | --- |\n";
  for (const Layout& layout : layouts) {
    for (const Program program : {Program::kBrindcfg, Program::kEditor, Program::kConverter}) {
      const char* programName = program == Program::kBrindcfg ? "brindcfg set"
                                : program == Program::kEditor ? "cfgedit"
                                                              : "cfgconvert";
      SCOPED_TRACE(std::string(layout.name) + ", " + programName);
      TempDir dir;
      const std::string board = dir.File("board");
      ASSERT_EQ(mkdir(board.c_str(), 02775), 0);
      ASSERT_EQ(mkdir(dir.File("shared").c_str(), 0755), 0);
      const Bytes before = program == Program::kConverter ? LegacySample() : SampleRecord();
      dir.Write("shared/brind.cfg", before);
      const std::string link = board + "/BRIND.CFG";
      ASSERT_EQ(symlink("../shared/brind.cfg", link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), layout.linkOwner, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(chown(board.c_str(), layout.directoryOwner, static_cast<gid_t>(-1)), 0);

      const Outcome run = program == Program::kBrindcfg ? SetFormat(board)
                          : program == Program::kEditor ? EditAndSave(board)
                                                        : Convert(board);
      const std::optional<Bytes> after = dir.Read("shared/brind.cfg");
      // Both the editor's toggle and brindcfg's "no" turn the sample's yes into no.
      const Bytes expected = !layout.followed                 ? before
                             : program == Program::kConverter ? ConvertedSample()
                                                              : Toggled(before);
      EXPECT_EQ(after, expected);
      EXPECT_TRUE(IsLink(link)) << "the link stays";
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"board", "shared"}));
      if (layout.followed) {
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
      } else {
        const int refused = program == Program::kBrindcfg ? 1 : 5;
        EXPECT_EQ(run.code, refused);
        if (program != Program::kBrindcfg) {
          EXPECT_EQ(run.out, "Runtime error 005 at 0000:00A0.\r\n");
        }
        // The words name the link's owner, and that it is not followed.
        EXPECT_NE(
            run.err.find("it is a symbolic link owned by uid " + std::to_string(layout.linkOwner)),
            std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("it is not followed"), std::string::npos) << run.err;
      }
      md += std::string("| ") + layout.name + " | " + programName + " | " +
            std::to_string(run.code) + " | " +
            (after == before                  ? "unchanged"
             : program == Program::kConverter ? "converted"
                                              : "saved") +
            " | " + (IsLink(link) ? "the same link" : "**not a link**") + " |\n";
    }
  }
  WriteReportFragment("shared-links.md", md);
}

// The same rule for a sysop who is not root: their own link is followed, a link of the
// directory's owner too, another member's is not.
TEST(SharedBoard, ASysopsOwnLinkIsFollowedAlsoWhenNotRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  const struct {
    uid_t linkOwner;
    int exitCode;
  } cases[] = {{kDirectoryOwner, 0}, {0, 0}, {kOtherUser, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("link of uid " + std::to_string(c.linkOwner));
    TempDir dir;
    const std::string board = dir.File("board");
    ASSERT_EQ(mkdir(board.c_str(), 02775), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.Write("shared.cfg", SampleRecord());
    ASSERT_EQ(chown(dir.File("shared.cfg").c_str(), kDirectoryOwner, 65534), 0);
    const std::string link = board + "/BRIND.CFG";
    ASSERT_EQ(symlink("../shared.cfg", link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    // The board's directory belongs to root: uid 4242 runs brindcfg there.
    const CfgRun run = RunCfg(board, {"set", "format-phone=no"}, {.user = kDirectoryOwner});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(dir.Read("shared.cfg"), c.exitCode == 0 ? Toggled(SampleRecord()) : SampleRecord());
  }
}

// With BRIND.CFG a link to a device, no program opens the device (a trace of their opens
// shows no descriptor of it but the O_PATH ones that only name it).
TEST(SharedBoard, NoProgramOpensADevice) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  const std::vector<std::pair<std::string, std::vector<std::string>>> programs = {
      {BrindcfgPath(), {"set", "format-phone=no"}},
      {BrindcfgPath(), {"show"}},
      {CfgConvertPath(), {}},
      {CfgEditPath(), {}},
  };
  for (const auto& [program, args] : programs) {
    SCOPED_TRACE(program);
    TempDir dir;
    ASSERT_EQ(symlink("/dev/zero", dir.File("BRIND.CFG").c_str()), 0);
    const std::string trace = dir.File("trace.log");
    SessionOptions options = EditorAt(dir.path());
    options.program = "/usr/bin/strace";
    options.args = {"-f", "-y", "-e", "trace=open,openat,openat2", "-o", trace, program};
    options.args.insert(options.args.end(), args.begin(), args.end());
    PtySession s(options);
    const std::optional<int> code = s.WaitExit(kStartTimeout);
    ASSERT_TRUE(code.has_value());
    std::ifstream log(trace);
    std::string line;
    int opens = 0;
    while (std::getline(log, line)) {
      if (line.find("</dev/zero>") == std::string::npos) continue;
      ++opens;
      EXPECT_NE(line.find("O_PATH"), std::string::npos) << line;
    }
    if (opens == 0) GTEST_SKIP() << "strace cannot trace here: " << s.Stderr();
    EXPECT_NE(*code, 0);
  }
}

// Files beside ours that look like our temporaries are not ours to remove: only a
// temporary of this program family, of a run that is over, goes.
TEST(SharedBoard, OtherPeoplesFilesBesideOursStay) {
  const Bytes notes = {'n', 'o', 't', 'e', 's'};
  const std::vector<std::pair<std::string, Bytes>> theirs = {
      {"BRIND.CFG.20261225.tmp", SampleRecord()},  // a sysop's backup
      {"BRIND.CFG.999999999.tmp", {}},
      {"brind.new.123456789.tmp", SampleRecord()},
      {"Brind.New.brindovar-999999999.tmp", notes},  // our mark, not our content
  };
  {
    TempDir dir;
    for (const auto& [name, bytes] : theirs) dir.Write(name, bytes);
    dir.Write("BRIND.CFG.brindovar-999999998.tmp", {});  // a killed run's, empty
    const CfgRun run = RunCfg(dir, {"set", "bar-color=2"}, {.env = {"BRIND_NO_UNNAMED_FILES=1"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [name, bytes] : theirs) EXPECT_EQ(dir.Read(name), bytes) << name;
    EXPECT_FALSE(dir.Read("BRIND.CFG.brindovar-999999998.tmp").has_value());
  }
  {
    TempDir dir;
    for (const auto& [name, bytes] : theirs) dir.Write(name, bytes);
    dir.Write("BRIND.CFG", LegacySample());
    const Outcome run = Convert(dir.path());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(dir.Read("BRIND.CFG"), ConvertedSample());
    for (const auto& [name, bytes] : theirs) EXPECT_EQ(dir.Read(name), bytes) << name;
    EXPECT_EQ(dir.Entries().size(), theirs.size() + 1);
  }
}

// A step that fails after cfgconvert made its temporary (the legacy file shrinks under
// it) removes the temporary before the program stops.
TEST(SharedBoard, AFailedConversionLeavesNoTemporary) {
  TempDir dir;
  dir.Write("BRIND.CFG", LegacySample());
  SessionOptions options = ConverterIn(dir.path());
  options.env = {"BRIND_STOP_AT=8"};  // the read of the legacy record
  PtySession s(options);
  if (!WaitUntilStopped(s, 5s)) GTEST_SKIP() << "built without the file-step fault seam";
  EXPECT_EQ(dir.Entries().size(), 2u) << "the new file's temporary is there";
  ASSERT_EQ(truncate(dir.File("BRIND.CFG").c_str(), 50), 0);
  s.Signal(SIGCONT);
  EXPECT_EQ(s.WaitExit(kStartTimeout), 100);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(dir.Read("BRIND.CFG")->size(), 50u);
}

// On FAT (names without letter case; a driver that drops a write which follows a read on
// the same descriptor) every save is still there after the file system is mounted again.
TEST(SharedBoard, OnFatEverySaveReachesTheDisk) {
  TempDir dir;
  FatImage fat(dir);
  if (!fat.Mounted()) GTEST_SKIP() << "needs root, fusefat and mkfs.vfat";
  const std::string cfg = fat.path() + "/BRIND.CFG";

  // A lower-case v1.01x file: converted, one entry left, named in capitals.
  ASSERT_TRUE(test::WriteFile(fat.path() + "/brind.cfg", LegacySample()));
  Outcome run = Convert(fat.path());
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  ASSERT_TRUE(fat.Remount());
  EXPECT_EQ(test::DirectoryEntries(fat.path()), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(test::ReadFile(cfg), ConvertedSample());

  // brindcfg changes it in place.
  const CfgRun set = RunCfg(fat.path(), {"set", "format-phone=no"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  ASSERT_TRUE(fat.Remount());
  Bytes expected = ConvertedSample();
  expected[kFormatPhoneNumber] = 0;
  EXPECT_EQ(test::ReadFile(cfg), expected);

  // cfgedit reads it, then saves over it.
  run = EditAndSave(fat.path());
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(fat.Remount());
  EXPECT_EQ(test::ReadFile(cfg), Toggled(expected));

  // A new file made by cfgedit, which writes its default record, reads it and saves again.
  std::remove(cfg.c_str());
  run = EditAndSave(fat.path());
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(fat.Remount());
  EXPECT_EQ(test::ReadFile(cfg), Toggled(kDefaultRecord));
  EXPECT_EQ(test::DirectoryEntries(fat.path()), std::vector<std::string>{"BRIND.CFG"});
}

// A tool that replaces BRIND.CFG by a rename (cp then mv, configuration management)
// while a program has the old file open: the program saves nothing into the orphan,
// says so, and the new file stays as that tool wrote it.
TEST(SharedBoard, AFileReplacedWhileAProgramRunsIsNotSavedInto) {
  Bytes theirs = SampleRecord();
  PutString(theirs, kBbsName, "Replaced BBS");
  const auto replace = [&](const TempDir& dir) {
    dir.Write("incoming", theirs);
    ASSERT_EQ(rename(dir.File("incoming").c_str(), dir.File("BRIND.CFG").c_str()), 0);
  };
  {
    TempDir dir;
    dir.Write("BRIND.CFG", SampleRecord());
    PtySession s(EditorAt(dir.path()));
    ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
    replace(dir);
    s.Send("C \r\r");
    EXPECT_EQ(s.WaitExit(kStartTimeout), 5);
    EXPECT_EQ(s.Stdout(), "Runtime error 005 at 0000:00C0.\r\n");
    EXPECT_EQ(s.Stderr(),
              "cfgedit: cannot save BRIND.CFG: it was replaced by another program while cfgedit "
              "ran; nothing was saved\n");
    EXPECT_EQ(dir.Read("BRIND.CFG"), theirs);
  }
  {
    TempDir dir;
    dir.Write("BRIND.CFG", SampleRecord());
    // Replaced between brindcfg's read and its write (it stops itself at the check).
    const CfgRun run = RunCfg(dir, {"set", "format-phone=no"},
                              {.env = {"BRIND_STOP_AT=4"}, .whenStopped = [&] { replace(dir); }});
    if (run.exitCode == 0 && dir.Read("BRIND.CFG") == Toggled(SampleRecord()))
      GTEST_SKIP() << "built without the file-step fault seam";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "brindcfg: BRIND.CFG: cannot save: it was replaced by another program while "
              "brindcfg ran; nothing was saved\n");
    EXPECT_EQ(dir.Read("BRIND.CFG"), theirs);
  }
  {
    TempDir dir;
    dir.Write("BRIND.CFG", LegacySample());
    SessionOptions options = ConverterIn(dir.path());
    options.env = {"BRIND_STOP_AT=14"};  // the check before the rename
    PtySession s(options);
    if (!WaitUntilStopped(s, 5s)) GTEST_SKIP() << "built without the file-step fault seam";
    replace(dir);
    s.Signal(SIGCONT);
    EXPECT_EQ(s.WaitExit(kStartTimeout), 5);
    EXPECT_EQ(s.Stdout(), "Runtime error 005 at 0000:00C0.\r\n");
    EXPECT_EQ(dir.Read("BRIND.CFG"), theirs);
  }
}

// A v1.01x file that cannot be written (a read-only mount): the screen says what it always
// said, and standard error says why.
TEST(SharedBoard, AReadOnlyLegacyFileSaysWhyItIsNotConverted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  TempDir dir;
  if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs";
  dir.Write("BRIND.CFG", LegacySample());
  const bool readOnly =
      mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  Outcome run;
  if (readOnly) run = Convert(dir.path());
  umount2(dir.path().c_str(), MNT_DETACH);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err,
            "cfgconvert: BRIND.CFG cannot be opened for writing: Read-only file system; nothing "
            "converted\n");
}

}  // namespace
}  // namespace brind::e2e
