// BRIND.CFG of the current directory, read for show, get and export, and
// changed for set and import as the editor saves it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "config/record.h"
#include "files/record_file.h"

namespace brind {

// Problems are messages for standard error, without the program's name, naming the file
// as `shown` gives it ("BRIND.CFG", or "/srv/bbs/node7/BRIND.CFG" for a board elsewhere):
// "BRIND.CFG: not found". Empty: no problem.

// Reads the record without a lock and without write access: the file on the disk
// is always one whole record, also while cfgedit has it open.
struct LoadedConfig {
  ConfigRecord record;
  std::string problem;
  bool missing = false;  // the problem is that there is none
};
LoadedConfig LoadConfig(const std::string& shown);

// One change of BRIND.CFG: opened for reading and writing and locked against
// cfgedit, cfgconvert and another brindcfg (a busy file is waited for up to `wait`,
// then reported); or, when there is none, the default record, for a file to be
// created.
class ConfigChange {
 public:
  explicit ConfigChange(std::string shown) : shown_(std::move(shown)) {}
  std::string Open(std::chrono::milliseconds wait);
  // After a problem of Open: the file is in use by another program.
  bool Busy() const { return busy_; }
  // After a problem of Save: the missing file was created by another program meanwhile,
  // so that the change can be made again, on it.
  bool Appeared() const { return appeared_; }
  const ConfigRecord& Current() const { return current_; }
  // After Open: there is no file yet; a save creates it.
  bool Missing() const { return missing_; }
  // After Open of a missing file: why a save would not create it, where that is known
  // before the save (a symbolic link to a missing file); else empty.
  std::string CreationProblem() const;
  // Writes `changed` over record 0 in place and flushes it to the disk; the bytes
  // after the record stay as they are. A missing file is created holding it,
  // complete or not at all. A record equal to the one read is not written.
  std::string Save(const ConfigRecord& changed);

 private:
  static constexpr int kOpenAttempts = 3;

  std::string Write(const ConfigBytes& bytes);

  std::string shown_;
  RecordFile file_;
  bool missing_ = false;
  bool busy_ = false;
  bool appeared_ = false;
  ConfigBytes original_{};
  ConfigRecord current_;
};

}  // namespace brind
