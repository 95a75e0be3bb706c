// brindcfg as configuration management and loops over nodes run it: options anywhere on
// the command line, setting names in any letter case, messages that name the board of -C,
// every faulty line of an import in one run, dry runs, and changes that change nothing.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

using test::kColorBar;
using test::kColorText;
using test::kFormatPhoneNumber;
using test::PutWord;

// Closes the message of a command line that is itself wrong. In the tables below it goes with exit
// code 2; a refused value, a faulty import or an unusable BRIND.CFG ends with 1 and has no such
// line.
const std::string kTryHelp = "Try 'brindcfg --help' for more information.\n";

// Takes the record by value, so the caller's copy stays as it was. Since the word at kColorBar is
// the one thing changed, comparing a whole file with the result also shows that the other bytes
// and the tail were kept.
Bytes WithBar(Bytes b, int bar) {
  PutWord(b, kColorBar, bar);
  return b;
}

// Options before, between and after the command's arguments; after "--" every word is
// an argument.
TEST(BrindcfgOptions, OptionsStandAnywhereBeforeTheDashes) {
  // TailedSample() has bar colour 4, so a `bar` of 4 means the file must be untouched and 2 means
  // the set went through. Two rows pin the parser's short forms: "--dry" is accepted for
  // --dry-run, and "-nC." is -n followed by -C with the value ".". An `out` of "{\n" stands for
  // any output that begins so.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
    int bar;  // in BRIND.CFG afterwards
  } cases[] = {
      {{"--wait=1", "set", "bar-color=2"}, 0, "", "", 2},
      {{"set", "bar-color=2", "--wait=1"}, 0, "", "", 2},
      {{"set", "--wait", "1", "bar-color=2"}, 0, "", "", 2},
      {{"set", "sysop-name=Mira Ostholm", "--wait=0", "bar-color=2"}, 0, "", "", 2},
      {{"set", "bar-color=2", "-n"}, 0, "bar-color: 4 -> 2\n", "", 4},
      {{"set", "bar-color=2", "--dry"}, 0, "bar-color: 4 -> 2\n", "", 4},
      {{"-nC.", "set", "bar-color=2"}, 0, "bar-color: 4 -> 2\n", "", 4},
      {{"show", "--json"}, 0, "{\n", "", 4},
      {{"--json", "show"}, 0, "{\n", "", 4},
      {{"get", "bar-color", "-C", "."}, 0, "4\n", "", 4},
      {{"get", "--", "bar-color"}, 0, "4\n", "", 4},
      {{"--", "get", "bar-color"}, 0, "4\n", "", 4},
      {{"set", "bar-color=2", "--", "--wait=1"},
       2,
       "",
       "brindcfg: --wait: no such setting; the settings are sysop-name, bbs-name, format-phone, "
       "highlight-color, text-color, prompt-color, bar-color, protocol-name, protocol-command\n" +
           kTryHelp,
       4},
      {{"show", "--", "--json"},
       2,
       "",
       "brindcfg: --json: show takes no arguments\n" + kTryHelp,
       4},
      {{"set", "bar-color=2", "--wait"},
       2,
       "",
       "brindcfg: --wait: a number of seconds must follow\n" + kTryHelp,
       4},
      {{"get", "bar-color", "--json"},
       2,
       "",
       "brindcfg: --json: only show takes it\n" + kTryHelp,
       4},
      {{"export", "-n"}, 2, "", "brindcfg: --dry-run: only set and import take it\n" + kTryHelp, 4},
      {{"set", "bar-color=2", "--json=yes"},
       2,
       "",
       "brindcfg: --json: takes no value\n" + kTryHelp,
       4},
      {{"set", "bar-color=2", "-x"}, 2, "", "brindcfg: -x: no such option\n" + kTryHelp, 4},
      {{"set", "bar-color=2", "--frob"}, 2, "", "brindcfg: --frob: no such option\n" + kTryHelp, 4},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    // A fresh directory for each row: a set that succeeds would otherwise leave 2 behind, and the
    // next row's "4 -> 2" would no longer hold.
    TempDir dir;
    dir.Write("BRIND.CFG", TailedSample());
    const CfgRun run = RunCfg(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    // The JSON text is not compared in full here; its first line is enough to show that --json
    // took effect on either side of show.
    if (c.out == "{\n") {
      EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;  // the JSON object
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    // Checked for the failing rows too: "set bar-color=2 -x" has a good assignment before the bad
    // option, and that assignment must not reach the file.
    EXPECT_EQ(dir.Read("BRIND.CFG"), WithBar(TailedSample(), c.bar));
  }
  // After "--" a word that looks like an option is a file name.
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  // The name begins like the option -n, so without the "--" it would be taken for options and not
  // for a file.
  dir.Write("-node.cfg", {'b', 'a', 'r', '-', 'c', 'o', 'l', 'o', 'r', ' ', '=', ' ', '6', '\n'});
  const CfgRun run = RunCfg(dir, {"import", "--", "-node.cfg"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(dir.Read("BRIND.CFG"), WithBar(TailedSample(), 6));
}

// Setting names as people type them; messages and output name them in lower case.
TEST(BrindcfgOptions, SettingNamesInAnyLetterCase) {
  // All rows share this directory, which works because none of them writes: those that succeed are
  // gets or dry runs, the others are refused. A row that really changes a setting would upset the
  // rows after it.
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  // Names are compared after the letter case is dropped, so "BBS-NAME=x" and "bbs-name=y" count as
  // the same setting given twice. The same slip is a usage error (2) on the command line of set,
  // but a fault in the data (1) in an import, where the message gives both line numbers.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {{"get", "SysOp-Name"}, "", 0, "Mira Ostholm\n", ""},
      {{"get", "BAR-COLOR"}, "", 0, "4\n", ""},
      {{"set", "-n", "Bar-Color=2"}, "", 0, "bar-color: 4 -> 2\n", ""},
      {{"set", "BBS-NAME=x", "bbs-name=y"},
       "",
       2,
       "",
       "brindcfg: bbs-name: given twice\n" + kTryHelp},
      {{"set", "Bar-Color=9"},
       "",
       1,
       "",
       "brindcfg: bar-color: \"9\": the bar colour is -1 (empty) or 0 to 7\n"},
      {{"import", "-n", "-"},
       "Format-Phone = no\nTEXT-color = 5\n",
       0,
       "format-phone: yes -> no\ntext-color: 3 -> 5\n",
       ""},
      {{"import", "-"},
       "Bar-Color = 2\nBAR-COLOR = 3\n",
       1,
       "",
       "brindcfg: standard input:2: bar-color is given twice, also on line 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const CfgRun run = RunCfg(dir, c.args, {.input = c.input});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // One check after the loop covers all rows, the refused ones and the dry runs alike.
  EXPECT_EQ(dir.Read("BRIND.CFG"), TailedSample());
}

// With -C, every message about BRIND.CFG names the board's directory as given (with or
// without its slash), and a relative import file is read there and named so.
TEST(BrindcfgOptions, MessagesUnderCNameTheDirectory) {
  TempDir root;
  // node7 and node8 stay empty: node7 gives the "not found" messages, node8 a refused value where
  // there is no BRIND.CFG yet.
  ASSERT_EQ(mkdir(root.File("node7").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(root.File("node8").c_str(), 0755), 0);
  // A second name for root, to show its part in the loop: the commands start there, so "-C node7"
  // is resolved against it.
  const TempDir& cwd = root;
  TempDir board;  // absolute
  // Two spellings side by side make both set and show fail on this board, which yields a message
  // with an absolute directory in it. The file system must tell letter cases apart for this.
  board.Write("Brind.CFG", TailedSample());
  board.Write("BRIND.CFG", TailedSample());
  const std::string& abs = board.path();
  // A slash is added only where the directory has none at its end: "node7" and "node7/" both give
  // "node7/BRIND.CFG", while "node7//" keeps its two slashes. An absolute import file and standard
  // input are named without the directory, as -C does not affect them.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-C", "node7", "show"}, "brindcfg: node7/BRIND.CFG: not found\n"},
      {{"-C", "node7/", "get", "bar-color"}, "brindcfg: node7/BRIND.CFG: not found\n"},
      {{"-Cnode7//", "export"}, "brindcfg: node7//BRIND.CFG: not found\n"},
      {{"show", "-C", "node7"}, "brindcfg: node7/BRIND.CFG: not found\n"},
      {{"-C", "node7", "import", "node.cfg"},
       "brindcfg: node7/node.cfg: cannot open: No such file or directory\n"},
      {{"-C", "node7/", "import", "sub/node.cfg"},
       "brindcfg: node7/sub/node.cfg: cannot open: No such file or directory\n"},
      {{"-C", "node7", "import", "/nonexistent/node.cfg"},
       "brindcfg: /nonexistent/node.cfg: cannot open: No such file or directory\n"},
      {{"-C", abs, "set", "bar-color=2"},
       "brindcfg: " + abs +
           "/BRIND.CFG: BRIND.CFG and Brind.CFG differ only in letter case; rename or remove "
           "all but one\n"},
      {{"-C", abs + "/", "show"},
       "brindcfg: " + abs +
           "/BRIND.CFG: BRIND.CFG and Brind.CFG differ only in letter case; rename or remove "
           "all but one\n"},
      {{"-C", "node8", "set", "bar-color=9", "text-color=3"},
       "brindcfg: node8/BRIND.CFG: bar-color: \"9\": the bar colour is -1 (empty) or 0 to 7\n"},
      {{"-C", "node7/", "--wait=0", "import", "-"},
       "brindcfg: standard input:1: bar-color: 9: the bar colour is -1 (empty) or 0 to 7\n"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    // Each row gets this input, but just the one with "import -" reads it; 9 is outside the bar
    // colour's range, so that row fails as the others do.
    const CfgRun run = RunCfg(cwd, c.args, {.input = "bar-color = 9\n"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
  }
  // No failed command left anything in the directory it was started from, such as a BRIND.CFG
  // written before the change of directory.
  EXPECT_EQ(root.Entries(), (std::vector<std::string>{"node7", "node8"}));
  EXPECT_EQ(board.Read("BRIND.CFG"), TailedSample());

  // A board in use names its directory too; the import file is read relative to it.
  TempDir node;
  node.Write("BRIND.CFG", TailedSample());
  // node.cfg lies in the board's directory and not in root, where the command starts, so the
  // import can succeed only if the name is looked up after -C has taken effect.
  node.Write("node.cfg", {'b', 'a', 'r', '-', 'c', 'o', 'l', 'o', 'r', '=', '6', '\n'});
  // A flock lock belongs to the open file and lasts until every copy of the descriptor is closed.
  // O_CLOEXEC keeps a copy from passing into a program started by exec, so close() below really
  // frees the board. Reading access is enough for LOCK_EX.
  const int fd = open(node.File("BRIND.CFG").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const CfgRun busy = RunCfg(root, {"-C", node.path(), "--wait=0", "import", "node.cfg"});
  EXPECT_EQ(busy.exitCode, 75);
  // Compared up to "in use by" because the rest names the holding process, which differs from run
  // to run.
  EXPECT_TRUE(busy.err.starts_with("brindcfg: " + node.path() + "/BRIND.CFG: in use by "))
      << busy.err;
  // Must come before the next run, which has no --wait and would otherwise wait for this test's
  // own lock and end with 75.
  close(fd);
  const CfgRun done = RunCfg(root, {"-C", node.path(), "import", "node.cfg"});
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(node.Read("BRIND.CFG"), WithBar(TailedSample(), 6));
}

// An import with one fault on each of many lines reports every one in the one run, in
// the order of the lines, whether the line cannot be read or its value is refused; the
// first ten are listed, the rest counted; nothing is written.
TEST(BrindcfgOptions, AnImportReportsEveryFaultyLineInOneRun) {
  const struct {
    std::string name;
    std::string input;
    std::string err;
  } cases[] = {
      {"one of each",
       "sysop-name = unquoted\n"
       "bar-color = 9\n"
       "nosuch = 1\n"
       "format-phone = \"yes\"\n"
       "bbs-name = \"The Pit\"\n"
       "bbs-name = \"The Pit\"\n"
       "highlight-color=\n"
       "protocol-name = plain words  # a comment\n"
       "text-color = \"3\"\n"
       "prompt-color = 3 4\n",
       "brindcfg: in.cfg:1: sysop-name: unquoted: a text is written in double quotes\n"
       "brindcfg: in.cfg:2: bar-color: 9: the bar colour is -1 (empty) or 0 to 7\n"
       "brindcfg: in.cfg:3: no setting is called \"nosuch\"\n"
       "brindcfg: in.cfg:4: format-phone: \"yes\": yes and no are written without double "
       "quotes\n"
       "brindcfg: in.cfg:6: bbs-name is given twice, also on line 5\n"
       "brindcfg: in.cfg:7: highlight-color: no value after \"=\"\n"
       "brindcfg: in.cfg:8: protocol-name: plain words: a text is written in double quotes\n"
       "brindcfg: in.cfg:9: text-color: \"3\": a colour is a number, written without double "
       "quotes\n"
       "brindcfg: in.cfg:10: prompt-color: \"4\" after the value; a comment starts with #\n"},
      {"refused values after ten unreadable lines are counted",
       std::string("bar-color = 8\n") +
           [] {
             std::string lines;
             for (int i = 0; i < 12; ++i) lines += "junk\n";
             return lines;
           }() +
           "text-color = 16\n",
       "brindcfg: in.cfg:1: bar-color: 8: the bar colour is -1 (empty) or 0 to 7\n" +
           [] {
             std::string lines;
             for (int i = 2; i <= 10; ++i)
               lines +=
                   "brindcfg: in.cfg:" + std::to_string(i) + ": no setting is called \"junk\"\n";
             return lines;
           }() +
           "brindcfg: in.cfg: 4 more lines cannot be read\n"},
      {"a refused value among the first ten is listed before later unreadable lines",
       [] {
         std::string lines;
         for (int i = 0; i < 10; ++i) lines += i == 3 ? "bar-color = 8\n" : "junk = 1\n";
         return lines + "junk\n";
       }(),
       [] {
         std::string lines;
         for (int i = 1; i <= 10; ++i)
           lines += "brindcfg: in.cfg:" + std::to_string(i) +
                    (i == 4 ? ": bar-color: 8: the bar colour is -1 (empty) or 0 to 7\n"
                            : ": no setting is called \"junk\"\n");
         return lines + "brindcfg: in.cfg: 1 more line cannot be read\n";
       }()},
  };
  // The messages must not depend on BRIND.CFG being there, and where it is missing a faulty import
  // must not create it.
  for (const bool exists : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (exists ? "" : ", no BRIND.CFG"));
      TempDir dir;
      if (exists) dir.Write("BRIND.CFG", TailedSample());
      dir.Write("in.cfg", Bytes(c.input.begin(), c.input.end()));
      const CfgRun run = RunCfg(dir, {"import", "in.cfg"});
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(dir.Read("BRIND.CFG"), exists ? std::optional(TailedSample()) : std::nullopt);
    }
  }
  // A faulty import waits for no lock: nothing is going to be written.
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  const int fd = open(dir.File("BRIND.CFG").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  // The lock is held by this test until after the run. Had the import asked for it before checking
  // its lines, the run would take thirty seconds and end with 75 instead of 1.
  const CfgRun run = RunCfg(dir, {"--wait=30", "import", "-"}, {.input = "bar-color = 2 3\n"});
  close(fd);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "brindcfg: standard input:1: bar-color: \"3\" after the value; a comment "
            "starts with #\n");
}

// A dry run checks as the real run checks and ends as it ends, prints each change and
// writes nothing.
TEST(BrindcfgOptions, DryRunShowsTheChangesAndWritesNothing) {
  // Values are compared by meaning, not by spelling: "format-phone=true" on a stored yes is no
  // change, and an unchanged sysop-name is left out of the list. Without a file the comparison is
  // with the default record, so bar-color=1 prints just the line about creating it. Texts are
  // printed quoted, with quotes and backslashes escaped, and the byte \xdb appears as a full
  // block.
  const struct {
    std::vector<std::string> args;
    std::string input;
    bool exists;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-n", "set", "bbs-name=The Pit"},
       "",
       true,
       0,
       "bbs-name: \"Harbour Light BBS\" -> \"The Pit\"\n",
       ""},
      {{"set", "--dry-run", "bar-color=7", "sysop-name=Mira Ostholm", "format-phone=off",
        "protocol-command=a \"b\" \\c"},
       "",
       true,
       0,
       "bar-color: 4 -> 7\nformat-phone: yes -> no\n"
       "protocol-command: \"gsz port %P speed %B sz %F\" -> \"a \\\"b\\\" \\\\c\"\n",
       ""},
      {{"-n", "set", "bar-color=4", "format-phone=true"}, "", true, 0, "no change\n", ""},
      {{"-n", "set", "bbs-name=The Pit"},
       "",
       false,
       0,
       "BRIND.CFG: not found; it would be created with the default record\n"
       "bbs-name: \"NoName BBS\" -> \"The Pit\"\n",
       ""},
      {{"-n", "set", "bar-color=1"},
       "",
       false,
       0,
       "BRIND.CFG: not found; it would be created with the default record\n",
       ""},
      {{"-n", "set", "bar-color=8", "bbs-name=The Pit"},
       "",
       true,
       1,
       "",
       "brindcfg: bar-color: \"8\": the bar colour is -1 (empty) or 0 to 7\n"},
      {{"-n", "set", "colour=1"},
       "",
       true,
       2,
       "",
       "brindcfg: colour: no such setting; the settings are sysop-name, bbs-name, format-phone, "
       "highlight-color, text-color, prompt-color, bar-color, protocol-name, protocol-command\n" +
           kTryHelp},
      {{"import", "-", "-n"},
       "text-color = 5\nbbs-name = \"The \\xdb Pit\"\n",
       true,
       0,
       "text-color: 3 -> 5\nbbs-name: \"Harbour Light BBS\" -> \"The \u2588 Pit\"\n",
       ""},
      {{"import", "-", "-n"}, "# nothing\n", true, 0, "no change\n", ""},
      {{"import", "--dry-run", "-"},
       "text-color = 16\n",
       true,
       1,
       "",
       "brindcfg: standard input:1: text-color: 16: a colour is -1 (empty) or 0 to 15\n"},
  };
  for (const auto& c : cases) {
    std::string trace = c.exists ? "" : "no file: ";
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    TempDir dir;
    if (c.exists) dir.Write("BRIND.CFG", TailedSample());
    const struct stat before = StatOf(dir.File("BRIND.CFG"));
    const CfgRun run = RunCfg(dir, c.args, {.input = c.input});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.Entries(),
              c.exists ? std::vector<std::string>{"BRIND.CFG"} : std::vector<std::string>{});
    // Without a file the empty directory listing has already shown that nothing was created, and
    // `before` has nothing to be compared with.
    if (!c.exists) continue;
    EXPECT_EQ(dir.Read("BRIND.CFG"), TailedSample());
    const struct stat after = StatOf(dir.File("BRIND.CFG"));
    // Rewriting the same bytes would pass the content check above but move the modification time,
    // so both of its parts are compared.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
  // Nothing is created through a dangling link: the dry run says so as the change would.
  {
    TempDir dir;
    ASSERT_EQ(symlink("elsewhere.cfg", dir.File("BRIND.CFG").c_str()), 0);
    for (const bool dry : {true, false}) {
      // The real run gets --wait=0 in the place of -n, which keeps the two command lines alike and
      // does not alter what is expected.
      const CfgRun run = RunCfg(dir, {dry ? "-n" : "--wait=0", "set", "bar-color=2"});
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err,
                "brindcfg: BRIND.CFG: cannot create: it is a symbolic link to a missing file; "
                "nothing is created through it\n");
    }
    // The link is still the sole entry: elsewhere.cfg, which it points to in this same directory,
    // was not made by either run.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
  }
  // A board in use: the dry run waits as the real run waits, and ends with 75.
  TempDir dir;
  dir.Write("BRIND.CFG", TailedSample());
  const int fd = open(dir.File("BRIND.CFG").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const CfgRun run = RunCfg(dir, {"-n", "--wait=0", "set", "bar-color=2"});
  close(fd);
  EXPECT_EQ(run.exitCode, 75);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("brindcfg: BRIND.CFG: in use by ")) << run.err;
}

// A change to the values already stored makes no system call that writes, renames,
// links, removes, truncates, flushes or changes an owner, mode or time: the file keeps
// its time and its inode, and no entry appears.
TEST(BrindcfgOptions, AChangeToTheStoredValuesWritesNothing) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  Bytes stored = TailedSample();
  // Two stored values that a plain rewrite would disturb: a yes kept as 2, which must not be
  // turned into another form of yes, and a text colour of -12, outside the accepted -1 to 15.
  // Giving "text-color=-12" still has to succeed, because it is what the file already holds.
  stored[kFormatPhoneNumber] = 2;  // yes, as another program wrote it
  PutWord(stored, kColorText, -12);
  // Made in a directory of its own, from the same bytes. Importing this text again shows that an
  // export, odd values included, goes back in as no change.
  const std::string exported = [&] {
    TempDir dir;
    dir.Write("BRIND.CFG", stored);
    return RunCfg(dir, {"export"}).out;
  }();
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"set", "bar-color=4", "format-phone=yes", "text-color=-12", "sysop-name=Mira Ostholm"}, ""},
      {{"set", "Protocol-Name=Zmodem"}, ""},
      {{"import", "-"}, exported},
      {{"import", "-"}, "# the same\nformat-phone = on\nbbs-name = \"Harbour Light BBS\"\n"},
  };
  // With -f and -o, strace begins each line with a process number, which the leading digits match.
  // Plain write is left out because messages need it; it has its own pattern, which captures the
  // descriptor.
  const std::regex writing(
      R"(^\d+ +(pwrite64|pwritev2?|writev|rename(at2?)?|link(at)?|unlink(at)?|f?truncate|f(data)?sync|f?chmod(at)?|f?chown(at)?|utimensat|mkdir(at)?)\()");
  const std::regex write(R"(^\d+ +write\((\d+))");
  // Opening BRIND.CFG for reading and writing is allowed; what counts is an open that could create
  // or empty a file.
  const std::regex creating(R"(^\d+ +open(at)?\(.*O_(CREAT|TMPFILE|TRUNC))");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    // The trace gets its own directory, since a file beside BRIND.CFG would break the check of the
    // entries below. It also goes to a file so that strace's lines do not mix with the command's
    // standard error, which must be empty.
    TempDir traces;
    dir.Write("BRIND.CFG", stored);
    const struct stat before = StatOf(dir.File("BRIND.CFG"));
    // The leak checker cannot run under a tracer.
    const CfgRun run = RunCfg(dir, c.args,
                              {.env = {"ASAN_OPTIONS=detect_leaks=0"},
                               .input = c.input,
                               .runner = {"/usr/bin/strace", "-f", "-o", traces.File("trace")}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    std::ifstream log(traces.File("trace"));
    std::string line;
    int calls = 0;
    while (std::getline(log, line)) {
      ++calls;
      EXPECT_FALSE(std::regex_search(line, writing)) << line;
      EXPECT_FALSE(std::regex_search(line, creating)) << line;
      std::smatch fd;
      if (std::regex_search(line, fd, write)) {
        // Descriptors 1 and 2 are standard output and standard error; a write to any other number
        // could be reaching a file.
        EXPECT_TRUE(fd[1] == "1" || fd[1] == "2") << line;
      }
    }
    // With an empty log the loop above would check nothing and the test would pass without having
    // seen a single call.
    EXPECT_GT(calls, 20) << "strace traced nothing";
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
    EXPECT_EQ(dir.Read("BRIND.CFG"), stored);
    const struct stat after = StatOf(dir.File("BRIND.CFG"));
    // A new file renamed over the old one could hold the same bytes, but it would have another
    // inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The change time also moves when a mode, an owner or a link count is altered, and a program
    // cannot set it back as it can the modification time.
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  }
}

}  // namespace
}  // namespace brind::e2e
