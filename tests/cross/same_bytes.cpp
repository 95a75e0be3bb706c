// The programs of another machine (a cross build, run under an emulator) against this
// machine's: for the same input each of them saves the same bytes and says the same things.
// brindcfg and cfgconvert run without a terminal, cfgedit in a pseudo-terminal whose screen
// is compared too. The inputs hold what a byte order or the sign of a plain char would change:
// colour words of -1 and beyond a byte, code page 437 letters, controls and bytes 0x80-0xFF in
// the strings, typed characters in UTF-8, code page 437 and Latin-1. And what a 32-bit
// off_t or time_t would break: a BRIND.CFG beyond 2 GiB, a clock beyond 2^31 seconds.
//
// Run by scripts/cross-test, which names the other machine's programs in the environment:
//   BRIND_TARGET_RUNNER   the emulator and its arguments ("/usr/bin/qemu-s390x -L
//   /usr/s390x-linux-gnu") BRIND_TARGET_BUILD    the cross build (editor/cfgedit,
//   converter/cfgconvert, brindcfg/brindcfg) BRIND_TARGET_LOCPATH  locales compiled for the other
//   machine: C.utf8, en_US.ISO-8859-1 BRIND_TARGET_GCONV_PATH  the other machine's character set
//   converters (ISO-8859-1) BRIND_HOST_LOCPATH    the same locales compiled for this machine
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"

namespace brind::e2e {
namespace {

using test::Bytes;
using test::kBbsName;
using test::kColorBar;
using test::kColorHighlight;
using test::kColorPrompt;
using test::kColorText;
using test::kFormatPhoneNumber;
using test::kProtocolCommand;
using test::kProtocolName;
using test::kSysOpName;
using test::PutString;
using test::PutWord;

constexpr const char* kUtf8 = "LANG=C.UTF-8";
constexpr const char* kLatin1 = "LANG=en_US.ISO-8859-1";

// One machine's programs: how each is started, and its locales.
struct Machine {
  std::string name;
  std::vector<std::string> runner;  // the emulator and its arguments; empty on this machine
  std::string cfgedit;
  std::string cfgconvert;
  std::string brindcfg;
  std::vector<std::string> env;  // LOCPATH and what else the machine's C library needs

