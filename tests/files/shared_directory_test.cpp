// A board directory shared with others: whose links are followed, that no device is
// opened, that a save is on the disk before it counts, that a replaced file is not
// saved into, and that a rename of letter case works where names fold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "files/entries.h"
#include "files/record_file.h"
#include "files/system_calls.h"
#include "files/testing.h"
#include "tests/support/file_state.h"
#include "tests/support/files.h"
#include "tests/support/program_stop.h"
#include "tests/support/table_case.h"

namespace brind {
namespace {

using test::ReadText;
using test::ScratchDirectory;
using test::WriteText;

class SharedDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetFileState(); }
  void TearDown() override { test::ResetFileState(); }
  ScratchDirectory dir;
  RecordFile file;
};

// Users that own links and directories here; none has a name on the system.
constexpr uid_t kDirectoryOwner = 4242;
constexpr uid_t kOtherUser = 4243;

bool Root() {
  return geteuid() == 0;
}

// Opens that gave a descriptor of a device without O_PATH: what must never happen.
std::vector<std::string>& DeviceOpens() {
  static std::vector<std::string> opens;
  return opens;
}

void NoteDevice(int fd, int flags, const std::string& what) {
  struct stat st;
  if (fd >= 0 && (flags & O_PATH) == 0 && fstat(fd, &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
    DeviceOpens().push_back(what);
}

void WatchForDevices() {
  DeviceOpens().clear();
  System().OpenAt = [](int dir, const char* path, int flags, mode_t mode) {
    const int fd = RealSystemCalls().OpenAt(dir, path, flags, mode);
    NoteDevice(fd, flags, path);
    return fd;
  };
  System().Reopen = [](int pathFd, int flags) {
    const int fd = RealSystemCalls().Reopen(pathFd, flags);
    NoteDevice(fd, flags, "a reopened descriptor");
    return fd;
  };
}

// Who may lead BRIND.CFG elsewhere: the user running the program, or the owner of
// the directory that holds the link, as the kernel has it for sticky directories.
TEST_F(SharedDirectoryTest, LinksAreFollowedOnlyWhenTheirOwnerIsTrusted) {
  if (!Root()) GTEST_SKIP() << "needs root to give links to other users";
  ASSERT_EQ(mkdir("board", 02775), 0);
  ASSERT_EQ(mkdir("shared", 0755), 0);
  WriteText("shared/BRIND.CFG", "record");
  struct Layout {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // entry, target
    std::vector<std::pair<std::string, uid_t>> owners;       // an entry's (or folder's) owner
    int error;                                               // of the open; 0: it opens
    const char* words;                                       // in the reason
  };
  const uid_t self = geteuid();
  const Layout layouts[] = {
      {"a link of the user running the program",
       {{"board/BRIND.CFG", "../shared/BRIND.CFG"}},
       {{"board/BRIND.CFG", self}},
       0,
       ""},
      // The owner of a shared directory is trusted for its links only when that owner
      // is the user running the program or root.
      {"a link of the directory's owner, another user",
       {{"board/BRIND.CFG", "../shared/BRIND.CFG"}},
       {{"board", kDirectoryOwner}, {"board/BRIND.CFG", kDirectoryOwner}},
       5,
       "it is a symbolic link owned by uid 4242"},
      {"a root's link in another user's directory",
       {{"board/BRIND.CFG", "../shared/BRIND.CFG"}},
       {{"board", kDirectoryOwner}, {"board/BRIND.CFG", 0}},
       0,
       ""},
      {"a link another member of the group planted",
       {{"board/BRIND.CFG", "/etc/passwd"}},
       {{"board/BRIND.CFG", kOtherUser}},
       5,
       "symbolic link owned by uid 4243"},
      {"a trusted link to another user's link elsewhere",
       {{"board/BRIND.CFG", "../shared/next"}, {"shared/next", "BRIND.CFG"}},
       {{"board/BRIND.CFG", self}, {"shared/next", kOtherUser}},
       5,
       "owned by uid 4243"},
      {"a trusted link to a link of that directory's owner",
       {{"board/BRIND.CFG", "../shared/next"}, {"shared/next", "BRIND.CFG"}},
       {{"board/BRIND.CFG", self}, {"shared", kDirectoryOwner}, {"shared/next", kDirectoryOwner}},
       5,
       "leads through board/../shared/next, a symbolic link owned by uid 4242"},
      // A directory on the way swapped for another user's link.
      {"a trusted link through another user's link to a directory",
       {{"board/BRIND.CFG", "../elsewhere/BRIND.CFG"}, {"elsewhere", "shared"}},
       {{"board/BRIND.CFG", self}, {"elsewhere", kOtherUser}},
       5,
       "leads through board/../elsewhere, a symbolic link owned by uid 4243"},
      {"a link to a missing file",
       {{"board/BRIND.CFG", "../shared/gone"}},
       {},
       2,
       "a symbolic link to a missing file"},
      {"links in a loop", {{"board/BRIND.CFG", "BRIND.CFG"}}, {}, 3, ""},
      {"a link to a directory",
       {{"board/BRIND.CFG", "../shared"}},
       {},
       5,
       "it is a symbolic link to board/../shared, a directory, not a regular file"},
  };
  test::ForEachCase(
      layouts, [](const Layout& l) { return l.name; },
      [&](const Layout& l) {
        for (const auto& [entry, target] : l.links)
          ASSERT_EQ(symlink(target.c_str(), entry.c_str()), 0);
        for (const auto& [entry, owner] : l.owners)
          ASSERT_EQ(lchown(entry.c_str(), owner, static_cast<gid_t>(-1)), 0);
        BindName(file, "board/BRIND.CFG");
        Unchecked(OpenRecords(file, 6));
        EXPECT_EQ(LastIoError(), l.error);
        EXPECT_NE(LastFailure().reason.find(l.words), std::string::npos) << LastFailure().reason;
        if (l.error == 0) {
          EXPECT_TRUE(file.location.ends_with("shared/BRIND.CFG")) << file.location;
        }
        Unchecked(CloseRecords(file));
        LastIoError();
        // The name check refuses only the links that are not followed, before any step.
        Unchecked(RefuseUntrustedLink("board/BRIND.CFG"));
        EXPECT_EQ(LastIoError() == 5, std::string(l.words).find("owned by") != std::string::npos);
        for (const auto& [entry, target] : l.links) unlink(entry.c_str());
        chown("board", self, static_cast<gid_t>(-1));
        chown("shared", self, static_cast<gid_t>(-1));
      });
  EXPECT_EQ(ReadText("shared/BRIND.CFG"), "record");
}

// A device is examined, never opened: opening one can act on it (a modem's line drops,
// a tape rewinds). No step opens it, through a link or by its own name.
TEST_F(SharedDirectoryTest, NoDeviceIsEverOpened) {
  WatchForDevices();
  for (const char* device : {"/dev/zero", "/dev/null", "/dev/tty"}) {
    SCOPED_TRACE(device);
    unlink("BRIND.CFG");
    ASSERT_EQ(symlink(device, "BRIND.CFG"), 0);
    BindName(file, "BRIND.CFG");
    Unchecked(OpenRecords(file, 183));
    EXPECT_EQ(LastIoError(), 5);
    EXPECT_EQ(LastFailure().reason,
              "it is a symbolic link to " + std::string(device) + ", a device, not a regular file");
    Unchecked(OpenRecords(file, 183, Access::kReadOnly));
    EXPECT_EQ(LastIoError(), 5);
    Unchecked(CreateRecords(file, 183));
    EXPECT_EQ(LastIoError(), 5);
    Unchecked(RefuseUntrustedLink("BRIND.CFG"));
    EXPECT_EQ(LastIoError(), 0);
    BindName(file, device);
    Unchecked(OpenRecords(file, 183));
    EXPECT_EQ(LastIoError(), 5);
  }
  EXPECT_EQ(DeviceOpens(), std::vector<std::string>{});
}

// The file opened is the file examined: one put in its place between the two is not it.
TEST_F(SharedDirectoryTest, TheFileOpenedIsTheFileExamined) {
  WriteText("BRIND.CFG", "first!");
  Entry entry;
  ASSERT_EQ(Examine("BRIND.CFG", entry).err, 0);
  WriteText("other", "second");
  ASSERT_EQ(rename("other", "BRIND.CFG"), 0);
  const int fd = OpenEntry(entry, O_RDONLY);
  ASSERT_GE(fd, 0);
  char got[6];
  EXPECT_EQ(pread(fd, got, sizeof got, 0), 6);
  EXPECT_EQ(std::string(got, 6), "first!");
  close(fd);
}

// The descriptors of each file that a read went through: a driver that loses the
// writes that follow a read on the same descriptor, as one FAT driver in user space does.
std::set<int>& ReadDescriptors() {
  static std::set<int> fds;
  return fds;
}

// Every write of a six-byte record goes nowhere, as on a disk that takes none.
ssize_t DropRecords(int fd, const void* buffer, size_t count, off_t offset) {
  if (count == 6) return static_cast<ssize_t>(count);
  return RealSystemCalls().PWrite(fd, buffer, count, offset);
}

TEST_F(SharedDirectoryTest, ASaveIsReadBackAndWrittenAgainWhereTheDriverDroppedIt) {
  WriteText("BRIND.CFG", "before");
  ReadDescriptors().clear();
  System().PRead = [](int fd, void* buffer, size_t count, off_t offset) {
    ReadDescriptors().insert(fd);
    return RealSystemCalls().PRead(fd, buffer, count, offset);
  };
  System().PWrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
    if (ReadDescriptors().count(fd) != 0) return static_cast<ssize_t>(count);
    return RealSystemCalls().PWrite(fd, buffer, count, offset);
  };
  System().Close = [](int fd) {
    ReadDescriptors().erase(fd);
    return RealSystemCalls().Close(fd);
  };
  BindName(file, "BRIND.CFG");
  Unchecked(OpenRecords(file, 6));
  std::uint8_t record[6];
  Unchecked(ReadRecord(file, record));
  const std::uint8_t changed[6] = {'a', 'f', 't', 'e', 'r', '!'};
  Unchecked(SeekRecord(file, 0));
  Unchecked(WriteRecord(file, changed));
  EXPECT_EQ(ReadText("BRIND.CFG"), "before");  // the driver dropped it
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 0);
  EXPECT_EQ(ReadText("BRIND.CFG"), "after!");

  // A disk that keeps no write at all: the save is never reported done.
  RestoreSystemCalls();
  System().PWrite = DropRecords;
  Unchecked(OpenRecords(file, 6));
  Unchecked(WriteRecord(file, record));
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 160);
  EXPECT_EQ(LastFailure().step, FileStep::kReadBack);
  EXPECT_EQ(LastFailureText(),
            "cannot save BRIND.CFG: the disk did not keep the record: it reads back different "
            "from what was written, also after a second write");
  EXPECT_EQ(ReadText("BRIND.CFG"), "after!");

  // A new file too: its first record is read back.
  BindName(file, "NEW.CFG");
  Unchecked(CreateRecords(file, 6));
  Unchecked(WriteRecord(file, changed));
  Unchecked(CloseRecords(file));
  EXPECT_EQ(LastIoError(), 160);
}

