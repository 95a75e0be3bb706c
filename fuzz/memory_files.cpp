// The in-memory directory behind the fuzz targets' file calls.
#include "fuzz/memory_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace brind::fuzz {
namespace {

// Puts one flat directory held in memory behind the file layer's table of system calls, so that
// its file steps run without a disk. Names and descriptors both share ownership of an inode, so a
// file's bytes outlive its name for as long as a descriptor has it open. The path calls first
// check the directory descriptor, then parse the path, then change the state in Dir(); a failure
// is -1 with errno set, as from the kernel. UseMemoryFiles() has to run before the file layer's
// first step, and ClearMemoryFiles() between runs empties the names but leaves descriptors open.
constexpr dev_t kDevice = 0x4d45;  // the device of every in-memory file
// Kept for the directory: files are numbered from 2 up, so no file compares equal to it.
constexpr ino_t kDirectoryInode = 1;
// Descriptors far above any the process holds, so that a real call given one of them
// by mistake fails with EBADF instead of acting on an unrelated file.
constexpr int kFirstDescriptor = 1 << 20;

// A file without its name. links counts names only and is what stat reports; the memory is freed
// when the last shared pointer goes, not when links reaches 0.
struct Inode {
  MemoryBytes data;
  ino_t number = 0;
  nlink_t links = 0;
};

// An open file. It has no position, because reads and writes carry their own offset. access holds
// just the O_ACCMODE bits of the open.
struct Descriptor {
  std::shared_ptr<Inode> inode;  // null for the directory
  int access = O_RDONLY;
};

// The listing is copied when the stream is opened, and next is the index of the entry to hand out.
struct DirectoryStream {
  int fd = -1;  // the descriptor it was opened from, closed with it
  std::vector<std::string> names;
  std::size_t next = 0;
  dirent entry{};
};

// The directory's state is program-wide, as a file system is.
struct Directory {
  // std::less<> lets Find() look up a string_view without building a string.
  std::map<std::string, std::shared_ptr<Inode>, std::less<>> names;
  std::map<int, Descriptor> descriptors;
  // Counts up only, so the number of a closed descriptor is not given out again and a late use of
  // it fails with EBADF.
  int nextDescriptor = kFirstDescriptor;
  ino_t nextInode = kDirectoryInode + 1;
};

Directory& Dir() {
  static Directory directory;
  return directory;
}

// Sets errno and gives -1, so that a call can fail in a single return statement.
int Fail(int err) {
  errno = err;
  return -1;
}

enum class PathKind { kDirectory, kName, kInvalid };

// The name a path gives in the directory, after any "./" in front. The one directory is
// its own parent and the root.
PathKind Parse(const char* path, std::string_view& name) {
  // The result is a view into the caller's path and must not outlive it.
  name = path;
  while (name.starts_with("./")) name.remove_prefix(2);
  // A plain "./" has become empty by now, so it means the directory as well.
  if (name.empty() || name == "." || name == ".." || name == "/") return PathKind::kDirectory;
  // There are no subdirectories: "./BRIND.CFG" gives the name "BRIND.CFG", but "a/b" is invalid,
  // which the callers report as ENOENT.
  if (name.find('/') != std::string_view::npos) return PathKind::kInvalid;
  return PathKind::kName;
}

// Returns a share in the inode, so the caller can erase the name and still use the file.
std::shared_ptr<Inode> Find(std::string_view name) {
  const auto it = Dir().names.find(name);
  return it == Dir().names.end() ? nullptr : it->second;
}

// The pointer leads into the map. It stays valid while other descriptors are added, and ends when
// this one is closed.
Descriptor* DescriptorOf(int fd) {
  const auto it = Dir().descriptors.find(fd);
  return it == Dir().descriptors.end() ? nullptr : &it->second;
}

int NewDescriptor(std::shared_ptr<Inode> inode, int access) {
  const int fd = Dir().nextDescriptor++;
  Dir().descriptors[fd] = Descriptor{std::move(inode), access};
  return fd;
}

// The file starts with no links; whoever gives it a name has to count that name.
std::shared_ptr<Inode> NewInode() {
  auto inode = std::make_shared<Inode>();
  inode->number = Dir().nextInode++;
  return inode;
}

// Describes a file, or the directory when inode is null. Fields not set here, such as owner and
// times, read as zero.
void Fill(const Inode* inode, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = kDevice;
  st->st_blksize = 4096;
  if (inode == nullptr) {
    st->st_ino = kDirectoryInode;
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return;
  }
  st->st_ino = inode->number;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = inode->links;
  st->st_size = static_cast<off_t>(inode->data.size());
  // Rounded up to 512-byte blocks: 513 bytes give 1024 / 512 = 2, and an empty file gives 0.
  st->st_blocks = (st->st_size + 511) / 512;
}

int Open(const char* path, int flags, mode_t) {
  std::string_view name;
  const PathKind kind = Parse(path, name);
  // O_PATH makes the access bits meaningless, so such a descriptor counts as read-only.
  const int access = (flags & O_PATH) != 0 ? O_RDONLY : flags & O_ACCMODE;
  // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared, and this test must come
  // before the one for O_DIRECTORY below.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (kind != PathKind::kDirectory) return Fail(kind == PathKind::kName ? ENOTDIR : ENOENT);
    if (access == O_RDONLY) return Fail(EINVAL);
    // The new file has no name and 0 links. It lives through its descriptor alone until LinkAt()
    // names it; closing it first frees it.
    return NewDescriptor(NewInode(), access);
  }
  if (kind == PathKind::kInvalid) return Fail(ENOENT);
  if (kind == PathKind::kDirectory) {
    if (access != O_RDONLY || (flags & O_CREAT) != 0) return Fail(EISDIR);
    return NewDescriptor(nullptr, access);
  }
  std::shared_ptr<Inode> inode = Find(name);
  // Both flags together demand a new name; O_CREAT alone opens the file that exists.
  if (inode != nullptr && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return Fail(EEXIST);
  // The path is a plain name by now, so it is either absent or a file, and cannot satisfy
  // O_DIRECTORY.
  if ((flags & O_DIRECTORY) != 0) return Fail(inode == nullptr ? ENOENT : ENOTDIR);
  if (inode == nullptr) {
    if ((flags & O_CREAT) == 0) return Fail(ENOENT);
    inode = NewInode();
    inode->links = 1;
    Dir().names.emplace(std::string(name), inode);
  }
  // The inode is shared, so other descriptors of the file see it emptied too.
  if ((flags & O_TRUNC) != 0 && access != O_RDONLY) inode->data.clear();
  return NewDescriptor(std::move(inode), access);
}

// Whether `dir` names the one directory: the current one, or a descriptor of it.
bool IsDirectory(int dir) {
  if (dir == AT_FDCWD) return true;
  const Descriptor* d = DescriptorOf(dir);
  return d != nullptr && d->inode == nullptr;
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  // A number that is not open gives EBADF; an open file used as a directory gives ENOTDIR.
  if (!IsDirectory(dir)) return Fail(DescriptorOf(dir) == nullptr ? EBADF : ENOTDIR);
  return Open(path, flags, mode);
}

// A new descriptor of the file `fd` has open, as an open of /proc/self/fd/N gives.
int Reopen(int fd, int flags) {
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr) return Fail(EBADF);
  if (d->inode == nullptr && (flags & O_ACCMODE) != O_RDONLY) return Fail(EISDIR);
  // The access comes from flags and not from the old descriptor, so a file held read-only can be
  // opened anew for writing.
  return NewDescriptor(d->inode, flags & O_ACCMODE);
}

