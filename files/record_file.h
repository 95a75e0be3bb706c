// Files of fixed-size records, the pending error number and the run-time stop.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brind {

// A file of fixed-size records. BindName only records the name; every other
// step resolves it in the current directory without regard to letter case.
struct RecordFile {
  std::string name;                // bound name, at most 79 characters
  std::uint16_t recordSize = 128;  // set by OpenRecords and CreateRecords
  int fd = -1;                     // -1 while closed
  std::int64_t position = 0;       // in bytes
  bool written = false;            // flushed to disk on close when set
  std::string unnamed;             // a new file not yet in the directory: the name it will get
  std::string temporary;           // its temporary name, where the file system has no unnamed files
  bool replaceStale = false;       // the new file takes the place of an existing entry
  std::uint64_t device = 0;        // the file this program created, to rename that file only
  std::uint64_t inode = 0;

  bool IsOpen() const { return fd >= 0; }
};

// Each step that fails sets the pending error number; one that succeeds leaves it.
// Steps run even while a number is pending.
void BindName(RecordFile& f, std::string_view name);
void OpenRecords(RecordFile& f, std::uint16_t recordSize);  // existing file, read and write
// What CreateRecords does with an entry that already has the name.
enum class ExistingEntry : std::uint8_t {
  kRefuse,   // fail with 5: nothing is written through a link or into a file found there
  kReplace,  // the new file takes the entry's place when it enters the directory
};
// Creates a new file. Its content is written only into a file this program has
// just made, and it enters the directory once it holds its first record (or is
// closed), flushed to disk: a program stopped in between leaves no empty or
// partial file behind, only, where the file system lacks unnamed files, a
// temporary name of its own that a later run removes.
void CreateRecords(RecordFile& f, std::uint16_t recordSize,
                   ExistingEntry existing = ExistingEntry::kRefuse);
void SeekRecord(RecordFile& f, std::int32_t record);
void ReadRecord(RecordFile& f, std::span<std::uint8_t> buffer);  // one whole record
void WriteRecord(RecordFile& f, std::span<const std::uint8_t> buffer);
void CloseRecords(RecordFile& f);  // closed afterwards even when the system fails
std::int32_t CountRecords(RecordFile& f);
// Gives the new file `to` the mode, group and (where this process may) owner of
// the open file `from`, so that a replaced file keeps who may write it. Not a
// step of its own: what the system refuses is left as it was.
void KeepOwnership(const RecordFile& to, const RecordFile& from);
// Renames the file over newName in one atomic step, so that at every instant the
// name holds either the old file or the new one; the directory is flushed after.
// Fails with 5 when the entry of f's name is no longer the file f created.
void ReplaceFile(RecordFile& f, std::string_view newName);

// Returns the pending error number and clears it.
int LastIoError();
// The pending error number, left pending (the console's output rule reads it).
int PendingIoError();
// Stops the program with the run-time error report when a number is pending.
void CheckIo();
// Words for the last failed step: "cannot create BRIND.CFG: Permission denied".
std::string LastFailureText();

[[noreturn]] void EndProgram(int code);
// Writes "Runtime error NNN at XXXX:XXXX." and CR LF to standard output, then the
// program's name and LastFailureText() as one line on standard error; exit code n.
[[noreturn]] void StopWithError(int n);

// Ends the program with `code` after the terminal is handed back, with the
// program's name and `message` as one line on standard error.
[[noreturn]] void EndWithMessage(int code, std::string_view message);

// Called once on every way out, before anything is written to standard output:
// the console brings the screen up to date and gives the terminal back.
using ShutdownHook = void (*)();
void SetShutdownHook(ShutdownHook hook);

// What ends the process. Tests replace it with one that throws, so that a stop
// can be caught instead of ending the test process.
using EndHandler = void (*)(int code);
void SetEndHandler(EndHandler handler);  // nullptr restores the real exit

// The run-time error number for an errno value of the given step.
enum class FileStep : std::uint8_t {
  kOpen = 1,
  kCreate,
  kSeek,
  kRead,
  kWrite,
  kClose,
  kCount,
  kRemove,
  kRename,
  kResolve,  // a name that reaches two entries of the directory
};
int ErrorNumberFromErrno(int err, FileStep step);

// Every entry of the directory whose name equals `name` without regard to letter
// case, in byte order. Two or more mean the name is ambiguous: the steps refuse it.
std::vector<std::string> CaseTwins(std::string_view name);
// The name in the current directory that `name` reaches: the one entry that
// matches without regard to letter case, else the name as written. Empty when
// two or more entries match.
std::string ResolveName(std::string_view name);
// Fails with 5 (pending, step kResolve) when any of the names is ambiguous, so
// that a program can refuse before it touches a file; no disk step is counted.
void RefuseCaseTwins(std::initializer_list<std::string_view> names);

}  // namespace brind
