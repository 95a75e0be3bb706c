// set and import: the values checked against the record they go into, then saved as the
// editor saves them.
#include "brindcfg/change.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "brindcfg/config_file.h"
#include "brindcfg/settings.h"
#include "brindcfg/settings_text.h"
#include "files/lock.h"

namespace brind {
namespace {

// Reads a file (or standard input for "-") into `reader` piece by piece; false with the reason.
bool ReadInto(const std::string& name, ImportReader& reader, std::string& reason) {
  const int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    reason = std::string("cannot open: ") + strerror(errno);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("cannot read: ") + strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    reader.Add({buffer, static_cast<std::size_t>(n)});
  }
  if (fd != STDIN_FILENO) close(fd);
  return ok;
}

// A value for a setting, and where it was given.
struct GivenValue {
  std::string subject;  // "sysop-name", or "node7/BRIND.CFG: sysop-name" for set
  const Setting* setting;
  std::string value;
  int line = 0;  // of an import text
};

// Checks every value against the record it goes into, and stores those taken in
// `changed`: for each value its refusal, or nothing.
std::vector<std::string> CheckValues(const std::vector<GivenValue>& values, ValueSyntax syntax,
                                     const ConfigRecord& current, ConfigRecord& changed) {
  std::vector<std::string> refusals;
  for (const GivenValue& given : values) {
    ValueCheck check = CheckValue(*given.setting, given.value, syntax, current);
    if (check.error.empty()) StoreValue(changed, *given.setting, check.value);
    refusals.push_back(std::move(check.error));
  }
  return refusals;
}

bool AnyRefused(const std::vector<std::string>& refusals) {
  return std::any_of(refusals.begin(), refusals.end(),
                     [](const std::string& refusal) { return !refusal.empty(); });
}

// What a dry run prints: each value that changes, one a line, in the order given,
// `bbs-name: "NoName BBS" -> "The Pit"`; "no change" when none does.
std::string ChangeLines(const std::vector<GivenValue>& values, const ConfigRecord& current,
                        const ConfigRecord& changed, const std::string& missingFile) {
  std::string out;
  if (!missingFile.empty())
    out += missingFile + ": not found; it would be created with the default record\n";
  for (const GivenValue& given : values) {
    const std::string before = FormatValue(current, *given.setting, TextForm::kQuoted);
    const std::string after = FormatValue(changed, *given.setting, TextForm::kQuoted);
    if (before != after)
      out += std::string(given.setting->name) + ": " + before + " -> " + after + "\n";
  }
  return out.empty() ? "no change\n" : out;
}

// Reports the refusals of CheckValues.
using ReportRefusals = std::function<void(const std::vector<std::string>&, RunResult&)>;

// A missing file that another brindcfg created meanwhile is changed again, on it.
constexpr int kChangeAttempts = 3;

// Checks every value against the record it goes into and, when all are taken, saves
// the record with them (or, in a dry run, prints what would change). A record that no
// value changes is not written.
void ChangeConfig(const std::vector<GivenValue>& values, ValueSyntax syntax,
                  const ChangeOptions& options, const ReportRefusals& report, RunResult& result) {
  for (int attempt = 1;; ++attempt) {
    ConfigChange change(options.shownFile);
    if (std::string problem = change.Open(options.wait); !problem.empty()) {
      Say(result, problem);
      result.exitCode = change.Busy() ? kExitBusy : kExitProblem;
      return;
    }
    ConfigRecord changed = change.Current();
    const std::vector<std::string> refusals =
        CheckValues(values, syntax, change.Current(), changed);
    if (AnyRefused(refusals)) {
      report(refusals, result);
      result.exitCode = kExitProblem;
      return;
    }
    if (options.dryRun) {
      if (std::string problem = change.CreationProblem(); !problem.empty()) {
        Say(result, problem);
        result.exitCode = kExitProblem;
        return;
      }
      result.out = ChangeLines(values, change.Current(), changed,
                               change.Missing() ? options.shownFile : std::string());
      return;
    }
    std::string problem = change.Save(changed);
    if (problem.empty()) return;
    if (change.Appeared() && attempt < kChangeAttempts) {
      ReleaseLocks();  // of the attempt that failed
      continue;
    }
    Say(result, problem);
    result.exitCode = kExitProblem;
    return;
  }
}

// Lists the lines of an import that cannot be read or whose values are refused, in the
// order of the lines: the first kListedImportErrors, then how many more there are.
void ReportImport(const std::string& shownName, const ImportText& read,
                  const std::vector<GivenValue>& values, const std::vector<std::string>& refusals,
                  RunResult& result) {
  std::vector<ImportError> errors = read.errors;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!refusals[i].empty())
      errors.push_back({values[i].line, values[i].subject + ": " + refusals[i]});
  std::stable_sort(errors.begin(), errors.end(),
                   [](const ImportError& a, const ImportError& b) { return a.line < b.line; });
  // The reader keeps the first lines that cannot be read, and at most nine values are
  // given: the first lines of all are among them.
  std::size_t unlisted = read.unlistedErrors;
  if (errors.size() > kListedImportErrors) {
    unlisted += errors.size() - kListedImportErrors;
    errors.resize(kListedImportErrors);
  }
  for (const ImportError& error : errors)
    Say(result, shownName + ":" + std::to_string(error.line) + ": " + error.reason);
  if (unlisted > 0)
    Say(result, shownName + ": " + std::to_string(unlisted) + " more " +
                    (unlisted == 1 ? "line" : "lines") + " cannot be read");
  result.exitCode = kExitProblem;
}

}  // namespace