ssize_t ReadLinkAt(int fd, const char*, char*, size_t) {
  return DescriptorOf(fd) == nullptr ? Fail(EBADF) : Fail(EINVAL);  // no symbolic links here
}

ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) {
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr || d->access == O_WRONLY) return Fail(EBADF);
  if (d->inode == nullptr) return Fail(EISDIR);
  if (offset < 0) return Fail(EINVAL);
  const MemoryBytes& data = d->inode->data;
  const auto at = static_cast<std::size_t>(offset);
  if (at >= data.size()) return 0;
  // A read across the end is cut short: with 200 bytes, 100 asked for at offset 150 give 50. At or
  // past the end the result is 0.
  const std::size_t n = std::min(count, data.size() - at);
  std::memcpy(buffer, data.data() + at, n);
  return static_cast<ssize_t>(n);
}

ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) {
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr || d->access == O_RDONLY) return Fail(EBADF);
  if (d->inode == nullptr) return Fail(EISDIR);
  if (offset < 0) return Fail(EINVAL);
  MemoryBytes& data = d->inode->data;
  const auto at = static_cast<std::size_t>(offset);
  // Returns before the resize, so that an empty write beyond the end does not lengthen the file.
  if (count == 0) return 0;
  // Grows the file to the end of the write: 5 bytes at offset 20 of a 10-byte file make it 25
  // long.
  if (data.size() < at + count) data.resize(at + count);
  std::memcpy(data.data() + at, buffer, count);
  return static_cast<ssize_t>(count);
}