  // The program to start and its arguments, through the emulator where there is one.
  std::pair<std::string, std::vector<std::string>> Command(
      const std::string& program, const std::vector<std::string>& args) const {
    if (runner.empty()) return {program, args};
    std::vector<std::string> all(runner.begin() + 1, runner.end());
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return {runner.front(), all};
  }
  std::vector<std::string> Env(std::vector<std::string> more) const {
    more.insert(more.end(), env.begin(), env.end());
    return more;
  }
};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

Machine Host() {
  return {"this machine", {},
          CfgEditPath(),  CfgConvertPath(),
          BRINDCFG_PATH,  {"LOCPATH=" + Variable("BRIND_HOST_LOCPATH")}};
}

Machine Target() {
  Machine m;
  m.name = "the other machine";
  std::istringstream words(Variable("BRIND_TARGET_RUNNER"));
  for (std::string word; words >> word;) m.runner.push_back(word);
  const std::string build = Variable("BRIND_TARGET_BUILD");
  m.cfgedit = build + "/editor/cfgedit";
  m.cfgconvert = build + "/converter/cfgconvert";
  m.brindcfg = build + "/brindcfg/brindcfg";
  m.env = {"LOCPATH=" + Variable("BRIND_TARGET_LOCPATH"),
           "GCONV_PATH=" + Variable("BRIND_TARGET_GCONV_PATH")};
  return m;
}

// What a run leaves behind: the exit code, the output, the directory and the screen.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> entries;
  Bytes file;          // BRIND.CFG; empty when there is none
  std::string screen;  // cfgedit: every row's text, foreground and background
};

std::string Hex(const Bytes& bytes) {
  std::string text;
  char piece[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(piece, sizeof piece, "%02x", bytes[i]);
    text += piece;
    text += i % 16 == 15 ? '\n' : ' ';
  }
  return text;
}

std::string Screen(const PtySession& s) {
  std::string text;
  for (int row = 1; row <= 25; ++row)
    text += s.RowText(row) + "|" + s.ForegroundRow(row) + "|" + s.BackgroundRow(row) + "\n";
  return text;
}

void ExpectSame(const Outcome& host, const Outcome& target) {
  EXPECT_EQ(target.exitCode, host.exitCode);
  EXPECT_EQ(target.out, host.out);
  EXPECT_EQ(target.err, host.err);
  EXPECT_EQ(target.entries, host.entries);
  EXPECT_EQ(Hex(target.file), Hex(host.file)) << "BRIND.CFG differs (other machine, then this)";
  EXPECT_EQ(target.screen, host.screen);
}

// A program without a terminal, as a script runs it, in a fresh directory holding `files`.
struct PlainCase {
  std::string name;
  std::string Machine::*program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<std::pair<std::string, Bytes>> files;
  int exitCode;
  Bytes saved;  // BRIND.CFG afterwards
};

Outcome RunPlain(const Machine& m, const PlainCase& c) {
  TempDir dir;
  for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
  const auto [program, args] = m.Command(m.*c.program, c.args);
  const PlainRun run = RunWithoutTerminal(program, dir.path(), m.Env(c.env), args);
  return {
      run.exitCode, run.out, run.err, dir.Entries(), dir.Read("BRIND.CFG").value_or(Bytes{}), ""};
}

Bytes AsBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Strings full of what a sign or a byte order could change: code page 437 letters, box
// lines, controls, 0x7F-0xFF, a length byte beyond the capacity; colours of -1, one beyond
// a byte, the edges of a 16-bit word.
Bytes OddRecord() {
  Bytes b = test::SampleRecord();
  PutString(b, kSysOpName, "J\x81rgen \xa5o\xa4o \x9c\xab \xb0\xb1\xb2\xdb");
  PutString(b, kBbsName, "Caf\x82 \x01\x1b\x7f\x80\x9f\xa0\xff \\\"q\\\"");
  b[kFormatPhoneNumber] = 0x80;
  PutWord(b, kColorHighlight, -1);
  PutWord(b, kColorText, 0x0100);
  PutWord(b, kColorPrompt, -32768);
  PutWord(b, kColorBar, 0x7FFF);
  PutString(b, kProtocolName, "\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee");
  b[kProtocolName] = 0xF0;  // damaged: beyond the 20 characters
  PutString(b, kProtocolCommand, "C:\\DSZ\\DSZ.COM port %P speed %B sz %F \xf8\xfd\xfe");
  return b;
}

// A v1.01x record: code page 437 letters in the names, junk behind them, colours of -1.
Bytes OddLegacyRecord() {
  return test::LegacyImage(
      {"J\x81rgen \x8e\x99\x9a", "Caf\x82 \xb0\xdb\xb0", 2, {-1, 0x0100, -2, 7}}, 0xEE);
}

// The record brindcfg saves for the settings the cases give (SysOp name, colours, protocol).
Bytes SetOn(Bytes b, std::string_view sysOpName) {
  PutString(b, kSysOpName, sysOpName);
  PutWord(b, kColorHighlight, -1);
  PutWord(b, kColorBar, 0);
  PutString(b, kProtocolName, "Zmodem \xe1");
  return b;
}

std::vector<PlainCase> PlainCases() {
  const Bytes odd = OddRecord();
  const Bytes sample = test::SampleRecord();
  const std::vector<std::string> set = {"set", "sysop-name=Jürgen Ñoño £ ░▒▓", "highlight-color=-1",
                                        "bar-color=0", "protocol-name=Zmodem ß"};
  const std::vector<std::string> setLatin1 = {"set", "sysop-name=J\xfcrgen \xd1o\xf1o \xa3",
                                              "highlight-color=-1", "bar-color=0",
                                              "protocol-name=Zmodem \xdf"};
  const std::string settings =
      "# every setting\n"
      "sysop-name = \"Jürgen Ñoño £ ░▒▓\"\n"
      "bbs-name = \"Caf\\x82 \\xff\\\\\\\"\"\n"
      "format-phone = no\n"
      "highlight-color = -1\n"
      "text-color = 15\n"
      "prompt-color = -1\n"
      "bar-color = 7\n"
      "protocol-name = \"Zmodem ß\"\n"
      "protocol-command = \"gsz port %P speed %B sz %F ½\"\n";
  Bytes imported = sample;
  PutString(imported, kSysOpName, "J\x81rgen \xa5o\xa4o \x9c \xb0\xb1\xb2");
  PutString(imported, kBbsName, "Caf\x82 \xff\\\"");
  imported[kFormatPhoneNumber] = 0;
  PutWord(imported, kColorHighlight, -1);
  PutWord(imported, kColorText, 15);
  PutWord(imported, kColorPrompt, -1);
  PutWord(imported, kColorBar, 7);
  PutString(imported, kProtocolName, "Zmodem \xe1");
  PutString(imported, kProtocolCommand, "gsz port %P speed %B sz %F \xab");

  Bytes legacySaved = test::ConvertedImage(
      {"J\x81rgen \x8e\x99\x9a", "Caf\x82 \xb0\xdb\xb0", 2, {-1, 0x0100, -2, 7}});

  return {
      {"brindcfg set, UTF-8",
       &Machine::brindcfg,
       set,
       {kUtf8},
       {{"BRIND.CFG", odd}},
       0,
       SetOn(odd, "J\x81rgen \xa5o\xa4o \x9c \xb0\xb1\xb2")},
      {"brindcfg set, Latin-1",
       &Machine::brindcfg,
       setLatin1,
       {kLatin1},
       {{"BRIND.CFG", odd}},
       0,
       SetOn(odd, "J\x81rgen \xa5o\xa4o \x9c")},
      {"brindcfg import, UTF-8",
       &Machine::brindcfg,
       {"import", "settings.txt"},
       {kUtf8},
       {{"BRIND.CFG", sample}, {"settings.txt", AsBytes(settings)}},
       0,
       imported},
      {"brindcfg show, UTF-8", &Machine::brindcfg, {"show"}, {kUtf8}, {{"BRIND.CFG", odd}}, 0, odd},
      {"brindcfg show, Latin-1",
       &Machine::brindcfg,
       {"show"},
       {kLatin1},
       {{"BRIND.CFG", odd}},
       0,
       odd},
      {"brindcfg show --json, C",
       &Machine::brindcfg,
       {"show", "--json"},
       {"LANG=C"},
       {{"BRIND.CFG", odd}},
       0,
       odd},
      {"brindcfg export, UTF-8",
       &Machine::brindcfg,
       {"export"},
       {kUtf8},
       {{"BRIND.CFG", odd}},
       0,
       odd},
      {"brindcfg get of a colour",
       &Machine::brindcfg,
       {"get", "prompt-color"},
       {kUtf8},
       {{"BRIND.CFG", odd}},
       0,
       odd},
      {"brindcfg set of a stray byte",
       &Machine::brindcfg,
       {"set", "bbs-name=J\xfcrgen"},
       {kUtf8},
       {{"BRIND.CFG", odd}},
       1,
       odd},
      {"brindcfg set of a control",
       &Machine::brindcfg,
       {"set",
        "bbs-name=a\x01"
        "b"},
       {kUtf8},
       {{"BRIND.CFG", odd}},
       1,
       odd},
      {"cfgconvert",
       &Machine::cfgconvert,
       {},
       {kUtf8},
       {{"BRIND.CFG", OddLegacyRecord()}},
       0,
       legacySaved},
  };
}

class SameBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BRIND_TARGET_RUNNER", "BRIND_TARGET_BUILD", "BRIND_TARGET_LOCPATH",
                             "BRIND_TARGET_GCONV_PATH", "BRIND_HOST_LOCPATH"})
      ASSERT_NE(Variable(name), "") << name << " is not set: run scripts/cross-test";
  }
  Machine host_ = Host();
  Machine target_ = Target();
};

