// BRIND.CFG through the record layer: the same resolution of names, the same lock
// and the same save as cfgedit.
#include "brindcfg/config_file.h"

#include <sys/stat.h>

#include "brindcfg/locale_text.h"
#include "files/entries.h"
#include "files/lock.h"
#include "files/system_calls.h"

namespace brind {
namespace {

const std::string kName = kConfigFileName;

std::string Problem(std::string_view shown, std::string_view reason) {
  return std::string(shown) + ": " + std::string(reason);
}

// Which words of the last failure a problem gives.
enum class Words : std::uint8_t {
  kVerbAndReason,  // "BRIND.CFG: cannot open: Permission denied"
  kReasonOnly,     // "BRIND.CFG: Permission denied", where the reason says it all
};

// The words of the last failed record step, "cannot open BRIND.CFG: Permission
// denied", as "BRIND.CFG: cannot open: Permission denied" (or without the verb).
std::string FailureProblem(std::string_view shown, Words words = Words::kVerbAndReason) {
  const Failure& failure = LastFailure();
  const std::string reason = Printable(failure.reason);
  if (words == Words::kReasonOnly) return Problem(shown, reason);
  std::string verb = failure.verb;
  if (!failure.qualifier.empty()) verb += " " + failure.qualifier;
  return Problem(shown, verb + ": " + reason);
}

// Takes the error of a step as a problem instead of a stop; empty when it went well.
std::string StepProblem(std::string_view shown, StepDone step) {
  return TakePendingError(step) == 0 ? std::string() : FailureProblem(shown);
}

// Two entries that differ only in letter case: which one is meant is unknown. A link
// that another user planted is not followed.
std::string TwinsProblem(std::string_view shown) {
  if (TakePendingError(RefuseCaseTwins({kConfigFileName})) != 0)
    return FailureProblem(shown, Words::kReasonOnly);
  if (TakePendingError(RefuseUntrustedLink(kConfigFileName)) != 0)
    return FailureProblem(shown, Words::kReasonOnly);
  return {};
}

// A record is read only from a file that holds one whole: a legacy file is for
// cfgconvert, any other shorter one is no settings file.
// The length is the one the open found.
std::string LengthProblem(std::string_view shown, const RecordFile& file) {
  const std::int64_t size = file.openedSize;
  if (size >= static_cast<std::int64_t>(kConfigRecordSize)) return {};
  if (size == static_cast<std::int64_t>(kLegacyRecordSize))
    return Problem(shown, kLegacyFileAdvice);
  if (size == 0) return Problem(shown, "the file is empty, not a record of 183 bytes");
  return Problem(shown, "the file is " + std::to_string(size) +
                            " bytes long, shorter than one record of 183 bytes");
}

std::string ReadBytes(std::string_view shown, RecordFile& file, ConfigBytes& bytes) {
  if (std::string problem = LengthProblem(shown, file); !problem.empty()) return problem;
  if (std::string problem = StepProblem(shown, SeekRecord(file, 0)); !problem.empty())
    return problem;
  return StepProblem(shown, ReadRecord(file, bytes));
}

// Opens BRIND.CFG for reading only: the name resolved without regard to letter case,
// only a regular file, no write permission needed.
std::string OpenForReading(std::string_view shown, RecordFile& file, bool& missing) {
  BindName(file, kName);
  const int error = TakePendingError(OpenRecords(file, kConfigRecordSize, Access::kReadOnly));
  if (error == 0) return {};
  if (error != 2) return FailureProblem(shown);
  struct stat st;
  if (System().LStat(ResolveName(kName).c_str(), &st) == 0)
    return Problem(shown, "a symbolic link to a missing file");
  missing = true;
  return Problem(shown, "not found");
}

}  // namespace

LoadedConfig LoadConfig(const std::string& shown) {
  LoadedConfig loaded;
  loaded.problem = TwinsProblem(shown);
  if (!loaded.problem.empty()) return loaded;
  RecordFile file;
  loaded.problem = OpenForReading(shown, file, loaded.missing);
  if (!loaded.problem.empty()) return loaded;
  ConfigBytes bytes{};
  loaded.problem = ReadBytes(shown, file, bytes);
  TakePendingError(CloseRecords(file));  // cleared: closing a file only read loses nothing
  if (loaded.problem.empty()) loaded.record = DecodeConfig(bytes);
  return loaded;
}

std::string ConfigChange::Open(std::chrono::milliseconds wait) {
  if (std::string problem = TwinsProblem(shown_); !problem.empty()) return problem;
  busy_ = false;
  missing_ = false;
  appeared_ = false;
  // A file replaced while this one waited for its lock (a conversion renames the new
  // record over the old) is opened again: the lock must be on the file the name leads to.
  for (int attempt = 1;; ++attempt) {
    BindName(file_, kName);
    const int error = TakePendingError(OpenRecords(file_, kConfigRecordSize));
    if (error == 2) {
      // None there (or a link to none): the default record, for a new file.
      missing_ = true;
      current_ = DefaultConfigRecord();
      return {};
    }
    if (error != 0) return FailureProblem(shown_);
    LockHolder holder;
    if (HoldLock(file_, &holder, wait) == LockResult::kBusy) {
      busy_ = true;
      return Problem(shown_,
                     "in use by " + Printable(DescribeHolder(holder)) + "; try again later");
    }
    if (NamesOpenedFile(file_) || attempt == kOpenAttempts) break;
    ReleaseLocks();
  }
  if (std::string problem = ReadBytes(shown_, file_, original_); !problem.empty()) return problem;
  current_ = DecodeConfig(original_);
  return {};
}

std::string ConfigChange::CreationProblem() const {
  struct stat st;
  if (!missing_ || System().LStat(ResolveName(kName).c_str(), &st) != 0) return {};
  return Problem(shown_,
                 "cannot create: it is a symbolic link to a missing file; nothing is created "
                 "through it");
}

std::string ConfigChange::Save(const ConfigRecord& changed) {
  const ConfigBytes bytes = Encode(changed);
  if (!missing_ && bytes == original_) return {};
  std::string problem = Write(bytes);
  if (!problem.empty() && missing_) {
    // Another program made the file since it was found missing: it is no new file now.
    Entry entry;
    appeared_ = Examine(ResolveName(kName), entry).err == 0 &&
                (entry.st.st_dev != file_.device || entry.st.st_ino != file_.inode);
  }
  return problem;
}

std::string ConfigChange::Write(const ConfigBytes& bytes) {
  if (missing_) {
    // Refused for a name that has appeared meanwhile and for a dangling link:
    // nothing is created through one.
    if (std::string problem = StepProblem(shown_, CreateRecords(file_, kConfigRecordSize));
        !problem.empty())
      return problem;
    // Locked before the record gives it its name: a program that opens it once it has
    // appeared waits until this one is done with it.
    HoldLock(file_, nullptr);
  } else {
    // A file another program put in BRIND.CFG's place since the open is not saved into.
    if (std::string problem = StepProblem(shown_, RefuseReplaced(file_)); !problem.empty())
      return problem;
  }
  if (std::string problem = StepProblem(shown_, SeekRecord(file_, 0)); !problem.empty())
    return problem;
  if (std::string problem = StepProblem(shown_, WriteRecord(file_, bytes)); !problem.empty())
    return problem;
  return StepProblem(shown_, CloseRecords(file_));
}

}  // namespace brind
