// Record files on a real directory: the steps, their error numbers and the run-time stop.
#include "files/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/fault_seam.h"
#include "files/system_calls.h"
#include "files/testing.h"
#include "runtime/program_end.h"
#include "tests/support/file_state.h"
#include "tests/support/files.h"
#include "tests/support/full_file_system.h"
#include "tests/support/program_stop.h"
#include "tests/support/table_case.h"

namespace brind {
namespace {

using test::ReadText;
using test::RunUntilEnd;
using test::ScratchDirectory;
using test::WriteText;

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetFileState(); }
  void TearDown() override { test::ResetFileState(); }
  ScratchDirectory dir;
  RecordFile file;
};

TEST_F(RecordFileTest, CreateWriteReadCountAndClose) {
  BindName(file, "DATA.BIN");
  Unchecked(CreateRecords(file, 4));
  const std::uint8_t first[4] = {1, 2, 3, 4};
  const std::uint8_t second[4] = {5, 6, 7, 8};
  Unchecked(WriteRecord(file, first));
  Unchecked(WriteRecord(file, second));
  EXPECT_EQ(Unchecked(CountRecords(file)), 2);
  Unchecked(SeekRecord(file, 1));
  std::uint8_t got[4] = {};
  Unchecked(ReadRecord(file, got));
  EXPECT_EQ(got[0], 5);
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(ReadText("DATA.BIN"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}

TEST_F(RecordFileTest, ANewFileAppearsOnlyWithItsFirstRecord) {
  BindName(file, "NEW.CFG");
  Unchecked(CreateRecords(file, 2));
  ASSERT_EQ(LastIoError(), 0);
  EXPECT_EQ(access("NEW.CFG", F_OK), -1);  // a stop here leaves no empty file
  const std::uint8_t record[2] = {7, 8};
  Unchecked(WriteRecord(file, record));
  EXPECT_EQ(ReadText("NEW.CFG"), "\x07\x08");
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);

  // A new file closed without a record is still created, empty.
  BindName(file, "EMPTY.CFG");
  Unchecked(CreateRecords(file, 2));
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(ReadText("EMPTY.CFG"), "");
}

// What CreateRecords finds at the name decides: nothing is ever written through
// an entry that exists, nor created through a dangling link.
TEST_F(RecordFileTest, CreationNeverCutsOrWritesThroughAnExistingEntry) {
  WriteText("OLD.CFG", "old bytes");
  WriteText("ELSEWHERE", "kept");
  ASSERT_EQ(symlink("ELSEWHERE", "LINK.CFG"), 0);
  ASSERT_EQ(symlink("MISSING", "DANGLING.CFG"), 0);
  for (const char* name : {"old.cfg", "LINK.CFG", "DANGLING.CFG"}) {
    SCOPED_TRACE(name);
    BindName(file, name);
    Unchecked(CreateRecords(file, 2));
    EXPECT_EQ(LastIoError(), 5);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadText("OLD.CFG"), "old bytes");
  EXPECT_EQ(ReadText("ELSEWHERE"), "kept");
  EXPECT_EQ(access("MISSING", F_OK), -1);
  EXPECT_NE(LastFailureText().find("symbolic link to a missing file"), std::string::npos);

  // Replacing: the entry (a link here) gives way to a new file once it holds its record.
  BindName(file, "LINK.CFG");
  Unchecked(CreateRecords(file, 2, ExistingEntry::kReplace));
  ASSERT_EQ(LastIoError(), 0);
  EXPECT_EQ(ReadText("LINK.CFG"), "kept");  // still the link until the record is there
  const std::uint8_t record[2] = {1, 2};
  Unchecked(WriteRecord(file, record));
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  struct stat st;
  ASSERT_EQ(lstat("LINK.CFG", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadText("LINK.CFG"), "\x01\x02");
  EXPECT_EQ(ReadText("ELSEWHERE"), "kept");
}

// Where the file system has no unnamed files (vfat, some network file systems) a
// new file is written under a temporary name and renamed into place. A temporary of
// a run that was killed is removed; nothing else is, whatever its name: a sysop's
// backup, a running program's temporary, another user's file, a link, a file with a
// second name or content no run of ours leaves.
TEST_F(RecordFileTest, WithoutUnnamedFilesANewFileStillAppearsComplete) {
  setenv("BRIND_NO_UNNAMED_FILES", "1", 1);
  const std::string dead = "BRIND.CFG.brindovar-999999999.tmp";
  const std::string running = "BRIND.CFG.brindovar-" + std::to_string(getppid()) + ".tmp";
  struct Leftover {
    std::string name;
    std::string content;
    bool removed;
  };
  const Leftover leftovers[] = {
      {dead, "", true},
      {"brind.cfg.brindovar-999999998.tmp", "\x01\x02", true},  // one record, any letter case
      {"BRIND.CFG.brindovar-999999997.tmp", "a sysop's notes", false},
      {"BRIND.CFG.999999999.tmp", "", false},
      {"BRIND.CFG.20261225.tmp", "\x01\x02", false},
      {running, "", false},
      {"BRIND.CFG.brindovar-.tmp", "", false},
      {"BRIND.CFG.brindovar-12x4.tmp", "", false},
  };
  for (const Leftover& leftover : leftovers) WriteText(leftover.name, leftover.content);
  WriteText("elsewhere", "");
  ASSERT_EQ(symlink("elsewhere", "BRIND.CFG.brindovar-999999996.tmp"), 0);
  ASSERT_EQ(link("elsewhere", "BRIND.CFG.brindovar-999999995.tmp"), 0);
  const bool root = geteuid() == 0;
  if (root) {
    WriteText("BRIND.CFG.brindovar-999999994.tmp", "");
    ASSERT_EQ(chown("BRIND.CFG.brindovar-999999994.tmp", 4242, 4242), 0);
  }
  BindName(file, "BRIND.CFG");
  Unchecked(CreateRecords(file, 2));
  ASSERT_EQ(LastIoError(), 0);
  EXPECT_EQ(access("BRIND.CFG", F_OK), -1);
  test::ForEachCase(
      leftovers, [](const Leftover& l) { return l.name; },
      [](const Leftover& l) { EXPECT_EQ(access(l.name.c_str(), F_OK) != 0, l.removed); });
  for (const char* kept :
       {"BRIND.CFG.brindovar-999999996.tmp", "BRIND.CFG.brindovar-999999995.tmp"}) {
    struct stat st;
    EXPECT_EQ(lstat(kept, &st), 0) << kept;
  }
  if (root) {
    EXPECT_EQ(access("BRIND.CFG.brindovar-999999994.tmp", F_OK), 0);
  }
  const std::uint8_t record[2] = {7, 8};
  Unchecked(WriteRecord(file, record));
  EXPECT_EQ(ReadText("BRIND.CFG"), "\x07\x08");
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  const std::string mine = "BRIND.CFG.brindovar-" + std::to_string(getpid()) + ".tmp";
  EXPECT_EQ(access(mine.c_str(), F_OK), -1);

  // A name taken meanwhile is not replaced: the new file is dropped.
  BindName(file, "RACE.CFG");
  Unchecked(CreateRecords(file, 2));
  WriteText("RACE.CFG", "other");
  Unchecked(WriteRecord(file, record));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_EQ(ReadText("RACE.CFG"), "other");
  unsetenv("BRIND_NO_UNNAMED_FILES");
}

TEST_F(RecordFileTest, ANewFileWhoseFirstRecordFailsNeverAppears) {
  BindName(file, "NEW.CFG");
  Unchecked(CreateRecords(file, 2));
  SetFileFault(1, 101);  // the next step fails
  const std::uint8_t record[2] = {7, 8};
  Unchecked(WriteRecord(file, record));
  EXPECT_EQ(LastIoError(), 101);
  ResetFileSteps();
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(access("NEW.CFG", F_OK), -1);
}

// The system calls replaced as a full disk and a failing disk answer: the steps' own
// code after a real failure runs.
TEST_F(RecordFileTest, AShortWriteIs101AndTheNewFileNeverAppears) {
  BindName(file, "NEW.CFG");
  Unchecked(CreateRecords(file, 4));
  ASSERT_EQ(LastIoError(), 0);
  System().PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
    if (count > 1) return RealSystemCalls().PWrite(fd, buffer, count / 2, offset);
    return 0;  // the disk is full
  };
  const std::uint8_t record[4] = {1, 2, 3, 4};
  Unchecked(WriteRecord(file, record));
  EXPECT_EQ(LastIoError(), 101);
  EXPECT_EQ(LastFailureText(), "cannot write NEW.CFG: No space left on device");
  RestoreSystemCalls();
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(access("NEW.CFG", F_OK), -1);
}

// A flush that fails before a new file gets its name is the write's failure: the file never
// appears, with an unnamed file and under a temporary name alike, and nothing is left behind.
TEST_F(RecordFileTest, AFailingFlushOfTheFirstRecordKeepsTheNewFileAway) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "temporary name");
    if (!unnamed) setenv("BRIND_NO_UNNAMED_FILES", "1", 1);
    BindName(file, "NEW.CFG");
    Unchecked(CreateRecords(file, 2));
    ASSERT_EQ(LastIoError(), 0);
    System().FSync = [](int) {
      errno = EIO;
      return -1;
    };
    const std::uint8_t record[2] = {7, 8};
    Unchecked(WriteRecord(file, record));
    EXPECT_EQ(LastFailureText(), "cannot write NEW.CFG: Input/output error");
    EXPECT_NE(LastIoError(), 0);
    RestoreSystemCalls();
    Unchecked(CloseRecords(file));
    EXPECT_EQ(LastIoError(), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(access("NEW.CFG", F_OK), -1);
    const std::string temporary = "NEW.CFG." + std::to_string(getpid()) + ".tmp";
    EXPECT_EQ(access(temporary.c_str(), F_OK), -1);
    unsetenv("BRIND_NO_UNNAMED_FILES");
  }
}