TEST_F(SameBytes, ProgramsWithoutATerminal) {
  for (const PlainCase& c : PlainCases()) {
    SCOPED_TRACE(c.name);
    const Outcome host = RunPlain(host_, c);
    ASSERT_EQ(host.exitCode, c.exitCode) << host.out << host.err;
    EXPECT_EQ(Hex(host.file), Hex(c.saved)) << "this machine's BRIND.CFG";
    ExpectSame(host, RunPlain(target_, c));
  }
}

// cfgedit on a file: keys typed at "Select : ", then the main screen, then Enter saves.
struct EditorCase {
  std::string name;
  Bytes file;
  bool utf8 = true;
  bool latin1 = false;
  std::vector<std::string> env;
  std::string keys;
  int doneRow;  // the keys have had their effect when this row holds doneText
  std::string doneText;
  Bytes saved;
};

bool AtSelect(const PtySession& s) {
  return s.RowText(10).starts_with("Select : ") && s.CursorRow() == 10 && s.CursorColumn() == 10;
}

Outcome RunEditor(const Machine& m, const EditorCase& c) {
  TempDir dir;
  dir.Write("BRIND.CFG", c.file);
  SessionOptions options;
  std::tie(options.program, options.args) = m.Command(m.cfgedit, {});
  options.directory = dir.path();
  options.env = m.Env(c.env);
  options.utf8 = c.utf8;
  options.latin1 = c.latin1;
  PtySession s(options);
  Outcome outcome;
  const auto settled = [&](const std::function<bool()>& condition) {
    const bool reached = s.WaitFor(condition, 30s);
    s.WaitQuiet(200ms, 10s);
    return reached && condition();
  };
  EXPECT_TRUE(settled([&] { return AtSelect(s); })) << m.name << ":\n" << s.ScreenText();
  s.Send(c.keys);
  EXPECT_TRUE(settled([&] {
    return AtSelect(s) && s.RowText(c.doneRow).find(c.doneText) != std::string::npos;
  })) << m.name
      << ":\n"
      << s.ScreenText();
  outcome.screen = Screen(s);
  s.Send("\r");
  outcome.exitCode = s.WaitExit(30s).value_or(-1);
  s.Pump(100ms);
  outcome.screen += Screen(s);
  outcome.entries = dir.Entries();
  outcome.file = dir.Read("BRIND.CFG").value_or(Bytes{});
  return outcome;
}

