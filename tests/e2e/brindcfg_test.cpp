// brindcfg as scripts use it: export and import, set of each setting, refused values,
// what cfgedit then shows, a file cfgedit holds, the output forms and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

using test::PutString;
using test::PutWord;

// Records the editor can write: its own, one with tails behind the strings and
// bytes after the record, and the values only its fields' odd corners give
// (a colour emptied by Esc, colours another program stored, which the editor gives
// back when nothing is typed, a kept yes byte of 2).
std::vector<std::pair<std::string, Bytes>> EditorRecords() {
  Bytes odd = TailedSample();
  PutWord(odd, kColorHighlight, -1);
  PutWord(odd, kColorText, -12);
  PutWord(odd, kColorBar, -1234);
  odd[kFormatPhoneNumber] = 2;
  PutString(odd, kSysOpName, std::string(50, '\xdb'));
  PutString(odd, kBbsName, "Caf\x82 \xc9\xcd\xbb \x7f\xff \\\"quoted\\\"");
  PutString(odd, kProtocolName, std::string(20, '\xb1'));
  PutString(odd, kProtocolCommand, "C:\\DSZ\\DSZ.COM port %P speed %B sz %F");
  return {{"default", kDefaultRecord},
          {"tails and trailing bytes", Concat(TailedSample(), Bytes(37, 0xEE))},
          {"odd values", odd}};
}

