// The ways to BRIND.CFG that a board's other users can change: a directory on the way
// swapped for a link of theirs or a real directory of theirs, a node directory swapped
// under brindcfg -C, a second name (hard link) of someone else's file, a directory that
// cannot be listed, entries that are no regular file. Each program leaves every file but
// its own record alone, and says why.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/program_runs.h"
#include "tests/support/files.h"

namespace brind::e2e {
namespace {

using test::Bytes;

constexpr uid_t kMember = 4243;  // another member of the board's group
constexpr uid_t kSysop = 4242;   // a sysop who is not root

bool Root() {
  return geteuid() == 0;
}

void Own(const std::string& path, uid_t owner) {
  ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
}

// A board as the README provisions one: /srv/board (root's, group-writable and setgid),
// node1/BRIND.CFG -> ../shared/BRIND.CFG (root's link), and a root-only file elsewhere
// that the member wants written or shown.
struct Board {
  TempDir dir;
  std::string board = dir.File("board");
  std::string node = board + "/node1";
  std::string victim = dir.File("secret/data");

  explicit Board(const Bytes& record) {
    EXPECT_EQ(mkdir(board.c_str(), 02775), 0);
    EXPECT_EQ(mkdir(node.c_str(), 0755), 0);
    EXPECT_EQ(mkdir((board + "/shared").c_str(), 0755), 0);
    EXPECT_TRUE(test::WriteFile(board + "/shared/BRIND.CFG", record));
    EXPECT_EQ(symlink("../shared/BRIND.CFG", (node + "/BRIND.CFG").c_str()), 0);
    EXPECT_EQ(mkdir(dir.File("secret").c_str(), 0700), 0);
    EXPECT_TRUE(test::WriteFile(victim, record));
    EXPECT_EQ(chmod(victim.c_str(), 0600), 0);
  }
  // The member's own directory, holding BRIND.CFG -> the victim (her link).
  std::string HerDirectory() {
    std::string hers = dir.File("hers");
    EXPECT_EQ(mkdir(hers.c_str(), 0755), 0);
    EXPECT_EQ(symlink(victim.c_str(), (hers + "/BRIND.CFG").c_str()), 0);
    Own(hers + "/BRIND.CFG", kMember);
    Own(hers, kMember);
    return hers;
  }
};

// The member renames `shared` away and puts a link of hers (or a real directory of
// hers) in its place; or swaps the whole node directory that brindcfg -C is given. Root's
// runs of every program then refuse, name the link met and its owner, and touch neither
// the victim nor the board's own record.
TEST(BoardPaths, ADirectorySwappedOnTheWayIsRefusedByEveryProgram) {
  if (!Root()) GTEST_SKIP() << "needs root to act as the board's members";
  enum class Swap { kLinkToHers, kRealDirectoryOfHers, kNodeDirectory, kRootsOwnLink };
  struct Layout {
    const char* name;
    Swap swap;
    std::vector<Program> programs;
    const char* linkMet;  // in the words; empty: followed
  };
  const std::vector<Program> all = {Program::kSet, Program::kShow, Program::kEditor,
                                    Program::kConverter};
  const Layout layouts[] = {
      {"shared swapped for a link of hers to her directory", Swap::kLinkToHers, all,
       "../shared, a symbolic link owned by uid 4243"},
      {"shared swapped for a real directory of hers", Swap::kRealDirectoryOfHers, all,
       "../shared/BRIND.CFG, a symbolic link owned by uid 4243"},
      {"node1 swapped for a link of hers, under -C", Swap::kNodeDirectory, all,
       "it is a symbolic link owned by uid 4243"},
      {"node1 a link of root's, under -C", Swap::kRootsOwnLink, all, ""},
  };
  for (const Layout& layout : layouts) {
    for (const Program program : layout.programs) {
      SCOPED_TRACE(std::string(layout.name) + ", " + NameOf(program));
      const Bytes record = StartRecord(program);
      Board b(record);
      const std::string shared = b.board + "/shared";
      RunOptions options;
      std::string cwd = b.node;
      switch (layout.swap) {
        case Swap::kLinkToHers:
          ASSERT_EQ(rename(shared.c_str(), (shared + ".old").c_str()), 0);
          ASSERT_EQ(symlink(b.HerDirectory().c_str(), shared.c_str()), 0);
          Own(shared, kMember);
          break;
        case Swap::kRealDirectoryOfHers: {
          ASSERT_EQ(rename(shared.c_str(), (shared + ".old").c_str()), 0);
          ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
          const std::string link = shared + "/BRIND.CFG";
          ASSERT_EQ(symlink(b.victim.c_str(), link.c_str()), 0);
          Own(link, kMember);
          Own(shared, kMember);
          break;
        }
        case Swap::kNodeDirectory:
        case Swap::kRootsOwnLink: {
          const std::string real = b.HerDirectory();
          ASSERT_EQ(rename(b.node.c_str(), (b.node + ".old").c_str()), 0);
          ASSERT_EQ(symlink(layout.swap == Swap::kNodeDirectory ? real.c_str() : "node1.old",
                            b.node.c_str()),
                    0);
          if (layout.swap == Swap::kNodeDirectory) Own(b.node, kMember);
          cwd = b.dir.path();
          options.before = {"-C", b.node};
          break;
        }
      }
      const ProgramRun run = RunProgram(program, cwd, options);
      EXPECT_EQ(test::ReadFile(b.victim), record) << "the victim is untouched";
      const bool sharedMoved =
          layout.swap == Swap::kLinkToHers || layout.swap == Swap::kRealDirectoryOfHers;
      const std::string ownRecord =
          b.board + "/shared" + (sharedMoved ? ".old" : "") + "/BRIND.CFG";
      if (*layout.linkMet == '\0') {
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(test::ReadFile(ownRecord), AfterSave(program, record));
        continue;
      }
      EXPECT_EQ(test::ReadFile(ownRecord), record);
      // A directory -C cannot enter ends every program with 1 before anything starts.
      const bool screen = (program == Program::kEditor || program == Program::kConverter) &&
                          layout.swap != Swap::kNodeDirectory;
      EXPECT_EQ(run.code, screen ? 5 : 1) << run.out << run.err;
      if (screen) {
        EXPECT_EQ(run.out, "Runtime error 005 at 0000:00A0.\r\n");
      }
      if (layout.swap == Swap::kNodeDirectory) {
        EXPECT_NE(run.err.find("node1: cannot change to it: "), std::string::npos) << run.err;
      }
      EXPECT_NE(run.err.find(layout.linkMet), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("it is not followed"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("Mira"), std::string::npos) << "nothing of the victim is shown";
    }
  }
}

// A directory the sysop may enter and write but not list (mode 0300): the spellings a DOS
// or Unix tool writes are looked up; where none is there nothing is created, and the words
// say that the letter case cannot be checked.
TEST(BoardPaths, ADirectoryThatCannotBeListed) {
  if (!Root()) GTEST_SKIP() << "needs root to act as the sysop";
  const struct {
    const char* spelling;  // the entry there; empty: none
    Program program;
    bool found;
  } cases[] = {
      {"brind.cfg", Program::kSet, true},     {"Brind.CFG", Program::kShow, true},
      {"Brind.cfg", Program::kEditor, true},  {"brind.cfg", Program::kConverter, true},
      {"bRIND.cfg", Program::kSet, false},    {"", Program::kSet, false},
      {"bRIND.cfg", Program::kEditor, false}, {"", Program::kEditor, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spelling) + ", " + NameOf(c.program));
    TempDir dir;
    const std::string board = dir.File("board");
    ASSERT_EQ(mkdir(board.c_str(), 0700), 0);
    const Bytes record = StartRecord(c.program);
    if (*c.spelling != '\0') {
      ASSERT_TRUE(test::WriteFile(board + "/" + c.spelling, record));
      Own(board + "/" + c.spelling, kSysop);
    }
    Own(board, kSysop);
    ASSERT_EQ(chmod(board.c_str(), 0300), 0);
    const ProgramRun run = RunProgram(c.program, board, {.user = kSysop});
    ASSERT_EQ(chmod(board.c_str(), 0700), 0);
    const std::vector<std::string> entries = test::DirectoryEntries(board);
    if (c.found) {
      EXPECT_EQ(run.code, 0) << run.err;
      const std::string now = c.program == Program::kConverter ? "BRIND.CFG" : c.spelling;
      EXPECT_EQ(entries, std::vector<std::string>{now});
      EXPECT_EQ(test::ReadFile(board + "/" + now), AfterSave(c.program, record));
      continue;
    }
    EXPECT_EQ(entries, *c.spelling == '\0' ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.spelling})
        << "nothing is created";
    EXPECT_EQ(run.code, c.program == Program::kEditor ? 5 : 1) << run.err;
    EXPECT_NE(run.err.find("cannot be listed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("letter case of the name cannot be checked"), std::string::npos);
  }
}

// Where the kernel does not guard hard links (fs.protected_hardlinks=0, simulated through
// the test builds' seam), a member links a root-only file as BRIND.CFG in the group's
// directory: no program writes or shows it. With the guard on, or in a directory only
// the caller may write, a second name is an ordinary shared file and is saved in place.
TEST(BoardPaths, ASecondNameOfSomeoneElsesFileWhereTheKernelDoesNotGuardLinks) {
  const struct {
    const char* name;
    const char* guard;
    mode_t directoryMode;
    bool refused;
  } cases[] = {
      {"no guard, a group-writable directory", "0", 02775, true},
      {"the guard unknown (no /proc), a group-writable directory", "-1", 02775, true},
      {"the guard on, a group-writable directory", "1", 02775, false},
      {"no guard, a directory only root may write", "0", 0755, false},
  };
  for (const auto& c : cases) {
    for (const Program program :
         {Program::kSet, Program::kShow, Program::kEditor, Program::kConverter}) {
      SCOPED_TRACE(std::string(c.name) + ", " + NameOf(program));
      TempDir dir;
      const std::string board = dir.File("board");
      ASSERT_EQ(mkdir(board.c_str(), c.directoryMode), 0);
      ASSERT_EQ(chmod(board.c_str(), c.directoryMode), 0);
      const Bytes record = StartRecord(program);
      dir.Write("victim", record);
      ASSERT_EQ(link(dir.File("victim").c_str(), (board + "/BRIND.CFG").c_str()), 0);
      const ProgramRun run = RunProgram(
          program, board, {.env = {std::string("BRIND_PROTECTED_HARDLINKS=") + c.guard}});
      if (program == Program::kConverter && !c.refused) {
        // Converted beside: the new file takes the name, the other name keeps the old record.
        EXPECT_EQ(run.code, 0) << run.err;
        continue;
      }
      EXPECT_EQ(dir.Read("victim"), c.refused ? record : AfterSave(program, record));
      if (!c.refused) {
        EXPECT_EQ(run.code, 0) << run.err;
        continue;
      }
      // The converter reports a file it may not use as not found, and says why.
      const int refused = program == Program::kEditor ? 5 : program == Program::kConverter ? 0 : 1;
      EXPECT_EQ(run.code, refused) << run.err;
      EXPECT_NE(run.err.find("2 names (hard links)"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("Mira"), std::string::npos);
    }
  }
}

// Entries named BRIND.CFG that are no regular file: each program says what it is (and
// for a link, where it leads) and creates nothing; a 100 GB sparse file is told by its
// real size.
TEST(BoardPaths, WhatIsNoRecordFileIsNamedForWhatItIs) {
  const auto socketAt = [](const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
  };
  const struct {
    const char* name;
    int kind;  // 0 pipe, 1 socket, 2 directory, 3 link to a device
    const char* words;
  } cases[] = {
      {"a named pipe", 0, "it is a named pipe, not a regular file"},
      {"a socket", 1, "it is a socket, not a regular file"},
      {"a directory", 2, "it is a directory, not a regular file"},
      {"a link to a device", 3, "it is a symbolic link to /dev/null, a device, not a regular file"},
  };
  for (const auto& c : cases) {
    for (const Program program : {Program::kSet, Program::kEditor}) {
      SCOPED_TRACE(std::string(c.name) + ", " + NameOf(program));
      TempDir dir;
      const std::string cfg = dir.File("BRIND.CFG");
      switch (c.kind) {
        case 0:
          ASSERT_EQ(mkfifo(cfg.c_str(), 0666), 0);
          break;
        case 1:
          ASSERT_TRUE(socketAt(cfg));
          break;
        case 2:
          ASSERT_EQ(mkdir(cfg.c_str(), 0755), 0);
          break;
        default:
          ASSERT_EQ(symlink("/dev/null", cfg.c_str()), 0);
          break;
      }
      const ProgramRun run = RunProgram(program, dir.path());
      EXPECT_EQ(run.code, program == Program::kEditor ? 5 : 1);
      EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
    }
  }
  TempDir dir;
  const std::string cfg = dir.File("BRIND.CFG");
  dir.Write("BRIND.CFG", test::LegacySample());
  ASSERT_EQ(truncate(cfg.c_str(), 100LL << 30), 0);
  const ProgramRun run = RunProgram(Program::kConverter, dir.path());
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("BRIND.CFG is 107374182400 bytes long"), std::string::npos) << run.err;
}

// A name that appears while cfgedit creates BRIND.CFG (stopped between its creation and
// its first record): nothing is saved over the other program's file, and the words say so.
TEST(BoardPaths, ANameThatAppearsWhileCreatingIsNotTaken) {
  for (const char* unnamed : {"0", "1"}) {
    SCOPED_TRACE(std::string("BRIND_NO_UNNAMED_FILES=") + unnamed);
    TempDir dir;
    // Stopped at the seek before the record.
    SessionOptions options =
        EditorIn(dir, {"BRIND_STOP_AT=3", std::string("BRIND_NO_UNNAMED_FILES=") + unnamed});
    options.stdoutToPty = false;
    options.stderrToPty = false;
    PtySession s(options);
    if (!WaitUntilStopped(s, 5s)) GTEST_SKIP() << "built without the file-step fault seam";
    dir.Write("BRIND.CFG", test::SampleRecord());
    s.Signal(SIGCONT);
    EXPECT_EQ(s.WaitExit(kStartTimeout), 5);
    EXPECT_EQ(s.Stderr(),
              "cfgedit: cannot write BRIND.CFG: another program created BRIND.CFG meanwhile; "
              "nothing was saved\n");
    EXPECT_EQ(dir.Read("BRIND.CFG"), test::SampleRecord());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
  }
}

}  // namespace
}  // namespace brind::e2e