std::vector<EditorCase> EditorCases() {
  const Bytes odd = OddRecord();
  constexpr const char* kCtrlY = "\x19";
  // A: a new SysOp name; D: the four colours (empty is -1); E: the protocol's name, and
  // the command line kept with one more character.
  const auto keys = [&](std::string_view name, std::string_view letter) {
    return "A" + std::string(kCtrlY) + std::string(name) + "\r" + "D" + kCtrlY + "\r" + kCtrlY +
           "7\r" + kCtrlY + "\r" + kCtrlY + "3\r" + "E" + kCtrlY + "Zmodem " + std::string(letter) +
           "\r" + "\x1b[F" + std::string(letter) + "\r";
  };
  const auto saved = [&](std::string_view sysOpName) {
    Bytes b = odd;
    PutString(b, kSysOpName, sysOpName);
    PutWord(b, kColorHighlight, -1);
    PutWord(b, kColorText, 7);
    PutWord(b, kColorPrompt, -1);
    PutWord(b, kColorBar, 3);
    PutString(b, kProtocolName, "Zmodem \xe1");
    PutString(b, kProtocolCommand, "C:\\DSZ\\DSZ.COM port %P speed %B sz %F \xf8\xfd\xfe\xe1");
    return b;
  };
  const std::string name = "J\x81rgen \xa5o\xa4o \x9c \xb0\xb1\xb2";
  return {
      {"UTF-8 terminal",
       odd,
       true,
       false,
       {kUtf8, "TERM=xterm-256color"},
       keys("Jürgen Ñoño £ ░▒▓", "ß"),
       8,
       "Zmodem ß",
       saved(name)},
      {"code page 437 terminal",
       odd,
       false,
       false,
       {"LANG=C", "TERM=ansi", "BRIND_CHARSET=cp437"},
       keys(name, "\xe1"),
       8,
       "Zmodem ß",
       saved(name)},
      {"Latin-1 terminal",
       odd,
       false,
       true,
       {kLatin1, "TERM=xterm", "BRIND_CHARSET=latin1"},
       keys("J\xfcrgen \xd1o\xf1o \xa3", "\xdf"),
       8,
       "Zmodem ß",
       saved("J\x81rgen \xa5o\xa4o \x9c")},  // Latin-1 has no ░▒▓
  };
}

TEST_F(SameBytes, EditorInAPseudoTerminal) {
  for (const EditorCase& c : EditorCases()) {
    SCOPED_TRACE(c.name);
    const Outcome host = RunEditor(host_, c);
    ASSERT_EQ(host.exitCode, 0) << host.screen;
    EXPECT_EQ(Hex(host.file), Hex(c.saved)) << "this machine's BRIND.CFG";
    ExpectSame(host, RunEditor(target_, c));
  }
}

