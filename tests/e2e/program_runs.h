// Running each of the three programs the same way for tables of cases: brindcfg's set and
// show, cfgedit toggling the phone format and saving, cfgconvert; in a directory, as a
// user, with an environment, and through a wrapper (prlimit, unshare) when given.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"

namespace brind::e2e {

enum class Program { kSet, kShow, kEditor, kConverter };

inline const char* NameOf(Program program) {
  switch (program) {
    case Program::kSet:
      return "brindcfg set";
    case Program::kShow:
      return "brindcfg show";
    case Program::kEditor:
      return "cfgedit";
    case Program::kConverter:
      break;
  }
  return "cfgconvert";
}

struct RunOptions {
  std::vector<std::string> wrapper{};  // a command and its arguments, before the program
  std::vector<std::string> env{};
  std::optional<uid_t> user{};
  std::vector<std::string> before{};  // arguments before brindcfg's command (-C DIR)
};

struct ProgramRun {
  int code = -1;
  std::string out;
  std::string err;
  bool reachedScreen = false;  // cfgedit showed its main screen
};

// Runs `program` in `directory`. cfgedit toggles the phone format and saves where it gets
// as far as its main screen; brindcfg sets the phone format to no.
inline ProgramRun RunProgram(Program program, const std::string& directory,
                             const RunOptions& run = {}) {
  SessionOptions options;
  options.directory = directory;
  options.env = run.env;
  options.runAsUid = run.user;
  options.stdoutToPty = false;
  options.stderrToPty = false;
  std::vector<std::string> command;
  switch (program) {
    case Program::kSet:
    case Program::kShow:
      command = {BrindcfgPath()};
      command.insert(command.end(), run.before.begin(), run.before.end());
      if (program == Program::kSet) {
        command.insert(command.end(), {"set", "format-phone=no"});
      } else {
        command.emplace_back("show");
      }
      break;
    case Program::kEditor:
    case Program::kConverter:
      command = {program == Program::kEditor ? CfgEditPath() : CfgConvertPath()};
      command.insert(command.end(), run.before.begin(), run.before.end());
      break;
  }
  std::vector<std::string> all = run.wrapper;
  all.insert(all.end(), command.begin(), command.end());
  options.program = all.front();
  options.args.assign(all.begin() + 1, all.end());
  PtySession s(options);
  ProgramRun result;
  if (program == Program::kEditor &&
      s.WaitFor([&] { return AtSelect(s) || s.WaitExitUnread(0ms).has_value(); }, kStartTimeout) &&
      AtSelect(s)) {
    result.reachedScreen = true;
    s.WaitQuiet();
    s.Send("C \r\r");
  }
  result.code = s.WaitExit(kStartTimeout).value_or(-1);
  result.out = s.Stdout();
  result.err = s.Stderr();
  return result;
}

// What a record looks like after a program that saved it: the editor's toggle and
// brindcfg's "no" both turn the sample's yes into no; the converter converts.
inline test::Bytes AfterSave(Program program, test::Bytes before) {
  if (program == Program::kConverter) return test::ConvertedSample();
  if (program == Program::kShow) return before;
  before[kFormatPhoneNumber] = 0;
  return before;
}

// The record a program starts from: a v1.01x file for the converter.
inline test::Bytes StartRecord(Program program) {
  return program == Program::kConverter ? test::LegacySample() : test::SampleRecord();
}

inline ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace brind::e2e
