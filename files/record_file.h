// Files of fixed-size records and their steps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/names.h"
#include "files/step_result.h"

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
  std::uint64_t device = 0;        // the file opened or created: only it is saved into or renamed
  std::uint64_t inode = 0;
  std::string location;         // its entry, where the name's links lead (else the name)
  bool linked = false;          // the name is a symbolic link, followed to `location`
  std::int64_t openedSize = 0;  // its length in bytes when it was opened
  // The directory that holds the file's entry, held open (O_PATH) from the open or
  // creation on, and the entry's name in it: a new name, a rename and a reopen act
  // there, whatever the path to it leads to meanwhile.
  int dirFd = -1;
  std::string entry;
  // Where the bound name is resolved from (BindBeside): a directory held open, and
  // the name in it; -1: the current directory and `name`.
  int startFd = -1;
  std::string startName;
  // An existing file opened for reading and writing: its save replaces it by a complete
  // new file and a rename where that keeps all the old file had.
  bool existing = false;
  bool saveDecided = false;     // the way of its save is chosen (at its first write)
  int replacementFd = -1;       // the complete new file of a save by replacement; -1: none
  std::string replacementName;  // its temporary name beside the entry
  struct Written {
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Written> writes;  // what was written since the open, read back at the close

  RecordFile() = default;
  // A file still open when it goes away is closed as the system closes it at the
  // end of the process: no flush and no name for a new file, which are steps of
  // CloseRecords with errors of their own. One owner per descriptor: moved, not copied.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;

  bool IsOpen() const { return fd >= 0; }
};

// Each step that fails sets the pending error number; one that succeeds leaves it.
// Steps run even while a number is pending.
void BindName(RecordFile& f, std::string_view name);
// Binds f to `name` in the directory of the file that `opened` has open, where its
// name's links lead: that very directory, held open.
void BindBeside(RecordFile& f, const RecordFile& opened, std::string_view name);
// How an existing file is opened: for reading and writing (the programs that save), or
// for reading only (a reader, which needs no write permission).
enum class Access : std::uint8_t { kReadWrite, kReadOnly };
// Opens an existing regular file (a link to one is followed); nothing else is a record file.
StepDone OpenRecords(RecordFile& f, std::uint16_t recordSize, Access access = Access::kReadWrite);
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
StepDone CreateRecords(RecordFile& f, std::uint16_t recordSize,
                       ExistingEntry existing = ExistingEntry::kRefuse);
StepDone SeekRecord(RecordFile& f, std::int32_t record);
StepDone ReadRecord(RecordFile& f, std::span<std::uint8_t> buffer);  // one whole record
// A write into an existing file opened for reading and writing is the save of it: the
// first one chooses how. Where a new file can keep all the old one had (owner, group,
// mode, ACL and extended attributes; one name; a directory this program may write; no
// more than 64 KiB to copy; within the file-size limit; not a file system in user space) the save
// goes to a complete copy that replaces the old file at the close, so that a reader without a lock
// never sees half a record; elsewhere it writes in place. A file-size limit too small for the
// record fails the write (101) before a byte is written; a write in place that fails halfway puts
// the old bytes back.
StepDone WriteRecord(RecordFile& f, std::span<const std::uint8_t> buffer);
// Closed afterwards even when the system fails. A save by replacement renames the new
// file over the old one once it is on the disk and read back, after checking that the
// name still leads to the old file; the directory is flushed after it. A written file is flushed,
// then read back through a new descriptor and compared (some drivers drop a write, or keep it only
// in the descriptor it came through): a difference is written again through a new descriptor, and
// where that does not hold either the read-back step fails with a device write fault (160). The
// read-back counts as a step of its own.
StepDone CloseRecords(RecordFile& f);
StepResult<std::int32_t> CountRecords(RecordFile& f);
// Gives the new file `to` the owner (where this process may), group, mode, ACL and every
// extended attribute of the open file `from`, so that a replaced file keeps who may
// read and write it. Not a step of its own: what the system refuses is left as it was.
void KeepOwnership(const RecordFile& to, const RecordFile& from);
// The same for two descriptors; whether the new file holds all the old one had.
bool KeepAttributes(int to, int from);
// Opens a new descriptor of the file f has open, in place of the one it has: after the
// lock is taken, what is read comes through a descriptor opened after it (a driver in
// user space may hand a descriptor opened before the wait what it held then). Fails
// as an open does.
StepDone RenewDescriptor(RecordFile& f);
// The file-size signal ignored: a write beyond the limit fails with EFBIG, reported as
// the write's failure, instead of ending the program without a word.
void IgnoreFileSizeSignal();
// Renames the file over newName (a name in f's own directory) in one atomic step, so
// that at every instant the name holds either the old file or the new one; the
// directory is flushed after. Fails with 5 when f's entry is no longer the file f
// created. Where only the letter case changes on a file system that folds it, the
// entry goes through a temporary name of this program's own.
StepDone ReplaceFile(RecordFile& f, std::string_view newName);
// Before a save into f, or a rename over it: fails with 5 (step kSameFile) when f's
// name no longer leads to the file f opened, as after another program replaced it by
// a rename. A file saved there would be one nobody reads.
StepDone RefuseReplaced(const RecordFile& f);
// Whether f's name still leads to the file f opened, as RefuseReplaced checks it, but as
// no step: for a program that locked a file and will open the name again where not.
bool NamesOpenedFile(const RecordFile& f);

}  // namespace brind