// 3 GiB, sparse: beyond what a 32-bit off_t holds, and beyond 2^31 bytes.
constexpr off_t kHugeLength = off_t{3} << 30;

void WriteSparse(const TempDir& dir, const Bytes& head, off_t length) {
  const int fd =
      open(dir.File("BRIND.CFG").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(ftruncate(fd, length), 0);
  close(fd);
}

// A BRIND.CFG of 3 GiB: cfgconvert leaves it alone and says its real size, brindcfg reads
// its first record. A 32-bit off_t would fail the open (EOVERFLOW) or cut the size.
TEST_F(SameBytes, AFileBeyond2GiB) {
  const Bytes record = OddRecord();
  const struct {
    const char* name;
    std::string Machine::*program;
    std::vector<std::string> args;
  } cases[] = {
      {"cfgconvert", &Machine::cfgconvert, {}},
      {"brindcfg get", &Machine::brindcfg, {"get", "sysop-name"}},
      {"brindcfg set", &Machine::brindcfg, {"set", "bar-color=3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlainRun> runs;
    for (const Machine* m : {&host_, &target_}) {
      TempDir dir;
      WriteSparse(dir, record, kHugeLength);
      const auto [program, args] = m->Command(m->*c.program, c.args);
      runs.push_back(RunWithoutTerminal(program, dir.path(), m->Env({kUtf8}), args));
      struct stat st {};
      ASSERT_EQ(stat(dir.File("BRIND.CFG").c_str(), &st), 0);
      EXPECT_EQ(st.st_size, kHugeLength) << m->name;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"}) << m->name;
      EXPECT_EQ(runs.back().exitCode, 0) << m->name << ": " << runs.back().err;
      if (c.program == &Machine::cfgconvert) {
        EXPECT_NE(runs.back().err.find(std::to_string(kHugeLength)), std::string::npos)
            << m->name << ": " << runs.back().err;
      }
    }
    EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
  }
}

// The programs with a monotonic clock beyond 2^31 seconds (a time namespace's offset):
// there a 32-bit time_t cannot hold the time, and the clock's reading fails or wraps.
// brindcfg's --wait for a file in use and cfgedit's pause before its end still end on
// time.
constexpr const char* kFarMonotonic = "3000000000";

Machine FarClock(Machine m) {
  std::vector<std::string> runner = {"/usr/bin/unshare", "--time", "--monotonic", kFarMonotonic};
  runner.insert(runner.end(), m.runner.begin(), m.runner.end());
  m.runner = runner;
  return m;
}

TEST_F(SameBytes, AMonotonicClockBeyond2To31Seconds) {
  const PlainRun probe =
      RunWithoutTerminal("/usr/bin/unshare", ".", {},
                         {"--time", "--monotonic", kFarMonotonic, "/bin/cat", "/proc/uptime"});
  if (probe.exitCode != 0) GTEST_SKIP() << "no time namespace here: " << probe.err;

  for (const Machine& m : {FarClock(host_), FarClock(target_)}) {
    SCOPED_TRACE(m.name);
    TempDir dir;
    dir.Write("BRIND.CFG", test::SampleRecord());
    // This process holds the lock for the whole wait, as another editor would.
    const int held = open(dir.File("BRIND.CFG").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const auto [program, args] = m.Command(m.brindcfg, {"--wait=1.5", "set", "bar-color=3"});
    const auto start = std::chrono::steady_clock::now();
    const PlainRun run = RunWithoutTerminal(program, dir.path(), m.Env({kUtf8}), args);
    const auto waited = std::chrono::steady_clock::now() - start;
    close(held);
    EXPECT_EQ(run.exitCode, 75) << run.err;
    EXPECT_NE(run.err.find("in use by"), std::string::npos) << run.err;
    EXPECT_GE(waited, 1500ms);
    EXPECT_LT(waited, 20s);
    EXPECT_EQ(dir.Read("BRIND.CFG"), test::SampleRecord());
  }

  // The editor's save, then its pause of a second and its end.
  const EditorCase c = EditorCases().front();
  const Outcome host = RunEditor(FarClock(host_), c);
  ASSERT_EQ(host.exitCode, 0) << host.screen;
  EXPECT_EQ(Hex(host.file), Hex(c.saved));
  ExpectSame(host, RunEditor(FarClock(target_), c));
}

}  // namespace
}  // namespace brind::e2e
