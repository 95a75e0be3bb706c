// The command line, and show, get, set, export and import.
#include "brindcfg/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "brindcfg/config_file.h"
#include "brindcfg/locale_text.h"
#include "brindcfg/settings.h"
#include "brindcfg/settings_text.h"
#include "files/lock.h"
#include "termrules/color_depth.h"
#include "termrules/vga_palette.h"
#include "version/version.h"

namespace brind {
namespace {

constexpr std::string_view kHelpCommands =
    "Usage: brindcfg [OPTIONS] COMMAND [ARGUMENTS]\n"
    "Reads and sets the settings in BRIND.CFG of the current directory.\n"
    "Options may also follow the command; every word after -- is an argument.\n"
    "\n"
    "Commands:\n"
    "  show [--json]      every setting, one a line (--json: as one JSON object)\n"
    "  get NAME           the value of one setting\n"
    "  set NAME=VALUE...  sets one or more settings, all or none\n"
    "  export             every setting as a line \"name = value\", which import reads\n"
    "  import FILE        sets every setting that FILE names, all or none;\n"
    "                     - reads standard input\n"
    "\n"
    "Settings and their values:\n";
constexpr std::string_view kHelpOptions =
    "A text holds characters of code page 437, given in the locale's character set.\n"
    "\n"
    "Options:\n"
    "  -C DIR         work in DIR instead of the current directory; a relative FILE\n"
    "                 of import is read there too\n"
    "  -n, --dry-run  set and import: check every value, show each change as\n"
    "                 name: OLD -> NEW (or \"no change\"), and write nothing\n"
    "  --wait=SECONDS how long set and import wait for a BRIND.CFG in use by another\n"
    "                 program (default 5; 0: not at all)\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "Exit status: 0 done, 1 a refused value or a problem with BRIND.CFG, 2 a usage\n"
    "error, 75 BRIND.CFG still in use after the wait. See brindcfg(1).\n";

// What values a setting takes, in the words of the help, from the settings table.
std::string ValuesOf(const Setting& setting) {
  switch (setting.kind) {
    case SettingKind::kText:
      return "a text of up to " + std::to_string(setting.capacity) + " characters";
    case SettingKind::kYesNo:
      return "yes or no (also true/false, on/off, 1/0)";
    case SettingKind::kColor:
      break;
  }
  return "-1 (empty) or 0 to " + std::to_string(setting.colorMaximum);
}

// The help: the settings that take the same values on one line, their names wrapped
// within the column before the values.
std::string HelpText() {
  constexpr std::size_t kNamesWidth = 31;
  std::string text(kHelpCommands);
  for (std::size_t i = 0; i < kSettings.size();) {
    const std::string values = ValuesOf(kSettings[i]);
    std::string line = "  ";
    std::size_t lineStart = 0;
    std::size_t next = i;
    for (; next < kSettings.size() && ValuesOf(kSettings[next]) == values; ++next) {
      const std::string_view name = kSettings[next].name;
      if (next > i) {
        if (line.size() - lineStart + 2 + name.size() >= kNamesWidth + 2) {
          line += ",\n  ";
          lineStart = line.size() - 2;
        } else {
          line += ", ";
        }
      }
      line += name;
    }
    line.resize(lineStart + kNamesWidth + 2, ' ');
    text += line + values + "\n";
    i = next;
  }
  return text + std::string(kHelpOptions);
}

constexpr std::string_view kCommands = "the commands are show, get, set, export and import";

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

enum class Command : std::uint8_t { kShow, kGet, kSet, kExport, kImport };

// How long set and import wait for a BRIND.CFG in use, unless --wait says otherwise.
constexpr std::chrono::milliseconds kDefaultWait = std::chrono::seconds(5);
constexpr double kLongestWaitSeconds = 86400;

struct Invocation {
  std::optional<std::string> directory;
  std::chrono::milliseconds wait = kDefaultWait;
  Command command = Command::kShow;
  bool json = false;
  bool dryRun = false;
  std::vector<std::string> operands;
  const Setting* setting = nullptr;  // get
};

// The line on standard error: "brindcfg: subject: reason".
void Say(RunResult& result, std::string_view message) {
  result.err += "brindcfg: " + std::string(message) + "\n";
}

RunResult UsageError(std::string_view message) {
  RunResult result;
  result.exitCode = kExitUsage;
  Say(result, message);
  result.err += "Try 'brindcfg --help' for more information.\n";
  return result;
}

std::optional<Command> CommandNamed(std::string_view name) {
  if (name == "show") return Command::kShow;
  if (name == "get") return Command::kGet;
  if (name == "set") return Command::kSet;
  if (name == "export") return Command::kExport;
  if (name == "import") return Command::kImport;
  return std::nullopt;
}

std::string SettingNames() {
  std::string names;
  for (const Setting& setting : kSettings) {
    if (!names.empty()) names += ", ";
    names += setting.name;
  }
  return names;
}

// A name of the board's directory, as messages show it: "BRIND.CFG" in the current
// directory, "/srv/bbs/node7/BRIND.CFG" with -C /srv/bbs/node7 (or /srv/bbs/node7/).
std::string InDirectory(const std::optional<std::string>& directory, std::string_view name) {
  std::string path;
  if (directory && !directory->empty()) {
    path = *directory;
    if (!path.ends_with('/')) path += '/';
  }
  path += name;
  return Printable(path);
}

// Checks the operands of the command; a usage error, or nothing.
std::optional<RunResult> CheckOperands(Invocation& call, std::string_view command) {
  const std::vector<std::string>& ops = call.operands;
  if (call.json && call.command != Command::kShow) return UsageError("--json: only show takes it");
  if (call.dryRun && call.command != Command::kSet && call.command != Command::kImport)
    return UsageError("--dry-run: only set and import take it");
  switch (call.command) {
    case Command::kShow:
      if (!ops.empty()) return UsageError(Excerpt(ops[0]) + ": show takes no arguments");
      break;
    case Command::kGet:
      if (ops.size() != 1) return UsageError(std::string(command) + ": takes one setting name");
      call.setting = SettingNamed(ops[0]);
      if (call.setting == nullptr)
        return UsageError(Excerpt(ops[0]) + ": no such setting; the settings are " +
                          SettingNames());
      break;
    case Command::kSet: {
      if (ops.empty()) return UsageError(std::string(command) + ": takes one or more NAME=VALUE");
      std::vector<const Setting*> named;
      for (const std::string& op : ops) {
        const std::size_t equals = op.find('=');
        if (equals == std::string::npos) return UsageError(Excerpt(op) + ": not NAME=VALUE");
        const std::string name = op.substr(0, equals);
        const Setting* setting = SettingNamed(name);
        if (setting == nullptr)
          return UsageError(Excerpt(name) + ": no such setting; the settings are " +
                            SettingNames());
        for (const Setting* other : named)
          if (other == setting) return UsageError(std::string(setting->name) + ": given twice");
        named.push_back(setting);
      }
      break;
    }
    case Command::kExport:
      if (!ops.empty()) return UsageError(Excerpt(ops[0]) + ": export takes no arguments");
      break;
    case Command::kImport:
      if (ops.size() != 1)
        return UsageError(std::string(command) + ": takes one file name (- for standard input)");
      break;
  }
  return std::nullopt;
}

// A number of seconds as --wait takes it: digits with an optional fraction, 0 to a day.
std::optional<std::chrono::milliseconds> ReadSeconds(const std::string& text) {
  if (text.empty() || text.size() > 12 ||
      text.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(text.begin(), text.end(), '.') > 1 || text == ".")
    return std::nullopt;
  const double seconds = std::strtod(text.c_str(), nullptr);
  if (seconds > kLongestWaitSeconds) return std::nullopt;
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

enum class Option : std::uint8_t { kHelp, kVersion, kJson, kDryRun, kWait, kDirectory };

struct LongOption {
  std::string_view name;
  Option option;
};
constexpr LongOption kLongOptions[] = {
    {"help", Option::kHelp},      {"version", Option::kVersion}, {"json", Option::kJson},
    {"dry-run", Option::kDryRun}, {"wait", Option::kWait},
};

// A long option by its name or by the start of one name alone ("--dry" for --dry-run).
const LongOption* LongOptionNamed(std::string_view name) {
  const LongOption* found = nullptr;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return &option;
    if (option.name.starts_with(name)) {
      if (found != nullptr) return nullptr;
      found = &option;
    }
  }
  return found;
}

// Reads the command line into `call`; the whole answer where the command line gives
// it already (help, version, a usage error). Options may stand anywhere before "--",
// before, between and after the command's arguments; every word after "--" is an
// argument.
std::optional<RunResult> ReadArguments(const std::vector<std::string>& args, Invocation& call) {
  std::vector<std::string> words;  // the command and its arguments
  bool onlyArguments = false;
  // Acts on one option; `value` is its argument where it takes one.
  const auto act = [&](Option option, const std::string& value) -> std::optional<RunResult> {
    switch (option) {
      case Option::kHelp:
      case Option::kVersion: {
        RunResult result;
        result.out = option == Option::kHelp
                         ? HelpText()
                         : std::string("brindcfg (Brindovar) ") + kVersion + "\n";
        return result;
      }
      case Option::kJson:
        call.json = true;
        break;
      case Option::kDryRun:
        call.dryRun = true;
        break;
      case Option::kWait: {
        const std::optional<std::chrono::milliseconds> wait = ReadSeconds(value);
        if (!wait)
          return UsageError(Excerpt(value) +
                            ": --wait takes a number of seconds, 0 to 86400 (0.5 for half a "
                            "second)");
        call.wait = *wait;
        break;
      }
      case Option::kDirectory:
        call.directory = value;
        break;
    }
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyArguments || arg == "-" || !arg.starts_with('-')) {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyArguments = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
      const LongOption* option = LongOptionNamed(name);
      if (option == nullptr) return UsageError(Excerpt(arg) + ": no such option");
      const std::string shown = "--" + std::string(option->name);
      std::string value;
      if (option->option == Option::kWait) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return UsageError(shown + ": a number of seconds must follow");
        }
      } else if (equals != std::string::npos) {
        return UsageError(shown + ": takes no value");
      }
      if (std::optional<RunResult> answer = act(option->option, value)) return answer;
      continue;
    }
    // One or more short options in one word: -n, -h, -V, and -C with its directory,
    // the rest of the word or the next one.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      std::optional<RunResult> answer;
      if (letter == 'h') {
        answer = act(Option::kHelp, {});
      } else if (letter == 'V') {
        answer = act(Option::kVersion, {});
      } else if (letter == 'n') {
        answer = act(Option::kDryRun, {});
      } else if (letter == 'C') {
        if (at + 1 < arg.size()) {
          answer = act(Option::kDirectory, arg.substr(at + 1));
        } else if (i + 1 < args.size()) {
          answer = act(Option::kDirectory, args[++i]);
        } else {
          return UsageError("-C: a directory must follow");
        }
        at = arg.size();
      } else {
        return UsageError(Excerpt(std::string{'-', letter}) + ": no such option");
      }
      if (answer) return answer;
    }
  }
  if (words.empty()) return UsageError("no command given; " + std::string(kCommands));
  const std::optional<Command> known = CommandNamed(words[0]);
  if (!known) return UsageError(Excerpt(words[0]) + ": no such command; " + std::string(kCommands));
  call.command = *known;
  call.operands.assign(words.begin() + 1, words.end());
  return CheckOperands(call, words[0]);
}