int FSync(int fd) {
  return DescriptorOf(fd) == nullptr ? Fail(EBADF) : 0;  // nothing to flush
}

int Close(int fd) {
  // Erasing the descriptor drops its share in the inode, which frees a file that has neither a
  // name nor another descriptor.
  return Dir().descriptors.erase(fd) == 0 ? Fail(EBADF) : 0;
}

int FStat(int fd, struct stat* st) {
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr) return Fail(EBADF);
  Fill(d->inode.get(), st);
  return 0;
}

int Stat(const char* path, struct stat* st) {
  std::string_view name;
  const PathKind kind = Parse(path, name);
  if (kind == PathKind::kInvalid) return Fail(ENOENT);
  if (kind == PathKind::kDirectory) {
    Fill(nullptr, st);
    return 0;
  }
  const std::shared_ptr<Inode> inode = Find(name);
  if (inode == nullptr) return Fail(ENOENT);
  Fill(inode.get(), st);
  return 0;
}

int FStatAt(int dir, const char* path, struct stat* st, int flags) {
  // Must come first: with an empty path, dir is the descriptor to describe and may well be a file.
  if ((flags & AT_EMPTY_PATH) != 0 && *path == '\0') return FStat(dir, st);
  if (!IsDirectory(dir)) return Fail(DescriptorOf(dir) == nullptr ? EBADF : ENOTDIR);
  return Stat(path, st);
}

// Gives `inode` the name `to`; EEXIST when the name is taken.
int AddName(const std::shared_ptr<Inode>& inode, const char* to) {
  std::string_view name;
  const PathKind kind = Parse(to, name);
  if (kind == PathKind::kInvalid) return Fail(ENOENT);
  // The directory's own names count as taken.
  if (kind == PathKind::kDirectory || Find(name) != nullptr) return Fail(EEXIST);
  // Takes an unnamed temporary from 0 links to 1, and a file that has a name from 1 to 2.
  ++inode->links;
  Dir().names.emplace(std::string(name), inode);
  return 0;
}

int Unlink(const char* path) {
  std::string_view name;
  const PathKind kind = Parse(path, name);
  if (kind == PathKind::kDirectory) return Fail(EISDIR);
  if (kind == PathKind::kInvalid) return Fail(ENOENT);
  const auto it = Dir().names.find(name);
  if (it == Dir().names.end()) return Fail(ENOENT);
  // Only the name goes; descriptors still open on the file keep its data and now report one link
  // fewer.
  --it->second->links;
  Dir().names.erase(it);
  return 0;
}

// What a rename does where the new name exists already.
enum class OntoExisting : std::uint8_t { kReplace, kFail };

// Every check comes before the first change, so a rename that fails leaves the directory as it
// was.
int RenameNames(const char* from, const char* to, OntoExisting onto) {
  std::string_view fromName;
  std::string_view toName;
  const PathKind fromKind = Parse(from, fromName);
  const PathKind toKind = Parse(to, toName);
  if (fromKind == PathKind::kInvalid || toKind == PathKind::kInvalid) return Fail(ENOENT);
  if (fromKind == PathKind::kDirectory || toKind == PathKind::kDirectory) return Fail(EBUSY);
  const std::shared_ptr<Inode> inode = Find(fromName);
  if (inode == nullptr) return Fail(ENOENT);
  const std::shared_ptr<Inode> existing = Find(toName);
  if (existing == inode) return 0;  // two names of one file: rename does nothing
  if (existing != nullptr && onto == OntoExisting::kFail) return Fail(EEXIST);
  const std::string target(toName);
  if (existing != nullptr) {
    // The replaced file loses this name but stays readable through descriptors that have it open.
    --existing->links;
    Dir().names.erase(target);
  }
  // The moved file's link count stays the same, since it gives up one name and gains another.
  Dir().names.erase(Dir().names.find(fromName));
  Dir().names.emplace(target, inode);
  return 0;
}

int UnlinkAt(int dir, const char* path, int) {
  if (!IsDirectory(dir)) return Fail(EBADF);
  return Unlink(path);
}

int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (!IsDirectory(fromDir) || !IsDirectory(toDir)) return Fail(EBADF);
  // Only RENAME_NOREPLACE is supported; another flag, such as RENAME_EXCHANGE, is refused before
  // anything changes.
  if ((flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) != 0) return Fail(EINVAL);
  return RenameNames(
      from, to, (flags & RENAME_NOREPLACE) != 0 ? OntoExisting::kFail : OntoExisting::kReplace);
}