TEST_F(SharedDirectoryTest, AFileReplacedOrRemovedMeanwhileIsNotSavedInto) {
  WriteText("BRIND.CFG", "before");
  BindName(file, "BRIND.CFG");
  Unchecked(OpenRecords(file, 6));
  Unchecked(RefuseReplaced(file));
  EXPECT_EQ(LastIoError(), 0);
  // Another program's copy renamed into place, as configuration tools and cp + mv do.
  WriteText("BRIND.NEW", "theirs");
  ASSERT_EQ(rename("BRIND.NEW", "BRIND.CFG"), 0);
  Unchecked(RefuseReplaced(file));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_EQ(LastFailureText(),
            "cannot save BRIND.CFG: it was replaced by another program while files_tests ran; "
            "nothing was saved");
  ASSERT_EQ(unlink("BRIND.CFG"), 0);
  Unchecked(RefuseReplaced(file));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_NE(LastFailure().reason.find("it was removed"), std::string::npos);
  // Another letter case of the same name is the same file.
  Unchecked(CloseRecords(file));
  WriteText("brind.cfg", "before");
  Unchecked(OpenRecords(file, 6));
  Unchecked(RefuseReplaced(file));
  EXPECT_EQ(LastIoError(), 0);
}

// On a file system that folds letter case (FAT) "brind.cfg" and "BRIND.CFG" are one
// entry: a rename that must not replace refuses to give it the other spelling.
TEST_F(SharedDirectoryTest, ARenameThatChangesOnlyLetterCaseWorksWhereNamesFold) {
  System().RenameAt2 = [](int fromDir, const char* from, int toDir, const char* to,
                          unsigned flags) {
    if ((flags & RENAME_NOREPLACE) != 0 && strcasecmp(from, to) == 0) {
      errno = EEXIST;
      return -1;
    }
    return RealSystemCalls().RenameAt2(fromDir, from, toDir, to, flags);
  };
  WriteText("brind.cfg", "legacy");
  BindName(file, "Brind.New");
  Unchecked(CreateRecords(file, 6, ExistingEntry::kReplace));
  const std::uint8_t record[6] = {'c', 'o', 'n', 'v', 'e', 'r'};
  Unchecked(WriteRecord(file, record));
  Unchecked(CloseRecords(file));
  ASSERT_EQ(LastIoError(), 0);
  Unchecked(ReplaceFile(file, "BRIND.CFG"));
  EXPECT_EQ(LastIoError(), 0) << LastFailureText();
  EXPECT_EQ(test::DirectoryEntries(), std::vector<std::string>{"BRIND.CFG"});
  EXPECT_EQ(ReadText("BRIND.CFG"), "conver");

  // Where a second entry really holds the name, the refusal stands.
  WriteText("brind.cfg", "legacy");
  BindName(file, "Brind.New");
  Unchecked(CreateRecords(file, 6, ExistingEntry::kReplace));
  Unchecked(WriteRecord(file, record));
  Unchecked(CloseRecords(file));
  ASSERT_EQ(unlink("BRIND.CFG"), 0);
  System().RenameAt2 = [](int, const char*, int, const char*, unsigned) {
    WriteText("BRIND.CFG", "appeared");
    errno = EEXIST;
    return -1;
  };
  Unchecked(ReplaceFile(file, "BRIND.CFG"));
  EXPECT_EQ(LastIoError(), 5);
  EXPECT_EQ(ReadText("BRIND.CFG"), "appeared");
}

// A program stopped after it made a temporary leaves none behind.
TEST_F(SharedDirectoryTest, AStopRemovesTheTemporariesOfTheRun) {
  setenv("BRIND_NO_UNNAMED_FILES", "1", 1);
  BindName(file, "BRIND.CFG");
  EXPECT_EQ(test::RunUntilEnd([&] {
              Unchecked(CreateRecords(file, 6));
              ASSERT_EQ(test::DirectoryEntries().size(), 1u);
              FailStep(FileStep::kRead, 100, "BRIND.CFG");
              CheckIo();
            }),
            100);
  EXPECT_EQ(test::DirectoryEntries(), std::vector<std::string>{});
  unsetenv("BRIND_NO_UNNAMED_FILES");
}

}  // namespace
}  // namespace brind