// Any record at all: every byte random, controls and 0x80-0x9F in every string,
// length bytes beyond the capacity.
std::vector<std::pair<std::string, Bytes>> AnyRecords() {
  std::vector<std::pair<std::string, Bytes>> records;
  std::mt19937 random(4242);
  for (int i = 0; i < 6; ++i) {
    Bytes b(kDefaultRecord.size());
    for (std::uint8_t& byte : b) byte = static_cast<std::uint8_t>(random());
    for (std::size_t at : {kSysOpName, kBbsName, kProtocolCommand})
      for (int c = 0; c < 32; ++c)
        b[at + 1 + static_cast<std::size_t>(c)] = static_cast<uint8_t>(c);
    for (int c = 0; c < 20; ++c)
      b[kProtocolName + 1 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(0x80 + c);
    b[kSysOpName] = 50;
    b[kProtocolName] = i % 2 == 0 ? 20 : 255;
    records.push_back({"random " + std::to_string(i), b});
  }
  return records;
}

void ExpectExportImportKeepsEveryByte(const std::string& name, const Bytes& file,
                                      const std::vector<std::string>& env = {}) {
  SCOPED_TRACE(name);
  TempDir dir;
  dir.Write("BRIND.CFG", file);
  const struct stat before = StatOf(dir.File("BRIND.CFG"));
  const CfgRun exported = RunCfg(dir, {"export"}, {.env = env});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  for (char c : exported.out)
    ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a control byte";
  const CfgRun imported = RunCfg(dir, {"import", "-"}, {.env = env, .input = exported.out});
  EXPECT_EQ(imported.exitCode, 0) << imported.err << exported.out;
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(dir.Read("BRIND.CFG"), file);
  // Nothing changed, so nothing was written.
  const struct stat after = StatOf(dir.File("BRIND.CFG"));
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(Brindcfg, ExportThenImportKeepsEveryByteOfAnyRecord) {
  for (const auto& [name, file] : EditorRecords()) ExpectExportImportKeepsEveryByte(name, file);
  for (const auto& [name, file] : AnyRecords()) ExpectExportImportKeepsEveryByte(name, file);
  // Plain ASCII: every other character as an escape.
  for (const auto& [name, file] : EditorRecords())
    ExpectExportImportKeepsEveryByte("C locale, " + name, file, {"LANG=C"});
}

TEST(Brindcfg, ExportThenImportUnderAnEightBitLocale) {
  const EightBitLocale latin1;
  if (!latin1.ready()) GTEST_SKIP() << "localedef cannot make an ISO-8859-1 locale here";
  for (const auto& [name, file] : EditorRecords())
    ExpectExportImportKeepsEveryByte(name, file, latin1.Env());
  for (const auto& [name, file] : AnyRecords())
    ExpectExportImportKeepsEveryByte(name, file, latin1.Env());
}

// The settings of one board go to another: what the first shows, the second shows.
TEST(Brindcfg, ExportOfOneBoardImportsIntoAnother) {
  TempDir first;
  TempDir second;
  first.Write("BRIND.CFG", EditorRecords()[2].second);
  second.Write("BRIND.CFG", TailedSample());
  const CfgRun exported = RunCfg(first, {"export"});
  ASSERT_EQ(exported.exitCode, 0);
  second.Write("node1.cfg", Bytes(exported.out.begin(), exported.out.end()));
  // Another board holds none of the odd values, and the editor could not type them.
  CfgRun imported = RunCfg(second, {"import", "node1.cfg"});
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_EQ(imported.err,
            "brindcfg: node1.cfg:6: text-color: -12: a colour is -1 (empty) or 0 to 15\n"
            "brindcfg: node1.cfg:8: bar-color: -1234: the bar colour is -1 (empty) or 0 to 7\n");
  EXPECT_EQ(second.Read("BRIND.CFG"), TailedSample());

  std::string fixed = exported.out;
  fixed.replace(fixed.find("-12\n"), 4, "12\n");
  fixed.replace(fixed.find("-1234\n"), 6, "3\n");
  imported = RunCfg(second, {"-C", second.path(), "import", "-"}, {.input = fixed});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const CfgRun shownFirst = RunCfg(first, {"show"});
  const CfgRun shownSecond = RunCfg(second, {"show"});
  std::string expected = shownFirst.out;
  expected.replace(expected.find("-12\n"), 4, "12 (light red)\n");
  expected.replace(expected.find("-1234\n"), 6, "3 (cyan)\n");
  EXPECT_EQ(shownSecond.out, expected);
}

// format-phone as scripts write it: the JSON words, on and off, 1 and 0, in any letter case,
// by set and by import; get and show answer yes or no as before, and a yes byte other
// than 1 stays while the answer is yes.
TEST(Brindcfg, FormatPhoneTakesTheWordsScriptsWrite) {
  const struct {
    std::uint8_t before;
    std::vector<std::string> args;
    std::string input;
    std::uint8_t after;
  } cases[] = {
      {1, {"set", "format-phone=false"}, "", 0},
      {1, {"set", "format-phone=OFF"}, "", 0},
      {1, {"set", "format-phone=0"}, "", 0},
      {0, {"set", "format-phone=True"}, "", 1},
      {0, {"set", "format-phone=on"}, "", 1},
      {2, {"set", "format-phone=1"}, "", 2},
      {1, {"import", "-"}, "format-phone = No\n", 0},
      {0, {"import", "-"}, "format-phone = TRUE # as show --json writes it\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.input);
    TempDir dir;
    Bytes file = kDefaultRecord;
    file[kFormatPhoneNumber] = c.before;
    dir.Write("BRIND.CFG", file);
    CfgOptions options;
    options.input = c.input;
    const CfgRun run = RunCfg(dir, c.args, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    file[kFormatPhoneNumber] = c.after;
    EXPECT_EQ(dir.Read("BRIND.CFG"), file);
    EXPECT_EQ(RunCfg(dir, {"get", "format-phone"}).out, c.after != 0 ? "yes\n" : "no\n");
  }
}

// Each setting's bytes, and no other byte: the tails behind the strings and the
// bytes after the record stay.
TEST(Brindcfg, SetOfEachNameChangesExactlyItsBytes) {
  const Bytes trailing(20, 0xC3);
  const Bytes start = Concat(TailedSample(), trailing);
  const struct {
    std::string assignment;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"sysop-name=Al", [](Bytes& b) { PutString(b, kSysOpName, "Al"); }},
      {"sysop-name=" + std::string(50, 'M'),
       [](Bytes& b) { PutString(b, kSysOpName, std::string(50, 'M')); }},
      {"bbs-name=Caf\u00e9 \u2554\u2550\u2557",
       [](Bytes& b) { PutString(b, kBbsName, "Caf\x82 \xc9\xcd\xbb"); }},
      {"bbs-name=", [](Bytes& b) { b[kBbsName] = 0; }},
      {"format-phone=no", [](Bytes& b) { b[kFormatPhoneNumber] = 0; }},
      {"highlight-color=-1", [](Bytes& b) { PutWord(b, kColorHighlight, -1); }},
      {"text-color=0", [](Bytes& b) { PutWord(b, kColorText, 0); }},
      {"prompt-color=15", [](Bytes& b) { PutWord(b, kColorPrompt, 15); }},
      {"bar-color=7", [](Bytes& b) { PutWord(b, kColorBar, 7); }},
      {"protocol-name=" + std::string(20, 'z'),
       [](Bytes& b) { PutString(b, kProtocolName, std::string(20, 'z')); }},
      {"protocol-command=sz -b %F", [](Bytes& b) { PutString(b, kProtocolCommand, "sz -b %F"); }},
  };
  Bytes all = start;
  std::vector<std::string> allArgs = {"set"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    TempDir dir;
    dir.Write("BRIND.CFG", start);
    const CfgRun run = RunCfg(dir, {"set", c.assignment});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    Bytes expected = start;
    c.change(expected);
    EXPECT_EQ(dir.Read("BRIND.CFG"), expected);
    const std::string name = c.assignment.substr(0, c.assignment.find('='));
    if (std::find_if(allArgs.begin(), allArgs.end(), [&](const std::string& a) {
          return a.starts_with(name + "=");
        }) != allArgs.end())
      continue;  // a setting once in the one run of all
    c.change(all);
    allArgs.push_back(c.assignment);
  }
  SCOPED_TRACE("all in one");
  TempDir dir;
  dir.Write("BRIND.CFG", start);
  EXPECT_EQ(RunCfg(dir, allArgs).exitCode, 0);
  EXPECT_EQ(dir.Read("BRIND.CFG"), all);
}

// A value equal to the stored one changes nothing, even where the rule would refuse it;
// a yes stays the byte it was.
TEST(Brindcfg, SetOfTheStoredValueWritesNothing) {
  Bytes file = kDefaultRecord;
  file[kFormatPhoneNumber] = 2;
  PutWord(file, kColorText, -12);
  TempDir dir;
  dir.Write("BRIND.CFG", file);
  const CfgRun run = RunCfg(
      dir, {"set", "format-phone=yes", "text-color=-12", "bar-color=1", "sysop-name=NoName SysOp"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(dir.Read("BRIND.CFG"), file);
}

TEST(Brindcfg, SetAndImportCreateAMissingFile) {
  TempDir dir;
  CfgRun run = RunCfg(dir, {"set", "bar-color=4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Bytes expected = kDefaultRecord;
  PutWord(expected, kColorBar, 4);
  EXPECT_EQ(dir.Read("BRIND.CFG"), expected);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});

  TempDir other;
  run = RunCfg(other, {"import", "-"}, {.input = "# only one\nsysop-name = \"Ann\"\n"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  expected = kDefaultRecord;
  PutString(expected, kSysOpName, "Ann");
  EXPECT_EQ(other.Read("BRIND.CFG"), expected);
}

struct Refusal {
  std::vector<std::string> args;
  std::string input;  // for import -
  int exitCode;
  std::string err;
};

const std::string kTryHelp = "Try 'brindcfg --help' for more information.\n";
const std::string kNames =
    "sysop-name, bbs-name, format-phone, highlight-color, text-color, prompt-color, bar-color, "
    "protocol-name, protocol-command";

const std::string kWaitRule =
    "--wait takes a number of seconds, 0 to 86400 (0.5 for half a second)\n";

const Refusal kRefusals[] = {
    // Values the editor's fields could not have produced: all or none.
    {{"set", "sysop-name=" + std::string(51, 'a')},
     "",
     1,
     "brindcfg: sysop-name: \"" + std::string(51, 'a') +
         "\": 51 characters; sysop-name holds at most 50\n"},
    {{"set", "protocol-name=" + std::string(21, 'p')},
     "",
     1,
     "brindcfg: protocol-name: \"" + std::string(21, 'p') +
         "\": 21 characters; protocol-name holds at most 20\n"},
    {{"set", "bbs-name=Snow \u2603 BBS"},
     "",
     1,
     "brindcfg: bbs-name: \"Snow \u2603 BBS\": character 6 \"\u2603\" (U+2603) is not in code "
     "page 437\n"},
    {{"set", "bbs-name=\x1b]0;owned\x07"},
     "",
     1,
     "brindcfg: bbs-name: \"\\x1b]0;owned\\x07\": character 1 is the control character U+001B; "
     "a text holds printable characters only\n"},
    {{"set", "sysop-name=J\xfcrgen"},
     "",
     1,
     "brindcfg: sysop-name: \"J\\xfcrgen\": byte 2 (\\xfc) is not valid UTF-8, the locale's "
     "character set\n"},
    {{"set", "protocol-command=\xed\xa0\x80"},  // a UTF-16 surrogate
     "",
     1,
     "brindcfg: protocol-command: \"\\xed\\xa0\\x80\": byte 1 (\\xed) is not valid UTF-8, the "
     "locale's character set\n"},
    {{"set", "highlight-color=16"},
     "",
     1,
     "brindcfg: highlight-color: \"16\": a colour is -1 (empty) or 0 to 15\n"},
    {{"set", "text-color=-2"},
     "",
     1,
     "brindcfg: text-color: \"-2\": a colour is -1 (empty) or 0 to 15\n"},
    {{"set", "prompt-color=blue"},
     "",
     1,
     "brindcfg: prompt-color: \"blue\": a colour is -1 (empty) or 0 to 15\n"},
    {{"set", "bar-color=8"},
     "",
     1,
     "brindcfg: bar-color: \"8\": the bar colour is -1 (empty) or 0 to 7\n"},
    {{"set", "format-phone=maybe"},
     "",
     1,
     "brindcfg: format-phone: \"maybe\": format-phone is yes or no (or true/false, on/off, "
     "1/0)\n"},
    {{"set", "sysop-name=Fine", "bar-color=9", "format-phone=2"},
     "",
     1,
     "brindcfg: bar-color: \"9\": the bar colour is -1 (empty) or 0 to 7\n"
     "brindcfg: format-phone: \"2\": format-phone is yes or no (or true/false, on/off, 1/0)\n"},
    {{"import", "-"},
     "sysop-name = \"Fine\"\nbar-color = 9\nbbs-name = \"\\x07\"\n",
     1,
     "brindcfg: standard input:2: bar-color: 9: the bar colour is -1 (empty) or 0 to 7\n"
     "brindcfg: standard input:3: bbs-name: \"\\x07\": character 1 \\x07 is code 7 of code page "
     "437, a control code; a text holds the printable characters, codes 32 to 255\n"},
    {{"import", "-"},
     "sysop-name = Fine\nbar-color = 3 # fine\nnothing = 1\n",
     1,
     "brindcfg: standard input:1: sysop-name: Fine: a text is written in double quotes\n"
     "brindcfg: standard input:3: no setting is called \"nothing\"\n"},
    {{"import", "-"},
     "sysop-name = Fine\n",
     1,
     "brindcfg: standard input:1: sysop-name: Fine: a text is written in double quotes\n"},
    {{"import", "missing.cfg"},
     "",
     1,
     "brindcfg: missing.cfg: cannot open: No such file or directory\n"},
    // Usage errors: nothing is touched.
    {{},
     "",
     2,
     "brindcfg: no command given; the commands are show, get, set, export and import\n" + kTryHelp},
    {{"frob"},
     "",
     2,
     "brindcfg: frob: no such command; the commands are show, get, set, export and import\n" +
         kTryHelp},
    {{"-x", "show"}, "", 2, "brindcfg: -x: no such option\n" + kTryHelp},
    {{"-C"}, "", 2, "brindcfg: -C: a directory must follow\n" + kTryHelp},
    {{"show", "--xml"}, "", 2, "brindcfg: --xml: no such option\n" + kTryHelp},
    {{"get"}, "", 2, "brindcfg: get: takes one setting name\n" + kTryHelp},
    {{"get", "sysop-name", "bbs-name"},
     "",
     2,
     "brindcfg: get: takes one setting name\n" + kTryHelp},
    {{"set"}, "", 2, "brindcfg: set: takes one or more NAME=VALUE\n" + kTryHelp},
    {{"set", "bar-color"}, "", 2, "brindcfg: bar-color: not NAME=VALUE\n" + kTryHelp},
    {{"set", "colour=1"},
     "",
     2,
     "brindcfg: colour: no such setting; the settings are " + kNames + "\n" + kTryHelp},
    {{"set", "bar-color=1", "bar-color=2"}, "", 2, "brindcfg: bar-color: given twice\n" + kTryHelp},
    {{"set", "\x1b[2J=1"},
     "",
     2,
     "brindcfg: \\x1b[2J: no such setting; the settings are " + kNames + "\n" + kTryHelp},
    {{"export", "now"}, "", 2, "brindcfg: now: export takes no arguments\n" + kTryHelp},
    {{"import"},
     "",
     2,
     "brindcfg: import: takes one file name (- for standard input)\n" + kTryHelp},
    {{"--wait"}, "", 2, "brindcfg: --wait: a number of seconds must follow\n" + kTryHelp},
    {{"--wait=soon", "set", "bar-color=1"}, "", 2, "brindcfg: soon: " + kWaitRule + kTryHelp},
    {{"--wait", "-1", "set", "bar-color=1"}, "", 2, "brindcfg: -1: " + kWaitRule + kTryHelp},
    {{"--wait=86401", "show"}, "", 2, "brindcfg: 86401: " + kWaitRule + kTryHelp},
    {{"--wait=1.2.3", "show"}, "", 2, "brindcfg: 1.2.3: " + kWaitRule + kTryHelp},
};

TEST(Brindcfg, RefusedValuesAndUsageErrorsTouchNothing) {
  for (const bool exists : {true, false}) {
    for (const Refusal& r : kRefusals) {
      std::string trace = exists ? "file: " : "no file: ";
      for (const std::string& arg : r.args) trace += arg + " ";
      SCOPED_TRACE(trace);
      TempDir dir;
      if (exists) dir.Write("BRIND.CFG", TailedSample());
      const CfgRun run = RunCfg(dir, r.args, {.input = r.input});
      EXPECT_EQ(run.exitCode, r.exitCode);
      EXPECT_EQ(run.err, r.err);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(dir.Entries(),
                exists ? std::vector<std::string>{"BRIND.CFG"} : std::vector<std::string>{});
      if (exists) {
        EXPECT_EQ(dir.Read("BRIND.CFG"), TailedSample());
      }
    }
  }
}

TEST(Brindcfg, HelpAndVersionAnswerAndTouchNothing) {
  TempDir dir;
  CfgRun run = RunCfg(dir, {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: brindcfg [OPTIONS] COMMAND [ARGUMENTS]\n")) << run.out;
  for (const std::string_view word :
       {"show [--json]", "get NAME", "set NAME=VALUE...", "export", "import FILE",
        "protocol-command", "-C DIR", "-n, --dry-run", "no change"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(RunCfg(dir, {"-C", "/nonexistent", "set", "--help"}).out, run.out);
  run = RunCfg(dir, {"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "brindcfg (Brindovar) " + std::string(kVersion) + "\n");
  EXPECT_EQ(RunCfg(dir, {"-V"}).out, run.out);
  EXPECT_EQ(RunCfg(dir, {"show", "-h"}).out, RunCfg(dir, {"--help"}).out);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// What show, get, export and --json print of a record whose strings hold control codes and
// the codes 0x80 to 0x9F; no control byte reaches the output.
TEST(Brindcfg, OutputFormsOfControlCodesAndEightBitCodes) {
  Bytes file = kDefaultRecord;
  PutString(file, kSysOpName, "A\x01\x1b[2J\x7f\x9b\x90\\x");
  PutString(file, kBbsName, std::string("\x00\x0d\x0a\x80\x9f", 5));
  PutWord(file, kColorBar, -1);
  TempDir dir;
  dir.Write("BRIND.CFG", file);
  const CfgRun show = RunCfg(dir, {"show"});
  EXPECT_EQ(show.exitCode, 0);
  EXPECT_EQ(show.out,
            "sysop-name        A\\x01\\x1b[2J\u2302\u00a2\u00c9\\x\n"
            "bbs-name          \\x00\\x0d\\x0a\u00c7\u0192\n"
            "format-phone      yes\n"
            "highlight-color   15 (white)\n"
            "text-color        11 (light cyan)\n"
            "prompt-color      9 (light blue)\n"
            "bar-color         -1 (empty)\n"
            "protocol-name     NotDefined\n"
            "protocol-command\n");
  EXPECT_EQ(RunCfg(dir, {"get", "bbs-name"}).out, "\\x00\\x0d\\x0a\u00c7\u0192\n");
  EXPECT_EQ(RunCfg(dir, {"get", "bar-color"}).out, "-1\n");
  EXPECT_EQ(RunCfg(dir, {"get", "format-phone"}).out, "yes\n");
  const CfgRun exported = RunCfg(dir, {"export"});
  EXPECT_NE(exported.out.find("\nsysop-name = \"A\\x01\\x1b[2J\u2302\u00a2\u00c9\\\\x\"\n"),
            std::string::npos)
      << exported.out;
  EXPECT_EQ(RunCfg(dir, {"show", "--json"}).out,
            "{\n"
            "  \"sysop-name\": \"A\\u0001\\u001b[2J\u2302\u00a2\u00c9\\\\x\",\n"
            "  \"bbs-name\": \"\\u0000\\u000d\\u000a\u00c7\u0192\",\n"
            "  \"format-phone\": true,\n"
            "  \"highlight-color\": 15,\n"
            "  \"text-color\": 11,\n"
            "  \"prompt-color\": 9,\n"
            "  \"bar-color\": -1,\n"
            "  \"protocol-name\": \"NotDefined\",\n"
            "  \"protocol-command\": \"\"\n"
            "}\n");
  EXPECT_NE(
      RunCfg(dir, {"show", "--json"}, {.env = {"LANG=C"}})
          .out.find("\n  \"sysop-name\": \"A\\u0001\\u001b[2J\\u2302\\u00a2\\u00c9\\\\x\",\n"),
      std::string::npos);
}

// Under an 8-bit locale: the locale's characters in and out, and never a byte 0x80-0x9F out,
// which such a terminal takes for a control.
TEST(Brindcfg, EightBitLocaleInAndOut) {
  const EightBitLocale latin1;
  if (!latin1.ready()) GTEST_SKIP() << "localedef cannot make an ISO-8859-1 locale here";
  TempDir dir;
  CfgRun run =
      RunCfg(dir, {"set", "sysop-name=J\xfcrgen \xc5s", "bbs-name=Caf\xe9"}, {.env = latin1.Env()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Bytes expected = kDefaultRecord;
  PutString(expected, kSysOpName, "J\x81rgen \x8fs");
  PutString(expected, kBbsName, "Caf\x82");
  EXPECT_EQ(dir.Read("BRIND.CFG"), expected);

  run = RunCfg(dir, {"set", "bbs-name=x\x85y"}, {.env = latin1.Env()});  // NEL, a C1 control
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "brindcfg: bbs-name: \"x\\x85y\": character 2 is the control character U+0085; a "
            "text holds printable characters only\n");

  // CP437 letters 0x80-0x9F come out as their Latin-1 letters; ones Latin-1 lacks
  // (the peseta 0x9E, the box line 0xC4) as escapes.
  PutString(expected, kProtocolCommand, "\x80\x90\x9b\x9e\xc4\x01");
  dir.Write("BRIND.CFG", expected);
  run = RunCfg(dir, {"get", "protocol-command"}, {.env = latin1.Env()});
  EXPECT_EQ(run.out, "\xc7\xc9\xa2\\x9e\\xc4\\x01\n");
  run = RunCfg(dir, {"show"}, {.env = latin1.Env()});
  EXPECT_TRUE(run.out.starts_with("sysop-name        J\xfcrgen \xc5s\n")) << run.out;
  for (char c : run.out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << int{byte};
  }
  run = RunCfg(dir, {"show", "--json"}, {.env = latin1.Env()});
  EXPECT_NE(run.out.find("\"protocol-command\": \"\\u00c7\\u00c9\\u00a2\\u20a7\\u2500\\u0001\""),
            std::string::npos)
      << run.out;
}

// A locale that names UTF-8 but is not installed is taken as UTF-8, as the editor takes it.
TEST(Brindcfg, UninstalledUtf8LocaleIsUtf8) {
  TempDir dir;
  const CfgRun run = RunCfg(dir, {"set", "sysop-name=J\u00fcrgen"}, {.env = {"LANG=xx_YY.UTF-8"}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(RunCfg(dir, {"get", "sysop-name"}, {.env = {"LANG=xx_YY.UTF-8"}}).out, "J\u00fcrgen\n");
  EXPECT_EQ(RunCfg(dir, {"get", "sysop-name"}, {.env = {"LANG=C"}}).out, "J\\x81rgen\n");
}

// On a terminal, show adds a swatch of each colour: two cells on the colour as background,
// in the terminal's sixteen colours, the 256-colour palette or 24-bit colour, as cfgedit
// chooses them (BRIND_COLORS too).
TEST(Brindcfg, ShowOnATerminalHasColourSwatches) {
  TempDir dir;
  Bytes file = kDefaultRecord;
  PutWord(file, kColorText, 6);
  dir.Write("BRIND.CFG", file);
  const struct {
    std::string term;
    std::string colorTerm;
    std::string brownOnTheWire;  // how the swatch of colour 6 is sent
    std::string colors = {};     // BRIND_COLORS
  } cases[] = {
      {"xterm", "", "\x1b[43m  \x1b[0m"},
      {"xterm-256color", "", "\x1b[48;5;130m  \x1b[0m"},
      {"xterm-256color", "truecolor", "\x1b[48;2;170;85;0m  \x1b[0m"},
      {"xterm-256colour", "", "\x1b[48;5;130m  \x1b[0m"},
      {"xterm", "", "\x1b[48;2;170;85;0m  \x1b[0m", "24bit"},
      {"xterm-256color", "truecolor", "\x1b[43m  \x1b[0m", "16"},
      {"xterm", "", "\x1b[48;5;130m  \x1b[0m", "256"},
      // The VGA palette is the console's own: an inherited COLORTERM says nothing of it.
      {"linux", "truecolor", "\x1b[43m  \x1b[0m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term + " " + c.colorTerm + " " + c.colors);
    SessionOptions options;
    options.program = BrindcfgPath();
    options.args = {"show"};
    options.directory = dir.path();
    options.env = {"TERM=" + c.term, "COLORTERM=" + c.colorTerm, "BRIND_COLORS=" + c.colors};
    PtySession s(options);
    ASSERT_EQ(s.WaitExit(), 0);
    s.Pump();
    EXPECT_TRUE(s.RowText(4).starts_with("highlight-color   15 (white)   ")) << s.ScreenText();
    // The swatch: the two cells after the colour's name and a blank.
    const auto swatch = [&](int row) {
      const int column = static_cast<int>(s.RowText(row).find(')')) + 3;
      EXPECT_EQ(s.Cell(row, column).bg, s.Cell(row, column + 1).bg) << "row " << row;
      EXPECT_EQ(s.Cell(row, column + 2).bg, -1) << "row " << row << ": the colours reset";
      return s.Cell(row, column).bg;
    };
    // The harness reads 256-colour entries and 24-bit colours back as the VGA colour they are.
    EXPECT_EQ(swatch(4), 15);
    EXPECT_EQ(swatch(5), 6);
    EXPECT_EQ(swatch(6), 9);
    EXPECT_EQ(swatch(7), 1);
    EXPECT_NE(s.Wire().find(c.brownOnTheWire), std::string::npos) << s.Wire();
  }
  // Not on a terminal, or on one that shows no colours: no escape at all.
  EXPECT_EQ(RunCfg(dir, {"show"}).out.find('\x1b'), std::string::npos);
  SessionOptions dumb;
  dumb.program = BrindcfgPath();
  dumb.args = {"show"};
  dumb.directory = dir.path();
  dumb.env = {"TERM=dumb"};
  PtySession s(dumb);
  ASSERT_EQ(s.WaitExit(), 0);
  s.Pump();
  EXPECT_EQ(s.Wire().find('\x1b'), std::string::npos);
  EXPECT_NE(s.Wire().find("highlight-color   15 (white)\r\n"), std::string::npos) << s.Wire();
}

// What brindcfg set wrote, the real cfgedit shows; its save keeps it.
TEST(Brindcfg, CfgeditShowsWhatSetWrote) {
  TempDir dir;
  const CfgRun run =
      RunCfg(dir, {"set", "sysop-name=Mira \u00d6stholm", "bbs-name=Harbour Light \u2551 BBS",
                   "format-phone=no", "highlight-color=14", "text-color=3", "prompt-color=12",
                   "bar-color=4", "protocol-name=Zmodem", "protocol-command=gsz port %P sz %F"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Bytes written = *dir.Read("BRIND.CFG");
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  EXPECT_TRUE(s.RowText(4).starts_with("  [A]  SysOp Name                 Mira \u00d6stholm   "));
  EXPECT_TRUE(
      s.RowText(5).starts_with("  [B]  BBS Name                   Harbour Light \u2551 BBS"));
  EXPECT_TRUE(
      s.RowText(6).starts_with("  [C]  Format Phone Number        No      [               ]"));
  EXPECT_TRUE(s.RowText(7).starts_with(
      "  [D]  Brindovar Colors           Highlight : 14 Text : 3  Prompt : 12 Bar : 4 "))
      << s.RowText(7);
  EXPECT_TRUE(s.RowText(8).starts_with("  [E]  External Protocol          Zmodem  "));
  EXPECT_EQ(s.Cell(4, 35).fg, 14);  // the highlight colour
  EXPECT_EQ(s.Cell(4, 4).fg, 12);   // the command letter in the prompt colour
  EXPECT_EQ(s.Cell(1, 1).bg, 4);    // the title on the bar colour
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(10s), 0);
  EXPECT_EQ(dir.Read("BRIND.CFG"), written);
}

// While cfgedit holds BRIND.CFG, a change waits for it up to --wait, then is refused
// with 75 and names it; reading goes on.
TEST(Brindcfg, ChangesWhileCfgeditHoldsTheFileAreRefused) {
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  PtySession s(EditorIn(dir));
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  const std::string busy = "brindcfg: BRIND.CFG: in use by cfgedit (process " +
                           std::to_string(s.Pid()) + "); try again later\n";
  CfgRun run = RunCfg(dir, {"--wait=0", "set", "bar-color=2"});
  EXPECT_EQ(run.exitCode, 75);
  EXPECT_EQ(run.err, busy);
  run = RunCfg(dir, {"--wait", "0.3", "import", "-"}, {.input = "bar-color = 2\n"});
  EXPECT_EQ(run.exitCode, 75);
  EXPECT_EQ(run.err, busy);
  EXPECT_EQ(dir.Read("BRIND.CFG"), TailedSample());
  run = RunCfg(dir, {"get", "sysop-name"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Mira Ostholm\n");

  s.Send("\r");
  ASSERT_EQ(s.WaitExit(10s), 0);
  run = RunCfg(dir, {"set", "bar-color=2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
}  // namespace brind::e2e