TEST_F(RecordFileTest, AFailingFlushAtTheCloseIsReportedAndTheFileIsClosed) {
  BindName(file, "DATA.BIN");
  Unchecked(CreateRecords(file, 4));
  const std::uint8_t record[4] = {1, 2, 3, 4};
  Unchecked(WriteRecord(file, record));
  ASSERT_EQ(LastIoError(), 0);
  System().FSync = [](int) {
    errno = EIO;
    return -1;
  };
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 160);
  EXPECT_EQ(LastFailureText(), "cannot close DATA.BIN: Input/output error");
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadText("DATA.BIN"), std::string("\x01\x02\x03\x04", 4));
}

// The seam of test builds fails a step through its system call: the words are the system's.
TEST_F(RecordFileTest, AnInjectedFaultFailsTheStepsSystemCall) {
  WriteText("DATA.BIN", "abcd");
  BindName(file, "DATA.BIN");
  SetFileFault(1, 3);
  Unchecked(OpenRecords(file, 4));
  EXPECT_EQ(LastIoError(), 3);
  EXPECT_EQ(LastFailureText(), "cannot open DATA.BIN: Not a directory");
  SetFileFault(2, 100);
  Unchecked(OpenRecords(file, 4));
  std::uint8_t buffer[4];
  Unchecked(ReadRecord(file, buffer));  // the end of the file, where the record should be
  EXPECT_EQ(LastIoError(), 100);
  EXPECT_EQ(LastFailureText(),
            "cannot read DATA.BIN: the file is shorter than one record of 4 bytes");
  ResetFileSteps();
}

