// Files of fixed-size records, the pending error number and the run-time stop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

  bool IsOpen() const { return fd >= 0; }
};

// Each step that fails sets the pending error number; one that succeeds leaves it.
// Steps run even while a number is pending.
void BindName(RecordFile& f, std::string_view name);
void OpenRecords(RecordFile& f, std::uint16_t recordSize);  // existing file, read and write
// Creates the file, or cuts an existing one to length 0. A new file enters the
// directory only once it holds its first record (or is closed), flushed to disk:
// a program stopped in between leaves no empty file behind.
void CreateRecords(RecordFile& f, std::uint16_t recordSize);
void SeekRecord(RecordFile& f, std::int32_t record);
void ReadRecord(RecordFile& f, std::span<std::uint8_t> buffer);  // one whole record
void WriteRecord(RecordFile& f, std::span<const std::uint8_t> buffer);
void CloseRecords(RecordFile& f);  // closed afterwards even when the system fails
std::int32_t CountRecords(RecordFile& f);
void RemoveFile(RecordFile& f);
// Renames the file; fails with 5 when newName already exists. f is then bound to newName.
void ChangeName(RecordFile& f, std::string_view newName);
// Renames the file over newName in one atomic step, so that at every instant the
// name holds either the old file or the new one; the directory is flushed after.
void ReplaceFile(RecordFile& f, std::string_view newName);

// Returns the pending error number and clears it.
int LastIoError();
// The pending error number, left pending (the console's output rule reads it).
int PendingIoError();
// Stops the program with the run-time error report when a number is pending.
void CheckIo();

[[noreturn]] void EndProgram(int code);
// Writes "Runtime error NNN at XXXX:XXXX." and CR LF to standard output, exit code n.
[[noreturn]] void StopWithError(int n);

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
};
int ErrorNumberFromErrno(int err, FileStep step);

// The name in the current directory that `name` reaches: an exact match first,
// else the one entry that matches without regard to letter case (the first in
// byte order when several do), else the name as written.
std::string ResolveName(std::string_view name);

}  // namespace brind