int Link(const char* from, const char* to) {
  std::string_view name;
  const PathKind kind = Parse(from, name);
  if (kind == PathKind::kDirectory) return Fail(EPERM);
  // An invalid path leaves inode null and so ends in ENOENT, like an unknown name.
  const std::shared_ptr<Inode> inode = kind == PathKind::kName ? Find(name) : nullptr;
  if (inode == nullptr) return Fail(ENOENT);
  return AddName(inode, to);
}

// The descriptor named by "/proc/self/fd/N", or -1.
int DescriptorPath(std::string_view path) {
  constexpr std::string_view kPrefix = "/proc/self/fd/";
  if (!path.starts_with(kPrefix)) return -1;
  path.remove_prefix(kPrefix.size());
  // At most nine digits, so the value stays below 1000000000 and cannot overflow an int.
  if (path.empty() || path.size() > 9) return -1;
  int fd = 0;
  for (const char c : path) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// The source can be given in three ways: as fromDir itself with an empty path, as a
// /proc/self/fd/N path that is followed, or as a name in the directory. The first two can name a
// file that has no name yet.
int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (!IsDirectory(toDir)) return Fail(EBADF);
  int fd = -1;
  if ((flags & AT_EMPTY_PATH) != 0 && *from == '\0')
    fd = fromDir;
  else if ((flags & AT_SYMLINK_FOLLOW) != 0)
    fd = DescriptorPath(from);
  // No descriptor was given, so from is an ordinary name.
  if (fd < 0) {
    if (!IsDirectory(fromDir)) return Fail(EBADF);
    return Link(from, to);
  }
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr) return Fail(ENOENT);
  if (d->inode == nullptr) return Fail(EPERM);
  return AddName(d->inode, to);
}

// On success the stream takes over fd, as with fdopendir(): CloseDir() closes it, and the caller
// must not. On failure fd remains the caller's.
DIR* FdOpenDir(int fd) {
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr || d->inode != nullptr) {
    errno = d == nullptr ? EBADF : ENOTDIR;
    return nullptr;
  }
  auto* stream = new DirectoryStream;
  stream->fd = fd;
  stream->names = {".", ".."};
  for (const auto& entry : Dir().names) stream->names.push_back(entry.first);
  // DIR is opaque to its users: the in-memory stream stands behind the pointer.
  return reinterpret_cast<DIR*>(stream);
}

// Hands out the next entry, or null at the end with errno untouched. The entry lives in the
// stream, so the next call overwrites it.
dirent* ReadDir(DIR* dir) {
  auto* stream = reinterpret_cast<DirectoryStream*>(dir);
  if (stream->next >= stream->names.size()) return nullptr;
  const std::string& name = stream->names[stream->next++];
  stream->entry = dirent{};
  stream->entry.d_ino = name == "." || name == ".." ? kDirectoryInode : Find(name)->number;
  stream->entry.d_type = name == "." || name == ".." ? DT_DIR : DT_REG;
  // The entry was zeroed above and the copy stops one byte short, so d_name ends in a NUL even
  // when a long name is cut.
  std::strncpy(stream->entry.d_name, name.c_str(), sizeof stream->entry.d_name - 1);
  return &stream->entry;
}

int CloseDir(DIR* dir) {
  auto* stream = reinterpret_cast<DirectoryStream*>(dir);
  Close(stream->fd);
  delete stream;
  return 0;
}

int Fcntl(int fd, int command, int) {
  const Descriptor* d = DescriptorOf(fd);
  if (d == nullptr) return Fail(EBADF);
  switch (command) {
    case F_DUPFD_CLOEXEC:
      // The lowest number asked for is ignored; the copy gets the next number in line and shares
      // the same inode.
      return NewDescriptor(d->inode, d->access);
    case F_GETFL:
      return d->access;
    case F_SETFL:
      return 0;  // nothing here waits
    default:
      return Fail(EINVAL);
  }
}

// One process uses the directory: every lock is free.
int Flock(int fd, int) {
  return DescriptorOf(fd) == nullptr ? Fail(EBADF) : 0;
}

// One owner and one mode for every file: there is nothing to change.
int FChown(int fd, uid_t, gid_t) {
  return DescriptorOf(fd) == nullptr ? Fail(EBADF) : 0;
}
int FChmod(int fd, mode_t) {
  return DescriptorOf(fd) == nullptr ? Fail(EBADF) : 0;
}