TEST_F(RecordFileTest, ShortReadIs100AndLastIoErrorClears) {
  WriteText("SHORT", std::string(111, 'x'));
  BindName(file, "SHORT");
  Unchecked(OpenRecords(file, 183));
  ASSERT_EQ(LastIoError(), 0);
  std::uint8_t buffer[183];
  Unchecked(ReadRecord(file, buffer));
  EXPECT_EQ(LastIoError(), 100);
  EXPECT_EQ(LastIoError(), 0);  // a second call in a row finds nothing pending
}

TEST_F(RecordFileTest, ErrorNumbersOfFailingSteps) {
  mkdir("ADIR", 0755);
  BindName(file, "MISSING");
  Unchecked(OpenRecords(file, 1));
  EXPECT_EQ(LastIoError(), 2);
  EXPECT_FALSE(file.IsOpen());

  BindName(file, "NOWHERE/FILE");
  Unchecked(CreateRecords(file, 1));
  EXPECT_EQ(LastIoError(), 2);

  BindName(file, "ADIR");
  Unchecked(OpenRecords(file, 1));
  EXPECT_EQ(LastIoError(), 5);
  Unchecked(CreateRecords(file, 1));
  EXPECT_EQ(LastIoError(), 5);

  // A step on a closed file, also the close after a failed open.
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 103);
  std::uint8_t b[1];
  Unchecked(ReadRecord(file, b));
  EXPECT_EQ(LastIoError(), 103);
}