// Two cells in the colour on a colour terminal, in the colours cfgedit would send it
// (ChooseColorDepth): 24-bit colour, the 256-colour palette, else the sixteen colours.
std::string Swatch(int color) {
  const std::string_view term = Variable("TERM");
  if (term.empty() || term == "dumb") return {};
  const auto index = static_cast<std::size_t>(color);
  char sgr[32];
  switch (ChooseColorDepth(term, Variable("COLORTERM"), Variable(kColorsVariable))) {
    case ColorDepth::kRgb: {
      const Rgb& rgb = kVgaPalette[index];
      std::snprintf(sgr, sizeof sgr, "\x1b[48;2;%d;%d;%dm", rgb.red, rgb.green, rgb.blue);
      break;
    }
    case ColorDepth::k256:
      std::snprintf(sgr, sizeof sgr, "\x1b[48;5;%dm", kVga256[index]);
      break;
    case ColorDepth::kSixteen:
    case ColorDepth::kEight:
      // A background has no bold: the bright ones as SGR 100-107 on eight-colour terminals too.
      std::snprintf(sgr, sizeof sgr, "\x1b[%dm", (color < 8 ? 40 : 100) + AnsiColor(color));
      break;
  }
  return std::string(sgr) + "  \x1b[0m";
}

std::string ShowLines(const ConfigRecord& record, bool swatches) {
  std::string out;
  for (const Setting& setting : kSettings) {
    std::string line(setting.name);
    const std::string value = FormatValue(record, setting, TextForm::kShown);
    if (!value.empty()) {
      line.resize(18, ' ');
      line += value;
    }
    if (setting.kind == SettingKind::kColor) {
      const int color = ColorOf(record, setting);
      if (!ColorName(color).empty()) {
        line += " (";
        line += ColorName(color);
        line += ')';
      }
      if (const std::string swatch = swatches && color >= 0 && color <= 15 ? Swatch(color) : "";
          !swatch.empty()) {
        line += ' ';
        line += swatch;
      }
    }
    out += line + "\n";
  }
  return out;
}

