// The command line read into an Invocation, and the help built from the settings table.
#include "brindcfg/arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "brindcfg/locale_text.h"
#include "brindcfg/settings.h"
#include "runtime/arguments.h"
#include "version/version.h"

namespace brind {
namespace {

// The two help strings stand around the generated table: this one ends with the heading that
// HelpText continues line by line, so its last newline has to stay.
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
  // The returned words are also the key by which HelpText groups settings, so two settings share a
  // help line only if their kind and their limit agree. Colours leave the switch and get their
  // range below it.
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
  // The width of the names' field without its indent of two spaces: the values start after 2 + 31
  // = 33 characters.
  constexpr std::size_t kNamesWidth = 31;
  std::string text(kHelpCommands);
  for (std::size_t i = 0; i < kSettings.size();) {
    // Only neighbours in the table are joined. A setting with the same values further down starts
    // a group of its own, so the order of kSettings shapes the help.
    const std::string values = ValuesOf(kSettings[i]);
    std::string line = "  ";
    std::size_t lineStart = 0;
    std::size_t next = i;
    // The first pass compares setting i with its own words and so succeeds, which leaves next at i
    // + 1 or more and keeps the outer loop moving.
    for (; next < kSettings.size() && ValuesOf(kSettings[next]) == values; ++next) {
      const std::string_view name = kSettings[next].name;
      if (next > i) {
        // Counts the current row with its indent, the separator and the name, and wraps from 33
        // on. A row of 20 characters takes a name of 10 (32 in all), while one of 11 goes to the
        // next row. That leaves a space before the values.
        if (line.size() - lineStart + 2 + name.size() >= kNamesWidth + 2) {
          line += ",\n  ";
          // Points at the indent of the new row, just after the newline, so that the widths count
          // this row alone.
          lineStart = line.size() - 2;
        } else {
          line += ", ";
        }
      }
      line += name;
    }
    // Pads the last row up to the values' column. resize also cuts, so a name must not be longer
    // than 31 characters.
    line.resize(lineStart + kNamesWidth + 2, ' ');
    text += line + values + "\n";
    i = next;
  }
  return text + std::string(kHelpOptions);
}

constexpr std::string_view kCommands = "the commands are show, get, set, export and import";

// The longest wait --wait takes, a day.
constexpr double kLongestWaitSeconds = 86400;

// Builds the answer to a refused command line. Callers return it at once, so the first error found
// is the one reported.
RunResult UsageError(std::string_view message) {
  RunResult result;
  result.exitCode = kExitUsage;
  Say(result, message);
  result.err += "Try 'brindcfg --help' for more information.\n";
  return result;
}

// Commands must be spelled in full; the shortening that LongOptionNamed allows is for long options
// only.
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
  // These options are checked here and not when they are read, because they may stand before the
  // command, which is not known until all words are collected.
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
      for (const std::string& op : ops) {
        // The first equals sign divides the operand, so a value may hold more of them: "a=b=c" is
        // the name "a" with the value "b=c". "a=" gives an empty value. Whether the setting
        // accepts the value is not checked here.
        const std::size_t equals = op.find('=');
        if (equals == std::string::npos) return UsageError(Excerpt(op) + ": not NAME=VALUE");
        const std::string name = op.substr(0, equals);
        const Setting* setting = SettingNamed(name);
        if (setting == nullptr)
          return UsageError(Excerpt(name) + ": no such setting; the settings are " +
                            SettingNames());
        // A setting named twice is refused, so the order of the operands never decides which value
        // counts.
        for (const Assignment& other : call.assignments)
          if (other.setting == setting)
            return UsageError(std::string(setting->name) + ": given twice");
        // Assignments gather while later operands are still unchecked, so after an error the
        // Invocation may be partly filled.
        call.assignments.push_back({setting, op.substr(equals + 1)});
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
  // Letting through only digits and one point keeps signs, exponents and words such as "inf" from
  // strtod, which would accept them. A lone point has no digit and is refused.
  if (text.empty() || text.size() > 12 ||
      text.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(text.begin(), text.end(), '.') > 1 || text == ".")
    return std::nullopt;
  const double seconds = std::strtod(text.c_str(), nullptr);
  // Checked before the conversion; exactly 86400 still passes and becomes 86400000 milliseconds.
  if (seconds > kLongestWaitSeconds) return std::nullopt;
  // Rounds to the nearest millisecond, so 0.0004 seconds become 0, which means no wait.
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

enum class Option : std::uint8_t { kHelp, kVersion, kJson, kDryRun, kWait, kDirectory };

struct LongOption {
  std::string_view name;
  Option option;
};
// No two names begin with the same letter, so one letter is enough ("--d"). A new name with a
// shared beginning makes such short forms ambiguous. kDirectory has no long name and is reached
// through -C.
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
      // A second match makes the beginning ambiguous, which callers see as an unknown option. An
      // empty name, as in "--=x", fits every entry and ends here too.
      if (found != nullptr) return nullptr;
      found = &option;
    }
  }
  return found;
}

}  // namespace

// Options may stand anywhere before "--", before, between and after the command's
// arguments; every word after "--" is an argument.
std::optional<RunResult> ReadArguments(const std::vector<std::string>& args, Invocation& call) {
  std::vector<std::string> words;  // the command and its arguments
  // Set by the first "--" and never cleared, so a second "--" is an ordinary argument.
  bool onlyArguments = false;
  // Acts on one option; `value` is its argument where it takes one.
  const auto act = [&](Option option, const std::string& value) -> std::optional<RunResult> {
    // A result ends the reading at once, and nothing lets it go on. Help therefore wins over
    // mistakes later in the line, but not over earlier ones.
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
        // When the option is repeated, the last value holds; the same goes for the directory.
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
    // A lone "-" is import's name for standard input, so it has to be caught before the tests for
    // options. An empty word counts as an argument too.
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
      // For "--wait=5" the equals sign is at 6, so 4 characters are taken after the dashes:
      // "wait". Without one, npos takes the rest of the word.
      const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
      const LongOption* option = LongOptionNamed(name);
      if (option == nullptr) return UsageError(Excerpt(arg) + ": no such option");
      const std::string shown = "--" + std::string(option->name);
      std::string value;
      if (option->option == Option::kWait) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          // Takes the next word whatever it looks like, even "--", and moves i so that it is not
          // read again; ReadSeconds then judges it.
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
        // In "-nC dir" the n acts first and C takes the next word; in "-Cdir" the rest of the word
        // is the directory.
        if (at + 1 < arg.size()) {
          answer = act(Option::kDirectory, arg.substr(at + 1));
        } else if (i + 1 < args.size()) {
          answer = act(Option::kDirectory, args[++i]);
        } else {
          return UsageError(kDirectoryMissing);
        }
        // Ends the loop over the letters, since what followed C was a name and not more options.
        at = arg.size();
      } else {
        return UsageError(Excerpt(std::string{'-', letter}) + ": no such option");
      }
      if (answer) return answer;
    }
  }
  // Also reached when only options, or a bare "--", were given.
  if (words.empty()) return UsageError("no command given; " + std::string(kCommands));
  const std::optional<Command> known = CommandNamed(words[0]);
  if (!known) return UsageError(Excerpt(words[0]) + ": no such command; " + std::string(kCommands));
  call.command = *known;
  call.operands.assign(words.begin() + 1, words.end());
  // Comes last because it needs the command, its operands and all the options together.
  return CheckOperands(call, words[0]);
}

}  // namespace brind