void RunSet(const Invocation& call, const ChangeOptions& options, RunResult& result) {
  // Under -C each refusal names the board it was refused for.
  const std::string board = call.directory ? options.shownFile + ": " : std::string();
  std::vector<GivenValue> values;
  for (const Assignment& given : call.assignments)
    values.push_back({board + std::string(given.setting->name), given.setting, given.value});
  ChangeConfig(
      values, ValueSyntax::kPlain, options,
      [&](const std::vector<std::string>& refusals, RunResult& out) {
        for (std::size_t i = 0; i < values.size(); ++i)
          if (!refusals[i].empty()) Say(out, values[i].subject + ": " + refusals[i]);
      },
      result);
}

void RunImport(const Invocation& call, const ChangeOptions& options, RunResult& result) {
  const std::string& name = call.operands[0];
  // A relative name is read in the directory of -C, and named so.
  const std::string shownName =
      name == "-" ? "standard input"
                  : InDirectory(name.starts_with('/') ? std::nullopt : call.directory, name);
  ImportReader reader;
  std::string reason;
  if (!ReadInto(name, reader, reason)) {
    Say(result, shownName + ": " + reason);
    result.exitCode = kExitProblem;
    return;
  }
  const ImportText read = reader.Finish();
  std::vector<GivenValue> values;
  for (const ImportLine& line : read.lines)
    values.push_back({std::string(line.setting->name), line.setting, line.value, line.line});
  const auto report = [&](const std::vector<std::string>& refusals, RunResult& out) {
    ReportImport(shownName, read, values, refusals, out);
  };
  if (read.errors.empty()) {
    ChangeConfig(values, ValueSyntax::kImport, options, report, result);
    return;
  }
  // Nothing is written: the values are checked against the record as it is, read
  // without waiting for a lock, so that every line is reported in this one run.
  const LoadedConfig loaded = LoadConfig(options.shownFile);
  const ConfigRecord current = loaded.problem.empty() ? loaded.record : DefaultConfigRecord();
  ConfigRecord changed = current;
  report(CheckValues(values, ValueSyntax::kImport, current, changed), result);
  if (!loaded.problem.empty() && !loaded.missing) Say(result, loaded.problem);
}

}  // namespace brind
