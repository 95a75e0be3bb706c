// The lock and the kept ownership, with the system's answers that a test machine
// rarely gives made through the table of system calls.
#include "files/lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/record_file.h"
#include "files/system_calls.h"
#include "files/testing.h"
#include "tests/support/file_state.h"
#include "tests/support/files.h"
#include "tests/support/program_stop.h"

namespace brind {
namespace {

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetFileState();
    test::WriteText("BRIND.CFG", "record");
    BindName(file, "BRIND.CFG");
    Unchecked(OpenRecords(file, 1));
    ASSERT_EQ(LastIoError(), 0);
  }
  void TearDown() override { test::ResetFileState(); }
  test::ScratchDirectory dir;
  RecordFile file;
};

// A second open of the file is another holder, as another program would be: flock()
// locks belong to the open file, not to the process.
TEST_F(LockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  RecordFile second;
  BindName(second, "BRIND.CFG");
  Unchecked(OpenRecords(second, 1));
  EXPECT_EQ(HoldLock(file, nullptr), LockResult::kHeld);
  LockHolder holder{1, "x"};
  EXPECT_EQ(HoldLock(second, &holder), LockResult::kBusy);
  EXPECT_EQ(DescribeHolder(holder), "another program");  // this very process is not named
  Unchecked(CloseRecords(file));  // the lock outlives the file's own descriptor ...
  EXPECT_EQ(HoldLock(second, nullptr), LockResult::kBusy);
  ReleaseLocks();  // ... until the program lets go
  EXPECT_EQ(HoldLock(second, nullptr), LockResult::kHeld);
}

// A file system without locks (some network ones) must not keep every program out.
TEST_F(LockTest, AFileSystemWithoutLocksLetsTheProgramGoOn) {
  for (const int err : {ENOLCK, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE(err);
    static int failWith;
    failWith = err;
    System().Flock = [](int, int) {
      errno = failWith;
      return -1;
    };
    EXPECT_EQ(HoldLock(file, nullptr), LockResult::kHeld);
    ReleaseLocks();
  }
}

// A lock the system refuses with "busy" after an interrupted try is still busy, and the
// duplicate made for it is closed again.
TEST_F(LockTest, ABusyFileLeavesNoDescriptorBehind) {
  static int duplicate;
  duplicate = -1;
  System().Fcntl = [](int fd, int command, int argument) {
    const int got = RealSystemCalls().Fcntl(fd, command, argument);
    if (command == F_DUPFD_CLOEXEC) duplicate = got;
    return got;
  };
  System().Flock = [](int, int) {
    static bool interrupted = false;
    errno = (interrupted = !interrupted) ? EINTR : EWOULDBLOCK;  // a signal, then busy
    return -1;
  };
  LockHolder holder;
  EXPECT_EQ(HoldLock(file, &holder), LockResult::kBusy);
  ASSERT_GE(duplicate, 0);
  EXPECT_EQ(fcntl(duplicate, F_GETFD), -1);  // closed
  EXPECT_EQ(holder.pid, 0);                  // no such lock in /proc/locks
}

// The holder is found by its inode in /proc/locks, also one beyond 32 bits (XFS, btrfs,
// overlay file systems), which a 32-bit long would not hold.
TEST_F(LockTest, TheHolderOfAFileWithAWideInodeIsNamed) {
  static constexpr ino_t kInode = (ino_t{1} << 32) + 7;
  static struct stat real;
  ASSERT_EQ(fstat(file.fd, &real), 0);
  char device[32];
  std::snprintf(device, sizeof device, "%02x:%02x", major(real.st_dev), minor(real.st_dev));
  test::WriteText("locks", "1: FLOCK  ADVISORY  WRITE 4242 " + std::string(device) + ":" +
                               std::to_string(kInode) + " 0 EOF\n");
  test::WriteText("comm", "bbsd\n");
  System().Open = [](const char* path, int flags, mode_t mode) {
    const std::string_view name(path);
    if (name == "/proc/locks") return RealSystemCalls().Open("locks", flags, mode);
    if (name == "/proc/4242/comm") return RealSystemCalls().Open("comm", flags, mode);
    return RealSystemCalls().Open(path, flags, mode);
  };
  System().FStat = [](int fd, struct stat* st) {
    const int result = RealSystemCalls().FStat(fd, st);
    st->st_ino = kInode;
    return result;
  };
  System().Flock = [](int, int) {
    errno = EWOULDBLOCK;
    return -1;
  };
  LockHolder holder;
  EXPECT_EQ(HoldLock(file, &holder), LockResult::kBusy);
  EXPECT_EQ(holder.pid, 4242);
  EXPECT_EQ(holder.program, "bbsd");
}

// The converted file keeps the mode of the old one also where its owner may not be set
// (another user's file in a shared board directory).
TEST_F(LockTest, TheModeIsKeptWhereTheOwnerMayNotBeSet) {
  ASSERT_EQ(chmod("BRIND.CFG", 0640), 0);
  RecordFile converted;
  BindName(converted, "BRIND.NEW");
  Unchecked(CreateRecords(converted, 1, ExistingEntry::kReplace));
  ASSERT_EQ(LastIoError(), 0);
  static int owners;
  static gid_t group;
  owners = 0;
  System().FChown = [](int, uid_t owner, gid_t g) {
    ++owners;
    group = g;
    errno = EPERM;
    return owner == static_cast<uid_t>(-1) ? 0 : -1;  // the group alone may be set
  };
  KeepOwnership(converted, file);
  EXPECT_EQ(owners, 2);
  struct stat st;
  ASSERT_EQ(fstat(file.fd, &st), 0);
  EXPECT_EQ(group, st.st_gid);
  ASSERT_EQ(fstat(converted.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  RestoreSystemCalls();
  const std::uint8_t record[1] = {1};
  Unchecked(WriteRecord(converted, record));
  Unchecked(CloseRecords(converted));
  EXPECT_EQ(LastIoError(), 0);
}

// A door's process name carries its node, whole, within the 15 bytes the system keeps; the
// holder's words name it.
TEST(LockHolderNode, TheNameAndTheWords) {
  struct Case {
    const char* program;
    int node;
    const char* name;
  };
  const Case cases[] = {
      {"cfgedit", 3, "cfgedit@3"},
      {"cfgedit", 65535, "cfgedit@65535"},
      {"a-very-long-program", 12, "a-very-long-@12"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramNameWithNode(c.program, c.node), c.name);
  EXPECT_EQ(DescribeHolder({4242, "cfgedit", 3}), "cfgedit on node 3 (process 4242)");
  EXPECT_EQ(DescribeHolder({4242, "cfgedit", 0}), "cfgedit (process 4242)");
}

}  // namespace
}  // namespace brind