// No extended attributes here.
ssize_t FListXattr(int fd, char*, size_t) {
  // 0 is the length of the list, which means that the file has no attributes.
  return DescriptorOf(fd) == nullptr ? Fail(EBADF) : 0;
}
ssize_t FGetXattr(int fd, const char*, void*, size_t) {
  return Fail(DescriptorOf(fd) == nullptr ? EBADF : ENODATA);
}
int FSetXattr(int fd, const char*, const void*, size_t, int) {
  return Fail(DescriptorOf(fd) == nullptr ? EBADF : ENOTSUP);
}
int FRemoveXattr(int fd, const char*) {
  return Fail(DescriptorOf(fd) == nullptr ? EBADF : ENODATA);
}

// The current directory is this one already, so a valid descriptor leaves nothing to do.
int FChdir(int fd) {
  return IsDirectory(fd) ? 0 : Fail(ENOTDIR);
}

int GetRLimit(int, struct rlimit* limit) {
  limit->rlim_cur = limit->rlim_max = RLIM_INFINITY;  // no limit on memory files
  return 0;
}

int FStatFs(int fd, struct statfs* st) {
  if (DescriptorOf(fd) == nullptr) return Fail(EBADF);
  std::memset(st, 0, sizeof *st);
  st->f_type = kDevice;
  return 0;
}

// The kernel's guard of hard links is on.
int ProtectedHardlinks() {
  return 1;
}

// The only process that makes files here is this one.
int Kill(pid_t pid, int) {
  // No signal is sent. Other process numbers are reported as gone.
  return pid == getpid() ? 0 : Fail(ESRCH);
}

// The lock's wait timer is no file: the system's own.
int SigAction(int sig, const struct sigaction* action, struct sigaction* previous) {
  return sigaction(sig, action, previous);
}
int SetITimer(int which, const itimerval* timer, itimerval* previous) {
  return setitimer(which, timer, previous);
}

}  // namespace

const SystemCalls& MemorySystemCalls() {
  static const SystemCalls calls = {
      .OpenAt = OpenAt,
      .Reopen = Reopen,
      .ReadLinkAt = ReadLinkAt,
      .PRead = PRead,
      .PWrite = PWrite,
      .FSync = FSync,
      .Close = Close,
      .FStat = FStat,
      .FStatAt = FStatAt,  // no symbolic links: following them or not agrees
      .RenameAt2 = RenameAt2,
      .LinkAt = LinkAt,
      .UnlinkAt = UnlinkAt,
      .FdOpenDir = FdOpenDir,
      .ReadDir = ReadDir,
      .CloseDir = CloseDir,
      .Fcntl = Fcntl,
      .Flock = Flock,
      .FChown = FChown,
      .FChmod = FChmod,
      .FListXattr = FListXattr,
      .FGetXattr = FGetXattr,
      .FSetXattr = FSetXattr,
      .FRemoveXattr = FRemoveXattr,
      .FChdir = FChdir,
      .FStatFs = FStatFs,
      .GetRLimit = GetRLimit,
      .ProtectedHardlinks = ProtectedHardlinks,
      .Kill = Kill,
      .SigAction = SigAction,
      .SetITimer = SetITimer,
  };
  return calls;
}

void UseMemoryFiles() {
  // Copies the whole table over the current one, so no file call is left going to the disk.
  System() = MemorySystemCalls();
}

void ClearMemoryFiles() {
  // Files still held by a descriptor outlive the clearing, so their link counts have to drop with
  // the names.
  for (auto& entry : Dir().names) --entry.second->links;
  Dir().names.clear();
}

std::optional<MemoryBytes> ReadMemoryFile(const std::string& name) {
  const std::shared_ptr<Inode> inode = Find(name);
  if (inode == nullptr) return std::nullopt;
  // Returns a copy, which later writes do not change.
  return inode->data;
}

void WriteMemoryFile(const std::string& name, const MemoryBytes& bytes) {
  std::shared_ptr<Inode> inode = Find(name);
  if (inode == nullptr) {
    inode = NewInode();
    inode->links = 1;
    Dir().names.emplace(name, inode);
  }
  // Replaces the bytes within the same inode, so its number stays and open descriptors see the new
  // content.
  inode->data = bytes;
}

void RemoveMemoryFile(const std::string& name) {
  // A name that does not exist is passed over: the result is ignored.
  Unlink(name.c_str());
}

std::vector<std::string> MemoryFileNames() {
  std::vector<std::string> names;
  for (const auto& entry : Dir().names) names.push_back(entry.first);
  return names;  // a std::map keeps them sorted
}

}  // namespace brind::fuzz
