// brindcfg and the file system: links, letter cases, special files, wrong lengths, other
// users, read-only and full file systems, failed steps and a run killed halfway.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/full_file_system.h"

namespace brind::e2e {
namespace {

using test::PutWord;

// Gives the expected bytes after a change of bar-color. The record is taken by value, so the
// caller's copy stays as it was, and comparing whole records shows that no other byte moved.
Bytes WithBar(Bytes b, int bar) {
  PutWord(b, kColorBar, bar);
  return b;
}

// BRIND.CFG in a situation no command may change: each command reports it, with exit
// code 1, and every entry of the directory stays as it was.
struct Refused {
  const char* name;
  // Runs on a fresh, empty directory before each command.
  std::function<void(const TempDir&)> prepare;
  // The two texts differ only for dangling links: reading finds a link to nothing, while writing
  // refuses to create a file through it.
  std::string readProblem;   // show, get, export
  std::string writeProblem;  // set, import
};

// The target is stored as given, so a relative one is resolved from the directory that holds the
// link. A failed ASSERT leaves only this function, not the test that called it.
void Link(const std::string& target, const TempDir& dir, const char* name = "BRIND.CFG") {
  ASSERT_EQ(symlink(target.c_str(), dir.File(name).c_str()), 0);
}

// A link says where it leads.
std::string Device(const std::string& device) {
  return "brindcfg: BRIND.CFG: cannot open: it is a symbolic link to " + device +
         ", a device, not a regular file\n";
}
const std::string kPipe =
    "brindcfg: BRIND.CFG: cannot open: it is a named pipe, not a regular file\n";

TEST(BrindcfgFiles, SituationsThatNoCommandChanges) {
  const std::string kDangling = "brindcfg: BRIND.CFG: a symbolic link to a missing file\n";
  const std::string kNoCreate =
      "brindcfg: BRIND.CFG: cannot create: it is a symbolic link to a missing file; nothing is "
      "created through it\n";
  const Refused cases[] = {
      {"a dangling link into the directory", [](const TempDir& dir) { Link("elsewhere.cfg", dir); },
       kDangling, kNoCreate},
      {"a dangling link out of it", [](const TempDir& dir) { Link("/nonexistent/BRIND.CFG", dir); },
       kDangling, kNoCreate},
      {"a link to /dev/full", [](const TempDir& dir) { Link("/dev/full", dir); },
       Device("/dev/full"), Device("/dev/full")},
      {"a link to /dev/null", [](const TempDir& dir) { Link("/dev/null", dir); },
       Device("/dev/null"), Device("/dev/null")},
      {"a named pipe",
       [](const TempDir& dir) { ASSERT_EQ(mkfifo(dir.File("BRIND.CFG").c_str(), 0666), 0); }, kPipe,
       kPipe},
      {"a directory",
       [](const TempDir& dir) { ASSERT_EQ(mkdir(dir.File("BRIND.CFG").c_str(), 0755), 0); },
       "brindcfg: BRIND.CFG: cannot open: it is a directory, not a regular file\n",
       "brindcfg: BRIND.CFG: cannot open: it is a directory, not a regular file\n"},
      {"two names in letter case",
       [](const TempDir& dir) {
         dir.Write("BRIND.CFG", kDefaultRecord);
         dir.Write("Brind.CFG", TailedSample());
       },
       "brindcfg: BRIND.CFG: BRIND.CFG and Brind.CFG differ only in letter case; rename or "
       "remove all but one\n",
       "brindcfg: BRIND.CFG: BRIND.CFG and Brind.CFG differ only in letter case; rename or "
       "remove all but one\n"},
      {"three names in letter case, one a link",
       [](const TempDir& dir) {
         dir.Write("brind.cfg", kDefaultRecord);
         dir.Write("Brind.Cfg", kDefaultRecord);
         Link("brind.cfg", dir, "BRIND.CFG");
       },
       "brindcfg: BRIND.CFG: BRIND.CFG, Brind.Cfg and brind.cfg differ only in letter case; "
       "rename or remove all but one\n",
       "brindcfg: BRIND.CFG: BRIND.CFG, Brind.Cfg and brind.cfg differ only in letter case; "
       "rename or remove all but one\n"},
      {"a v1.01x file", [](const TempDir& dir) { dir.Write("BRIND.CFG", test::LegacySample()); },
       "brindcfg: BRIND.CFG: it looks like a v1.01x file (111 bytes); run cfgconvert first\n",
       "brindcfg: BRIND.CFG: it looks like a v1.01x file (111 bytes); run cfgconvert first\n"},
      {"an empty file", [](const TempDir& dir) { dir.Write("BRIND.CFG", {}); },
       "brindcfg: BRIND.CFG: the file is empty, not a record of 183 bytes\n",
       "brindcfg: BRIND.CFG: the file is empty, not a record of 183 bytes\n"},
      {"a file one byte short",
       [](const TempDir& dir) {
         dir.Write("BRIND.CFG", Bytes(kDefaultRecord.begin(), kDefaultRecord.end() - 1));
       },
       "brindcfg: BRIND.CFG: the file is 182 bytes long, shorter than one record of 183 bytes\n",
       "brindcfg: BRIND.CFG: the file is 182 bytes long, shorter than one record of 183 bytes\n"},
  };
  const std::vector<std::vector<std::string>> reads = {
      {"show"}, {"show", "--json"}, {"get", "bar-color"}, {"export"}};
  const std::vector<std::vector<std::string>> writes = {{"set", "bar-color=2"}, {"import", "-"}};
  for (const Refused& c : cases) {
    for (const bool writing : {false, true}) {
      for (const std::vector<std::string>& args : writing ? writes : reads) {
        SCOPED_TRACE(std::string(c.name) + ": " + args[0]);
        TempDir dir;
        c.prepare(dir);
        std::vector<std::pair<std::string, std::optional<Bytes>>> before;
        for (const std::string& entry : dir.Entries()) before.emplace_back(entry, dir.Read(entry));
        const CfgRun run = RunCfg(dir, args, {.input = "bar-color = 2\n"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, writing ? c.writeProblem : c.readProblem);
        EXPECT_EQ(run.out, "");
        std::vector<std::pair<std::string, std::optional<Bytes>>> after;
        for (const std::string& entry : dir.Entries()) after.emplace_back(entry, dir.Read(entry));
        EXPECT_EQ(after, before);
      }
    }
  }
  // Nothing was created where the dangling links point.
  EXPECT_FALSE(std::filesystem::exists("/nonexistent"));
}

// Reading must not create the file either, which the empty directory at the end shows.
TEST(BrindcfgFiles, MissingFileIsReportedByTheReadingCommands) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"show"}, {"get", "sysop-name"}, {"export"}}) {
    const CfgRun run = RunCfg(dir, args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: not found\n");
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// A link to a regular file is followed, as cfgedit follows it: the file it reaches is
// changed in place and the link stays a link. A hard link is the same file.
TEST(BrindcfgFiles, LinksToARegularFileAreWrittenInPlace) {
  // The link and its target lie in different directories, so the change has to reach the target
  // and not a new file beside the link.
  TempDir board;
  TempDir shared;
  shared.Write("node.cfg", TailedSample());
  Link(shared.File("node.cfg"), board);
  CfgRun run = RunCfg(board, {"set", "bar-color=2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(shared.Read("node.cfg"), WithBar(TailedSample(), 2));
  // StatOf looks at the entry itself. Had the program written a new file and renamed it over
  // BRIND.CFG, the link would be gone and this would find a regular file.
  EXPECT_TRUE(S_ISLNK(StatOf(board.File("BRIND.CFG")).st_mode));
  EXPECT_EQ(RunCfg(board, {"get", "bar-color"}).out, "2\n");

  TempDir hard;
  hard.Write("master.cfg", TailedSample());
  ASSERT_EQ(link(hard.File("master.cfg").c_str(), hard.File("BRIND.CFG").c_str()), 0);
  run = RunCfg(hard, {"set", "bar-color=5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(hard.Read("master.cfg"), WithBar(TailedSample(), 5));
  // Equal inode numbers mean both names still reach one file. Replacing BRIND.CFG instead of
  // writing into it would leave master.cfg with the old bytes.
  EXPECT_EQ(StatOf(hard.File("BRIND.CFG")).st_ino, StatOf(hard.File("master.cfg")).st_ino);
}

// The name on disk is lower case and 300 bytes follow the record. The change may neither add a
// second BRIND.CFG nor cut the file down to one record.
TEST(BrindcfgFiles, AnyLetterCaseIsFoundAndKeptLongerFilesKeepTheirTail) {
  TempDir dir;
  const Bytes tail(300, 0x77);
  dir.Write("brind.cfg", Concat(TailedSample(), tail));
  const CfgRun run = RunCfg(dir, {"set", "bar-color=0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"brind.cfg"});
  EXPECT_EQ(dir.Read("brind.cfg"), Concat(WithBar(TailedSample(), 0), tail));
}

// A write keeps the file's mode and owner; a new file gets the usual mode.
TEST(BrindcfgFiles, ModeAndOwnerStay) {
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  // Giving the file away needs root, and without it the test fails here. Neither this owner nor
  // mode 0660 is what root would get for a new file under a usual umask, so a file that was
  // recreated would be noticed.
  ASSERT_EQ(chown(dir.File("BRIND.CFG").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.File("BRIND.CFG").c_str(), 0660), 0);
  ASSERT_EQ(RunCfg(dir, {"set", "bar-color=3"}).exitCode, 0);
  const struct stat st = StatOf(dir.File("BRIND.CFG"));
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(dir.Read("BRIND.CFG"), WithBar(TailedSample(), 3));

  TempDir fresh;
  // The umask can only be read by setting it, so it is put back at once. The child inherits it:
  // with 022 the new file must have mode 0666 & ~022 = 0644.
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(RunCfg(fresh, {"set", "bar-color=3"}).exitCode, 0);
  EXPECT_EQ(StatOf(fresh.File("BRIND.CFG")).st_mode & 07777, 0666u & ~mask);
}

// Another user: may read what they may read, and change nothing they may not write.
TEST(BrindcfgFiles, AnotherUsersFilesAndDirectories) {
  // RunCfg switches the child to user 65534, which needs root; otherwise the child exits with 126
  // before brindcfg starts. The file belongs to the user running the test, so only its permissions
  // for others count.
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  ASSERT_EQ(chmod(dir.File("BRIND.CFG").c_str(), 0644), 0);
  CfgRun run = RunCfg(dir, {"get", "sysop-name"}, {.user = 65534});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Mira Ostholm\n");
  run = RunCfg(dir, {"set", "bar-color=2"}, {.user = 65534});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: cannot open: Permission denied\n");
  // With 0600 even reading is refused. The final comparison covers both refusals.
  ASSERT_EQ(chmod(dir.File("BRIND.CFG").c_str(), 0600), 0);
  run = RunCfg(dir, {"show"}, {.user = 65534});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: cannot open: Permission denied\n");
  EXPECT_EQ(dir.Read("BRIND.CFG"), TailedSample());

  TempDir locked;
  // Mode 0755 lets the other user enter the directory but not create anything in it, so the
  // failure comes from the create step and not from changing into the directory.
  ASSERT_EQ(chmod(locked.path().c_str(), 0755), 0);
  run = RunCfg(locked, {"set", "bar-color=2"}, {.user = 65534});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: cannot create: Permission denied\n");
  EXPECT_EQ(locked.Entries(), std::vector<std::string>{});
}

// A tmpfs mounted read-only, holding BRIND.CFG or not (needs root).
class ReadOnlyFileSystem {
 public:
  explicit ReadOnlyFileSystem(const std::optional<Bytes>& file) {
    // On failure both flags stay false: the destructor then unmounts nothing and the test can skip
    // itself.
    if (geteuid() != 0 || mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) return;
    mounted_ = true;
    // The file has to be written before the remount, after which nothing can be added.
    if (file) dir_.Write("BRIND.CFG", *file);
    ready_ = mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // The body of a destructor runs before the members are destroyed, so the tmpfs is gone when dir_
  // goes. MNT_DETACH takes the mount away even while something still uses it.
  ~ReadOnlyFileSystem() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  // A copy would unmount the same directory a second time.
  ReadOnlyFileSystem(const ReadOnlyFileSystem&) = delete;
  ReadOnlyFileSystem& operator=(const ReadOnlyFileSystem&) = delete;
  bool ready() const { return ready_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  // Kept apart from ready_, because a tmpfs whose remount failed must still be unmounted.
  bool mounted_ = false;
  bool ready_ = false;
};

// Two mounts are needed because an existing file fails at the open and a missing one only at the
// create, each with its own message.
TEST(BrindcfgFiles, ReadOnlyFileSystem) {
  const ReadOnlyFileSystem withFile(TailedSample());
  const ReadOnlyFileSystem empty(std::nullopt);
  if (!withFile.ready() || !empty.ready()) GTEST_SKIP() << "cannot mount a tmpfs here";
  CfgRun run = RunCfg(withFile.dir(), {"get", "bbs-name"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Harbour Light BBS\n");
  run = RunCfg(withFile.dir(), {"set", "bar-color=2"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: cannot open: Read-only file system\n");
  EXPECT_EQ(withFile.dir().Read("BRIND.CFG"), TailedSample());
  run = RunCfg(empty.dir(), {"set", "bar-color=2"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: cannot create: Read-only file system\n");
}

// A full disk: a new file never appears half made; a file there already is rewritten in
// place, which takes no new space. Output to a full device is an error too.
TEST(BrindcfgFiles, FullFileSystemAndFullOutput) {
  const test::FullFileSystem full;
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Once the space is used up, the record of a new file cannot be stored. The check below that no
  // BRIND.CFG exists rules out an empty or partial one.
  full.Fill();
  CfgRun run = RunCfg(full.path(), {"set", "bar-color=2"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: BRIND.CFG: cannot write: No space left on device\n");
  EXPECT_FALSE(std::filesystem::exists(full.Path("BRIND.CFG")));

  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"export"}, {"show"}, {"--help"}}) {
    // Opening /dev/full works and each write to it fails with "No space left on device". The
    // program must report that and exit with 1, even for --help, which otherwise succeeds.
    run = RunCfg(dir, args, {.stdoutPath = "/dev/full"});
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_EQ(run.err, "brindcfg: standard output: No space left on device\n");
  }
}

// The copy has to be made before Fill, while there is still room for it. The set that follows then
// succeeds on a file system where creating a file fails.
TEST(BrindcfgFiles, AFileInAFullFileSystemIsRewrittenInPlace) {
  TempDir source;
  source.Write("BRIND.CFG", TailedSample());
  const test::FullFileSystem full;
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::filesystem::copy_file(source.File("BRIND.CFG"), full.Path("BRIND.CFG"));
  full.Fill();
  const CfgRun run = RunCfg(full.path(), {"set", "bar-color=2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(RunCfg(full.path(), {"get", "bar-color"}).out, "2\n");
}

// Each file step of a change made to fail (the test builds' fault seam): the step and the
// reason are reported, and a new file never appears.
TEST(BrindcfgFiles, FailedStepsAreReported) {
  const Bytes changed = WithBar(TailedSample(), 2);
  const struct {
    bool exists;
    std::string fault;  // step:error
    std::string err;
    std::optional<Bytes> after;  // nothing: no file
  } cases[] = {
      // An existing file: 1 open, 2 seek, 3 read, 4 the check that it is still the file
      // opened, 5 seek, 6 write, 7 close, 8 the read-back.
      {true, "1:4", "brindcfg: BRIND.CFG: cannot open: Too many open files\n", TailedSample()},
      {true, "3:161", "brindcfg: BRIND.CFG: cannot read: Input/output error\n", TailedSample()},
      {true, "4:5", "brindcfg: BRIND.CFG: cannot save: Permission denied\n", TailedSample()},
      {true, "6:101", "brindcfg: BRIND.CFG: cannot write: No space left on device\n",
       TailedSample()},
      // The change is in a new file that replaces the old one only once it is on the disk
      // and read back.
      {true, "7:160", "brindcfg: BRIND.CFG: cannot close: Input/output error\n", TailedSample()},
      {true, "8:161", "brindcfg: BRIND.CFG: cannot save: Input/output error\n", TailedSample()},
      // A new one: 1 open (finds none), 2 create, 3 seek, 4 write, 5 close, 6 the
      // read-back. It enters the directory with its record, before it is closed.
      {false, "2:5", "brindcfg: BRIND.CFG: cannot create: Permission denied\n", std::nullopt},
      {false, "4:101", "brindcfg: BRIND.CFG: cannot write: No space left on device\n",
       std::nullopt},
      {false, "5:160", "brindcfg: BRIND.CFG: cannot close: Input/output error\n",
       WithBar(kDefaultRecord, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    if (c.exists) dir.Write("BRIND.CFG", TailedSample());
    const CfgRun run = RunCfg(dir, {"set", "bar-color=2"}, {.env = {"BRIND_FAULT=" + c.fault}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.Read("BRIND.CFG"), c.after);
    EXPECT_EQ(dir.Entries().size(), c.after ? 1u : 0u);
  }
}

// Killed while it creates BRIND.CFG: no file, or a complete one; never an empty one. Where
// the file system has no unnamed files, the temporary left behind goes with the next run.
TEST(BrindcfgFiles, KilledWhileCreatingLeavesNoFile) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "temporary names");
    TempDir dir;
    // Creating goes open, create, seek, write, so a stop at step 4 leaves a file that has been
    // made but holds nothing yet. This is the moment when an empty BRIND.CFG could be seen.
    std::vector<std::string> env = {"BRIND_STOP_AT=4"};  // before the first record is written
    if (!unnamed) env.push_back("BRIND_NO_UNNAMED_FILES=1");
    const CfgRun killed =
        RunCfg(dir, {"set", "bar-color=2"}, {.env = env, .killWhenStopped = true});
    // RunCfg waits until the child has stopped itself and then kills it, which gives 128 + 9 =
    // 137. Any other code means that the run never reached the stop.
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
    // Other entries are allowed at this point, since a temporary file may remain.
    for (const std::string& entry : dir.Entries()) EXPECT_NE(entry, "BRIND.CFG");
    // Drops the stop, which is the first entry, but keeps the setting that forbids unnamed files,
    // so the second run works the same way as the killed one and can finish.
    env.erase(env.begin());
    const CfgRun again = RunCfg(dir, {"set", "bar-color=2"}, {.env = env});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // A single entry shows that the leftover was removed as well as the new file created.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
    EXPECT_EQ(dir.Read("BRIND.CFG"), WithBar(kDefaultRecord, 2));
  }
}

// Each run starts in a directory without BRIND.CFG or node.cfg, so a command that ignored -C could
// not succeed.
TEST(BrindcfgFiles, ChangeDirectoryFirst) {
  TempDir board;
  TempDir elsewhere;
  board.Write("BRIND.CFG", TailedSample());
  // Spells the line "bar-color=6". The file lies on the board, so import finds it only if its name
  // is resolved after the change of directory.
  board.Write("node.cfg", Bytes{'b', 'a', 'r', '-', 'c', 'o', 'l', 'o', 'r', '=', '6', '\n'});
  CfgRun run = RunCfg(elsewhere, {"-C", board.path(), "import", "node.cfg"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The directory may also be joined to -C in one argument.
  run = RunCfg(elsewhere, {"-C" + board.path(), "get", "bar-color"});
  EXPECT_EQ(run.out, "6\n");
  run = RunCfg(elsewhere, {"-C", board.File("missing"), "show"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "brindcfg: " + board.File("missing") +
                         ": cannot change to it: No such file or directory\n");
  // Nothing may be left in the directory the runs started from, not even by the failed one.
  EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brind::e2e
