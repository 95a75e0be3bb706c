// Bytes and time of one terminal update for the editor's real screens, against a full repaint.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"
#include "editor/editor.h"
#include "fieldkit/clock.h"
#include "files/record_file.h"
#include "runtime/program_end.h"
#include "runtime/testing.h"
#include "terminal/terminal_renderer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/program_stop.h"

namespace brind {
namespace {

// The screens of one editing run, as cfgedit draws them.
struct Screens {
  ScreenState first;    // the first main screen
  ScreenState second;   // the main screen after a key without a command
  ScreenState changed;  // the main screen after the BBS name was edited
  ScreenState saving;   // the exit screen as it stands while the record is written
  ScreenState exit;     // the exit screen
};

bool AtSelect(const ScreenState& s) {
  const char* select = "Select : ";
  for (int i = 0; select[i] != 0; ++i) {
    if (s.At(i + 1, 10).ch != static_cast<std::uint8_t>(select[i])) return false;
  }
  return true;
}

Screens MakeScreens() {
  char dir[] = "/tmp/render_bench.XXXXXX";
  if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  MemoryBackend backend;
  backend.AddKeys("77bX\r\r");  // two passes that do nothing, B with one letter more, Enter
  test::FakeClock clock;        // the exit pause takes no time
  SetClock(&clock);
  SetEndHandler(test::ThrowProgramEnded);
  ClearBreak();
  StartConsole(backend);
  try {
    RunEditor();
  } catch (const test::ProgramEnded&) {
  }
  SetEndHandler(nullptr);
  SetClock(nullptr);

  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);

  const std::vector<ScreenState>& shown = backend.presented();
  Screens screens;
  screens.first = shown.at(0);
  screens.second = shown.at(1);
  for (const ScreenState& s : shown) {
    if (AtSelect(s)) screens.changed = s;  // the last main screen: after the edit
  }
  screens.exit = shown.back();
  screens.saving = screens.exit;
  for (const ScreenState& s : shown) {
    if (s.RowText(2).find("Saving") != std::string::npos && s.At(1, 3).ch == ' ') {
      screens.saving = s;
      break;
    }
  }
  return screens;
}

const Screens& TheScreens() {
  static const Screens screens = MakeScreens();
  return screens;
}

enum Step { kFirst, kAfterFirstKey, kUnchanged, kOneValue, kExit, kSaving, kSaved };

struct Transition {
  const ScreenState* from;  // what the terminal shows before; nullptr for a fresh terminal
  const ScreenState* to;
};

Transition TransitionOf(Step step) {
  const Screens& s = TheScreens();
  switch (step) {
    case kFirst:
      return {nullptr, &s.first};
    case kAfterFirstKey:
      return {&s.first, &s.second};
    case kUnchanged:
      return {&s.second, &s.second};
    case kOneValue:
      return {&s.second, &s.changed};
    case kExit:
      return {&s.changed, &s.exit};
    case kSaving:
      return {&s.changed, &s.saving};
    case kSaved:
      return {&s.saving, &s.exit};
  }
  return {nullptr, &s.first};
}

// The exit screen goes out in two updates, before and after the record is written
// ("exit_before_write", "exit_after_write"); "exit_screen" is the same in one.
const char* const kStepNames[] = {"first_screen",      "after_first_key", "unchanged_redraw",
                                  "one_value_changed", "exit_screen",     "exit_before_write",
                                  "exit_after_write"};

// The forms a terminal may get: the three character sets in sixteen colours, and UTF-8 in
// each colour depth, on a terminal that erases in the current background and has the editing
// sequences (xterm); and one that erases in its own colours (tmux), where blanks are spaces.
struct Form {
  OutputEncoding encoding;
  ColorDepth depth;
  TerminalEditing editing;
  const char* name;
};
constexpr TerminalEditing kXterm{
    .eraseInBackground = true, .eraseCharacters = true, .insertDelete = true};
constexpr TerminalEditing kTmux{.insertDelete = true};
constexpr Form kForms[] = {
    {OutputEncoding::kUtf8, ColorDepth::kSixteen, kXterm, "utf8 16"},
    {OutputEncoding::kCp437, ColorDepth::kSixteen, kXterm, "cp437 16"},
    {OutputEncoding::kLatin1, ColorDepth::kSixteen, kXterm, "latin1 16"},
    {OutputEncoding::kUtf8, ColorDepth::kEight, kXterm, "utf8 8"},
    {OutputEncoding::kUtf8, ColorDepth::k256, kXterm, "utf8 256"},
    {OutputEncoding::kUtf8, ColorDepth::kRgb, kXterm, "utf8 24bit"},
    {OutputEncoding::kUtf8, ColorDepth::k256, kTmux, "utf8 256 tmux"},
};

// One update as Present makes it. The renderer that shows `from` is copied for every
// pass (a few kilobytes), so that each pass starts from the same terminal.
void BM_Update(benchmark::State& state) {
  const auto step = static_cast<Step>(state.range(0));
  const Form& form = kForms[state.range(1)];
  const bool fullRepaint = state.range(2) != 0;
  const Transition t = TransitionOf(step);

  TerminalRenderer prepared(form.encoding, form.depth, CursorBlink::kBlinking, form.editing);
  std::string out;
  out.reserve(64 * 1024);
  if (t.from != nullptr) prepared.Render(*t.from, {80, 25}, out);

  std::size_t bytes = 0;
  for (auto _ : state) {
    TerminalRenderer renderer = prepared;
    if (fullRepaint) renderer.Invalidate();
    out.clear();
    renderer.Render(*t.to, {80, 25}, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(std::string(kStepNames[step]) + " " + form.name +
                 (fullRepaint ? " full_repaint" : " diff"));
}

void Steps(benchmark::internal::Benchmark* b) {
  b->ArgNames({"step", "form", "full"});
  for (int step = kFirst; step <= kSaved; ++step) {
    for (int form = 0; form < static_cast<int>(std::size(kForms)); ++form) {
      for (int full : {0, 1}) b->Args({step, form, full});
    }
  }
}
BENCHMARK(BM_Update)->Apply(Steps);

// The hand-back at the end: colours, character set, cursor shape, autowrap, cursor.
void BM_HandBack(benchmark::State& state) {
  const Form& form = kForms[state.range(0)];
  TerminalRenderer prepared(form.encoding, form.depth, CursorBlink::kBlinking, form.editing);
  std::string out;
  prepared.Render(TheScreens().exit, {80, 25}, out);
  for (auto _ : state) {
    TerminalRenderer renderer = prepared;
    out.clear();
    renderer.HandBack(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.SetLabel(form.name);
}
BENCHMARK(BM_HandBack)->DenseRange(0, static_cast<int>(std::size(kForms)) - 1);

}  // namespace
}  // namespace brind

BENCHMARK_MAIN();