std::string ShowJson(const ConfigRecord& record) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    out += "  \"" + std::string(kSettings[i].name) +
           "\": " + FormatValue(record, kSettings[i], TextForm::kJson);
    out += i + 1 < kSettings.size() ? ",\n" : "\n";
  }
  return out + "}\n";
}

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

// How a change of BRIND.CFG is made: where, how long a file in use is waited for,
// whether only its changes are shown.
struct ChangeOptions {
  std::string shownFile;  // BRIND.CFG as messages name it
  std::chrono::milliseconds wait;
  bool dryRun = false;
};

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

void Set(const Invocation& call, const ChangeOptions& options, RunResult& result) {
  // Under -C each refusal names the board it was refused for.
  const std::string board = call.directory ? options.shownFile + ": " : std::string();
  std::vector<GivenValue> values;
  for (const std::string& op : call.operands) {
    const std::size_t equals = op.find('=');
    const Setting* setting = SettingNamed(op.substr(0, equals));
    values.push_back({board + std::string(setting->name), setting, op.substr(equals + 1)});
  }
  ChangeConfig(
      values, ValueSyntax::kPlain, options,
      [&](const std::vector<std::string>& refusals, RunResult& out) {
        for (std::size_t i = 0; i < values.size(); ++i)
          if (!refusals[i].empty()) Say(out, values[i].subject + ": " + refusals[i]);
      },
      result);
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

void Import(const Invocation& call, const ChangeOptions& options, RunResult& result) {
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

}  // namespace

RunResult RunBrindcfg(const std::vector<std::string>& args) {
  Invocation call;
  if (std::optional<RunResult> early = ReadArguments(args, call)) return *early;
  RunResult result;
  if (call.directory && chdir(call.directory->c_str()) != 0) {
    Say(result, Printable(*call.directory) + ": cannot change to it: " + strerror(errno));
    result.exitCode = kExitProblem;
    return result;
  }
  const ChangeOptions options = {InDirectory(call.directory, kConfigFileName), call.wait,
                                 call.dryRun};
  if (call.command == Command::kSet) {
    Set(call, options, result);
    return result;
  }
  if (call.command == Command::kImport) {
    Import(call, options, result);
    return result;
  }
  const LoadedConfig loaded = LoadConfig(options.shownFile);
  if (!loaded.problem.empty()) {
    Say(result, loaded.problem);
    result.exitCode = kExitProblem;
    return result;
  }
  switch (call.command) {
    case Command::kShow:
      result.out = call.json ? ShowJson(loaded.record)
                             : ShowLines(loaded.record, isatty(STDOUT_FILENO) == 1);
      break;
    case Command::kGet:
      result.out = FormatValue(loaded.record, *call.setting, TextForm::kShown) + "\n";
      break;
    default:
      result.out = ExportText(loaded.record);
      break;
  }
  return result;
}

}  // namespace brind
