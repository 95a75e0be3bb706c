// Runs a program in an 80x25 pseudo-terminal in the current directory and types into it,
// for scripts that drive the screen programs (scripts/crash-states):
//
//   brind_pty_run [--env NAME=VALUE]... [--wait TEXT | --keys KEYS]... -- PROGRAM [ARGUMENT]...
//
// Each --wait waits until TEXT is on the screen and the screen has settled; each --keys
// types KEYS (\r, \n, \e, \t, \\ and \xNN stand for those bytes). The steps run in order;
// once the program has ended, the rest are skipped. Then it waits for the program to end
// and ends with its exit code (128 + the signal's number when a signal ended it). A step
// or an end that does not come in time ends the program and this one with 124, the screen
// on standard error.
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

constexpr int kTimedOut = 124;
constexpr int kUsage = 2;
constexpr auto kStepTimeout = 30s;

struct Step {
  bool wait;  // false: type the text
  std::string text;
};

// KEYS with its escapes turned into the bytes they stand for; false for a bad escape.
bool Unescape(std::string_view keys, std::string& out) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\\') {
      out += keys[i];
      continue;
    }
    if (++i == keys.size()) return false;
    switch (keys[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        unsigned value = 0;
        const char* first = keys.data() + i + 1;
        const char* last = keys.data() + std::min(keys.size(), i + 3);
        const auto [end, error] = std::from_chars(first, last, value, 16);
        if (error != std::errc() || end != last) return false;
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

int Usage(std::string_view why) {
  std::cerr << "brind_pty_run: " << why << "\n"
            << "usage: brind_pty_run [--env NAME=VALUE]... [--wait TEXT | --keys KEYS]... -- "
               "PROGRAM [ARGUMENT]...\n";
  return kUsage;
}

int TimedOut(PtySession& session, std::string_view what) {
  std::cerr << "brind_pty_run: " << what << "; the screen:\n" << session.ScreenText() << "\n";
  session.Signal(SIGKILL);
  session.WaitExit(kStepTimeout);
  return kTimedOut;
}

int Run(int argc, char** argv) {
  SessionOptions options;
  options.directory = std::filesystem::current_path().string();
  std::vector<Step> steps;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 == argc) return Usage("missing value after " + std::string(arg));
    const std::string_view value = argv[++i];
    if (arg == "--env") {
      if (value.find('=') == std::string_view::npos) return Usage("--env needs NAME=VALUE");
      options.env.emplace_back(value);
    } else if (arg == "--wait") {
      steps.push_back({true, std::string(value)});
    } else if (arg == "--keys") {
      std::string keys;
      if (!Unescape(value, keys)) return Usage("bad escape in --keys " + std::string(value));
      steps.push_back({false, keys});
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  if (i == argc) return Usage("no program");
  options.program = argv[i];
  for (++i; i < argc; ++i) options.args.emplace_back(argv[i]);

  PtySession session(options);
  for (const Step& step : steps) {
    if (!step.wait) {
      session.Send(step.text);
      continue;
    }
    // WaitFor gives up early once the program has ended: the later steps have no one to type to.
    if (!session.WaitForScreen(step.text, kStepTimeout)) {
      if (session.WaitExit(0ms)) break;
      return TimedOut(session, "\"" + step.text + "\" did not appear");
    }
    session.WaitQuiet();
  }
  if (const std::optional<int> code = session.WaitExit(kStepTimeout)) return *code;
  return TimedOut(session, "the program did not end");
}

}  // namespace
}  // namespace brind::e2e

int main(int argc, char** argv) {
  return brind::e2e::Run(argc, argv);
}
