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
#include <optional>
#include <string_view>

#include "brindcfg/config_file.h"
#include "brindcfg/locale_text.h"
#include "brindcfg/settings.h"
#include "brindcfg/settings_text.h"
#include "files/lock.h"
#include "runtime/arguments.h"
#include "termrules/color_depth.h"
#include "termrules/vga_palette.h"
#include "version/version.h"

namespace brind {
namespace {

constexpr std::string_view kHelpCommands =
    "Usage: brindcfg [-C DIR] COMMAND [ARGUMENTS]\n"
    "Reads and sets the settings in BRIND.CFG of the current directory.\n"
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
    "  -C DIR         work in DIR instead of the current directory\n"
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

// Checks the operands of the command; a usage error, or nothing.
std::optional<RunResult> CheckOperands(Invocation& call, std::string_view command) {
  const std::vector<std::string>& ops = call.operands;
  switch (call.command) {
    case Command::kShow:
      for (const std::string& op : ops) {
        if (op != "--json") return UsageError(Excerpt(op) + ": show takes only --json");
        call.json = true;
      }
      break;
    case Command::kGet:
      if (ops.size() != 1) return UsageError(std::string(command) + ": takes one setting name");
      call.setting = FindSetting(ops[0]);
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
        const Setting* setting = FindSetting(name);
        if (setting == nullptr)
          return UsageError(Excerpt(name) + ": no such setting; the settings are " +
                            SettingNames());
        for (const Setting* other : named)
          if (other == setting) return UsageError(name + ": given twice");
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

// Reads the command line into `call`; the whole answer where the command line gives
// it already (help, version, a usage error).
std::optional<RunResult> ReadArguments(const std::vector<std::string>& args, Invocation& call) {
  std::optional<std::string> command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V") {
      RunResult result;
      result.out = arg == "--help" || arg == "-h"
                       ? HelpText()
                       : std::string("brindcfg (Brindovar) ") + kVersion + "\n";
      return result;
    }
    std::string directory;
    const DirectoryOption directoryOption =
        command ? DirectoryOption::kNone : ReadDirectoryOption(args, i, directory);
    if (command) {
      call.operands.push_back(arg);
    } else if (arg == "--wait" || arg.starts_with("--wait=")) {
      std::string seconds;
      if (arg == "--wait") {
        if (i + 1 == args.size()) return UsageError("--wait: a number of seconds must follow");
        seconds = args[++i];
      } else {
        seconds = arg.substr(std::string_view("--wait=").size());
      }
      const std::optional<std::chrono::milliseconds> wait = ReadSeconds(seconds);
      if (!wait)
        return UsageError(Excerpt(seconds) +
                          ": --wait takes a number of seconds, 0 to 86400 (0.5 for half a second)");
      call.wait = *wait;
    } else if (directoryOption == DirectoryOption::kMissing) {
      return UsageError(kDirectoryMissing);
    } else if (directoryOption == DirectoryOption::kTaken) {
      call.directory = directory;
    } else if (arg.starts_with("-")) {
      return UsageError(Excerpt(arg) + ": no such option");
    } else {
      command = arg;
      const std::optional<Command> known = CommandNamed(arg);
      if (!known) return UsageError(Excerpt(arg) + ": no such command; " + std::string(kCommands));
      call.command = *known;
    }
  }
  if (!command) return UsageError("no command given; " + std::string(kCommands));
  return CheckOperands(call, *command);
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
  std::string subject;  // "sysop-name", or "FILE:3: sysop-name"
  const Setting* setting;
  std::string value;
};

// Checks every value against the record it goes into and, when all are taken,
// saves the record with them.
// A missing file that another brindcfg created meanwhile is changed again, on it.
constexpr int kChangeAttempts = 3;

void ChangeConfig(const std::vector<GivenValue>& values, ValueSyntax syntax,
                  std::chrono::milliseconds wait, RunResult& result) {
  for (int attempt = 1;; ++attempt) {
    ConfigChange change;
    if (std::string problem = change.Open(wait); !problem.empty()) {
      Say(result, problem);
      result.exitCode = change.Busy() ? kExitBusy : kExitProblem;
      return;
    }
    ConfigRecord changed = change.Current();
    for (const GivenValue& given : values) {
      const ValueCheck check = CheckValue(*given.setting, given.value, syntax, change.Current());
      if (!check.error.empty()) {
        Say(result, given.subject + ": " + check.error);
        result.exitCode = kExitProblem;
        continue;
      }
      StoreValue(changed, *given.setting, check.value);
    }
    if (result.exitCode != kExitOk) return;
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

void Import(const std::string& name, std::chrono::milliseconds wait, RunResult& result) {
  const std::string shownName = name == "-" ? "standard input" : Printable(name);
  ImportReader reader;
  std::string reason;
  if (!ReadInto(name, reader, reason)) {
    Say(result, shownName + ": " + reason);
    result.exitCode = kExitProblem;
    return;
  }
  const ImportText read = reader.Finish();
  for (const ImportError& error : read.errors) {
    Say(result, shownName + ":" + std::to_string(error.line) + ": " + error.reason);
    result.exitCode = kExitProblem;
  }
  if (read.unlistedErrors > 0)
    Say(result, shownName + ": " + std::to_string(read.unlistedErrors) + " more " +
                    (read.unlistedErrors == 1 ? "line" : "lines") + " cannot be read");
  if (result.exitCode != kExitOk) return;
  std::vector<GivenValue> values;
  for (const ImportLine& line : read.lines)
    values.push_back(
        {shownName + ":" + std::to_string(line.line) + ": " + std::string(line.setting->name),
         line.setting, line.value});
  ChangeConfig(values, ValueSyntax::kImport, wait, result);
}

}  // namespace

RunResult RunBrindcfg(const std::vector<std::string>& args) {
  Invocation call;
  if (std::optional<RunResult> early = ReadArguments(args, call)) return *early;
  RunResult result;
  if (const int error = call.directory ? ChangeToDirectory(*call.directory) : 0; error != 0) {
    Say(result, DirectoryFailureWords(Printable(*call.directory), error));
    result.exitCode = kExitProblem;
    return result;
  }
  if (call.command == Command::kSet) {
    std::vector<GivenValue> values;
    for (const std::string& op : call.operands) {
      const std::size_t equals = op.find('=');
      const std::string name = op.substr(0, equals);
      values.push_back({name, FindSetting(name), op.substr(equals + 1)});
    }
    ChangeConfig(values, ValueSyntax::kPlain, call.wait, result);
    return result;
  }
  if (call.command == Command::kImport) {
    Import(call.operands[0], call.wait, result);
    return result;
  }
  const LoadedConfig loaded = LoadConfig();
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