TEST_F(RecordFileTest, PendingErrorStaysWhileLaterStepsSucceed) {
  BindName(file, "MISSING");
  Unchecked(OpenRecords(file, 1));
  BindName(file, "NEW");
  Unchecked(CreateRecords(file, 1));  // runs although a number is pending
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(PendingIoError(), 2);
  EXPECT_EQ(LastIoError(), 2);
}

TEST_F(RecordFileTest, FullDiskIs101AndOnlyRegularFilesOpen) {
  test::FullFileSystem full;
  if (!full.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  full.Fill();
  BindName(file, full.Path("NEW.CFG"));
  Unchecked(CreateRecords(file, 8));
  ASSERT_EQ(LastIoError(), 0);
  const std::uint8_t data[8] = {};
  Unchecked(WriteRecord(file, data));
  EXPECT_EQ(LastIoError(), 101);
  Unchecked(CloseRecords(file));
  LastIoError();
  EXPECT_EQ(access(full.Path("NEW.CFG").c_str(), F_OK), -1);

  // A device, even one that opens for reading and writing, is no record file.
  BindName(file, "/dev/full");
  Unchecked(OpenRecords(file, 8));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_FALSE(file.IsOpen());
}

TEST(ErrnoMapping, Table) {
  const struct {
    int err;
    FileStep step;
    int number;
  } cases[] = {
      {ENOENT, FileStep::kOpen, 2},    {ENOTDIR, FileStep::kOpen, 3},
      {EMFILE, FileStep::kOpen, 4},    {ENFILE, FileStep::kCreate, 4},
      {EACCES, FileStep::kOpen, 5},    {EPERM, FileStep::kRemove, 5},
      {EISDIR, FileStep::kOpen, 5},    {EEXIST, FileStep::kRename, 5},
      {ENOSPC, FileStep::kWrite, 101}, {EDQUOT, FileStep::kClose, 101},
      {EBADF, FileStep::kRead, 103},   {EROFS, FileStep::kCreate, 150},
      {EIO, FileStep::kRead, 161},     {EIO, FileStep::kWrite, 160},
      {ENXIO, FileStep::kOpen, 152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(ErrorNumberFromErrno(c.err, c.step), c.number);
  }
}

// BRIND_EXIT_PAUSE shortens the pause before a program ends, never lengthens it; a value
// that is no number leaves it whole.
TEST(ExitPause, ShortenedOnlyToANumberBelowIt) {
  const struct {
    const char* setting;  // nullptr: not set
    std::uint16_t ms;
    std::uint16_t expected;
  } cases[] = {
      {nullptr, 1000, 1000}, {"0", 1000, 0},    {"250", 1000, 250}, {"5000", 1000, 1000},
      {"", 1000, 1000},      {"x", 1000, 1000}, {"-5", 1000, 1000},
  };
  test::ForEachCase(
      cases, [](const auto& c) { return c.setting != nullptr ? c.setting : "not set"; },
      [](const auto& c) {
        if (c.setting != nullptr) {
          setenv("BRIND_EXIT_PAUSE", c.setting, 1);
        } else {
          unsetenv("BRIND_EXIT_PAUSE");
        }
        EXPECT_EQ(ExitPauseMilliseconds(c.ms), c.expected);
      });
  unsetenv("BRIND_EXIT_PAUSE");
}

TEST_F(RecordFileTest, NamesResolveWithoutRegardToCaseAndTwinsAreRefused) {
  WriteText("brind.cfg", "lower");
  EXPECT_EQ(ResolveName("BRIND.CFG"), "brind.cfg");
  EXPECT_EQ(ResolveName("OTHER.CFG"), "OTHER.CFG");  // a new file keeps the name as written
  Unchecked(RefuseCaseTwins({"BRIND.CFG", "BRIND.NEW"}));
  EXPECT_EQ(LastIoError(), 0);

  // Two entries for one name: no step may pick one of them.
  WriteText("Brind.Cfg", "mixed");
  EXPECT_EQ(CaseTwins("BRIND.CFG"), (std::vector<std::string>{"Brind.Cfg", "brind.cfg"}));
  EXPECT_EQ(ResolveName("BRIND.CFG"), "");
  Unchecked(RefuseCaseTwins({"BRIND.NEW", "BRIND.CFG"}));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_EQ(LastFailureText(),
            "cannot use BRIND.CFG: Brind.Cfg and brind.cfg differ only in letter case; rename or "
            "remove all but one");
  BindName(file, "BRIND.CFG");
  Unchecked(OpenRecords(file, 1));
  EXPECT_EQ(LastIoError(), 5);
  Unchecked(CreateRecords(file, 1));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_EQ(ReadText("brind.cfg"), "lower");
  EXPECT_EQ(ReadText("Brind.Cfg"), "mixed");
}

TEST_F(RecordFileTest, ReplaceFileRenamesOnlyTheFileThisProgramWrote) {
  WriteText("new.tmp", "new");
  // A file found under the name, not written by this program, is not renamed over another.
  WriteText("brind.cfg", "legacy");
  BindName(file, "NEW.TMP");
  Unchecked(ReplaceFile(file, "BRIND.CFG"));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_EQ(ReadText("brind.cfg"), "legacy");
  unlink("new.tmp");

  BindName(file, "NEW.TMP");
  Unchecked(CreateRecords(file, 3));
  const std::uint8_t record[3] = {'n', 'e', 'w'};
  Unchecked(WriteRecord(file, record));
  Unchecked(CloseRecords(file));
  Unchecked(ReplaceFile(file, "BRIND.CFG"));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(ReadText("BRIND.CFG"), "new");
  EXPECT_EQ(access("brind.cfg", F_OK), -1);  // exactly one BRIND.CFG is left
  EXPECT_EQ(access("NEW.TMP", F_OK), -1);
  EXPECT_EQ(file.name, "BRIND.CFG");
}

TEST_F(RecordFileTest, CountRecordsRoundsDownAndKeepsThePosition) {
  WriteText("F", std::string(10, 'a'));
  BindName(file, "F");
  Unchecked(OpenRecords(file, 3));
  Unchecked(SeekRecord(file, 1));
  EXPECT_EQ(Unchecked(CountRecords(file)), 3);
  std::uint8_t b[3];
  Unchecked(ReadRecord(file, b));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(file.position, 6);
}

TEST_F(RecordFileTest, BindNameKeeps79Characters) {
  BindName(file, std::string(100, 'n'));
  EXPECT_EQ(file.name.size(), 79u);
}

TEST_F(RecordFileTest, AFileClosesItselfWhenItGoesAwayAndMovesItsDescriptor) {
  BindName(file, "DATA.BIN");
  Unchecked(CreateRecords(file, 4));
  const std::uint8_t record[4] = {1, 2, 3, 4};
  Unchecked(WriteRecord(file, record));
  ASSERT_EQ(LastIoError(), 0);
  const int fd = file.fd;
  {
    RecordFile moved(std::move(file));
    EXPECT_EQ(moved.fd, fd);
    EXPECT_FALSE(file.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(ReadText("DATA.BIN"), std::string("\x01\x02\x03\x04", 4));
}

TEST(RunTimeStop, CheckIoStopsWithThePendingNumber) {
  ScratchDirectory dir;
  RecordFile f;
  const int code = RunUntilEnd([&] {
    BindName(f, "MISSING");
    Unchecked(OpenRecords(f, 1));
    CheckIo();
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(RunUntilEnd([] { CheckIo(); }), -1);  // nothing pending: goes on
  EXPECT_EQ(RunUntilEnd([] { EndProgram(7); }), 7);
}

TEST(RunTimeStop, ReportGoesToStandardOutput) {
  ScratchDirectory dir;
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int capture = open("report.txt", O_CREAT | O_RDWR | O_TRUNC, 0600);
  dup2(capture, STDOUT_FILENO);
  RecordFile f;
  const int code = RunUntilEnd([&] {
    BindName(f, "SHORT");
    Unchecked(CreateRecords(f, 2));
    std::uint8_t b[2];
    Unchecked(ReadRecord(f, b));  // an empty file: 100
    CheckIo();
  });
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(capture);
  EXPECT_EQ(code, 100);
  EXPECT_EQ(ReadText("report.txt"), "Runtime error 100 at 0000:0040.\r\n");
}

}  // namespace
}  // namespace brind
